// The hosting-service download kinds without a server: the "files" list
// they hand the client, the order of their last notifications, failures,
// and the manager's routing of the end of a folder download.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "CommTaskerDat_GETBUFFERS_KORVO.h"
#include "CommTaskerDat_GETFILES_KORVO.h"
#include "CommTaskerList.h"
#include "HRLFileListAccessor.h"
#include "HRLFileListForJson.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "SSyncData.h"
#include "TestCommTasker.h"

namespace
{
FtpFileInfo Entry(const std::string& name, bool folder = false, unsigned long long size = 3)
{
    FtpFileInfo entry;
    entry.Init(wxString::FromUTF8(name), wxULongLongNative(size), wxDateTime::Now(), folder,
               false, -1, false);
    return entry;
}

// Status notes of a task, with its state at each.
struct DownloadNotes
{
    std::vector<int> statuses;
    std::vector<StateType> states;
    CommTaskerDat* task = nullptr;

    static void OnStatus(long, int status, void* parm)
    {
        DownloadNotes* self = static_cast<DownloadNotes*>(parm);
        self->statuses.push_back(status);
        self->states.push_back(self->task->GetState());
    }
    void Attach(CommTaskerDat& on)
    {
        task = &on;
        on.SetUserParm(this);
        on.SetStatusCallback(&DownloadNotes::OnStatus);
    }
};

const char* const kHostile[] = {"q\"uote.txt", "back\\slash.txt", "ends in\\", "\xC3\xA9.txt",
                                "tab\there.txt", "new\nline.txt", "\\\"}],\"x\":\"y"};
}

// The names arrive as they were, whatever JSON would make of them; sizes
// keep 64 bits; exactly the list's entries, in its order.
TEST(KorvoDownloadList, TheFilesTextCarriesEveryNameUnchanged)
{
    CommTaskerDat_GETFILES_KORVO task(nullptr, nullptr);
    for (const char* name : kHostile)
        task.GetFileInfoList().push_back(Entry(name));
    task.GetFileInfoList().push_back(Entry("folder", true, 0));
    task.GetFileInfoList().push_back(Entry("big.bin", false, 5000000000ull));

    const std::string text = task.FilesJson().utf8_string();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one compact line";
    const Json::Value root = JsonHelper::ReadStringToJson(text);
    ASSERT_TRUE(root.isObject()) << text;
    EXPECT_EQ(root.getMemberNames(), std::vector<std::string>{"files"});
    const Json::Value& files = root["files"];
    ASSERT_TRUE(files.isArray());
    ASSERT_EQ(files.size(), task.GetFileInfoList().size());
    for (Json::ArrayIndex i = 0; i < files.size(); ++i)
    {
        const Json::Value& file = files[i];
        EXPECT_EQ(file.getMemberNames(),
                  (std::vector<std::string>{"destination", "name", "size", "type"}))
            << i;
        EXPECT_EQ(file["name"].asString(), task.GetFileInfoList()[i].GetName().utf8_string()) << i;
        EXPECT_EQ(file["destination"].asString(), "") << i;
    }
    EXPECT_EQ(files[7]["type"].asString(), "dir");
    EXPECT_EQ(files[0]["type"].asString(), "file");
    EXPECT_EQ(files[8]["size"].asUInt64(), 5000000000ull);
}

// What the client makes of the text: the names it can place land in its
// list as they are; those it refuses as local names come back unchanged.
TEST(KorvoDownloadList, TheClientsListHoldsTheNamesUnchanged)
{
    CommTaskerDat_GETFILES_KORVO task(nullptr, nullptr);
    for (const char* name : kHostile)
        task.GetFileInfoList().push_back(Entry(name));
    Harrowline client;
    SSyncData sync;
    sync.flags = SSyncData::DOWNLOAD;
    sync.sourceKind = 5;
    sync.names = task.FilesJson();
    sync.sourcePath = wxS("/mysite/");
    client.SetSyncData(sync);
    auto list = std::make_shared<HRLFileListForJson>(&client);
    ASSERT_TRUE(list->FillList(wxString(), wxString()));

    std::set<std::string> arrived;
    {
        HRLFileListAccessor access(list);
        for (const auto& item : access.GetList())
            arrived.insert(item->GetFullName().utf8_string());
    }
    for (const wxString& name : list->TakeRefusedNames())
        arrived.insert(name.utf8_string());
    EXPECT_EQ(arrived, std::set<std::string>(std::begin(kHostile), std::end(kHostile)));
}

TEST(KorvoDownloadList, BufferListsLeaveFoldersOutAndMarkBinaryFiles)
{
    CommTaskerDat_GETBUFFERS_KORVO task(nullptr, nullptr);
    FtpFileInfo binary = Entry("logo.png", false, 10);
    binary.SetBinary(true);
    task.GetFileInfoList() = {Entry("sub", true, 0), binary, Entry("page.html", false, 4)};
    EXPECT_EQ(task.FilesJson().utf8_string(),
              R"({"files":[{"destination":"","mode":"binary","name":"logo.png","size":10,)"
              R"("type":"buffer"},{"destination":"","name":"page.html","size":4,"type":"buffer"}]})");

    CommTaskerDat_GETBUFFERS_KORVO folders(nullptr, nullptr);
    folders.GetFileInfoList() = {Entry("sub", true, 0)};
    EXPECT_EQ(folders.FilesJson().utf8_string(), R"({"files":[]})");
}

namespace
{
// A list download whose completions are only looked at.
class WatchedDownload : public CommTaskerDat_GETFILES_KORVO
{
public:
    WatchedDownload() : CommTaskerDat_GETFILES_KORVO(nullptr, nullptr) { SetServer(5, -1); }
    bool HandleCompletedJobMsg() override
    {
        ++completions;
        sawJob = HasMyJob();
        sawText = GetJobText();
        return true;
    }
    int completions = 0;
    bool sawJob = true;
    wxString sawText;
};
}

// The end of a folder download names no job: the completion it starts
// must not see the job and text of the report before it.
TEST(KorvoDownloadReports, TheEndOfAFolderDownloadCarriesNoEarlierJob)
{
    TestCommTasker owner;
    auto* task = new WatchedDownload();
    const long id = owner.AddTask(task);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(owner.Dispatch(id, [](CommTaskerDat& t) {
        t.SetJobDataNum(17, wxS(R"({"action":"add","name":"a.txt"})"), -1);
    }));
    CommTasker::OnOutputCB(HRL_RC_DOWNLOAD_DONE, 0, wxString::Format(wxS("%ld"), id), &owner);
    EXPECT_EQ(task->completions, 1);
    EXPECT_FALSE(task->sawJob);
    EXPECT_TRUE(task->sawText.empty()) << task->sawText.utf8_string();
}

// The last item comes with the final state already set, then one -1; a
// failure report ends the task with its text and no item.
TEST(KorvoDownloadReports, TheLastItemFindsTheStateFinalAndAFailureEndsTheTask)
{
    TestCommTasker owner;
    ServerInfo server;
    server.IDServer = 5;
    server.Protocol = PR_KORVO;
    owner.SetServerRecord(server);

    auto* done = new CommTaskerDat_GETFILES_KORVO(nullptr, nullptr);
    DownloadNotes doneNotes;
    doneNotes.Attach(*done);
    const long doneId = owner.AddTask(done);
    // The client has no transfer running: no file is left.
    ASSERT_TRUE(owner.Dispatch(doneId, [&owner](CommTaskerDat& t) {
        t.SetOwner(&owner);
        t.SetJobData(nullptr,
                     wxS(R"({"action":"add","name":"e.txt","path":"/tmp/t","size":0,)"
                         R"("status":"success","korvo_account":7})"),
                     -1);
        t.HandleCompletedJobMsg();
    }));
    EXPECT_EQ(doneNotes.statuses, (std::vector<int>{0, -1}));
    EXPECT_EQ(doneNotes.states, (std::vector<StateType>{ST_DONE, ST_DONE}));
    ASSERT_EQ(done->GetReadyItemCount(), 1u);
    EXPECT_EQ(done->GetReadyItem(0)->GetType(), "add");

    auto* failed = new CommTaskerDat_GETFILES_KORVO(nullptr, nullptr);
    DownloadNotes failedNotes;
    failedNotes.Attach(*failed);
    const long failedId = owner.AddTask(failed);
    ASSERT_TRUE(owner.Dispatch(failedId, [&owner](CommTaskerDat& t) {
        t.SetOwner(&owner);
        t.SetState(ST_TRANSFERRING);
        t.OnKorvoOutput(HRL_RC_ERROR, 12345, wxS("2001 - no such file"));
    }));
    EXPECT_EQ(failedNotes.statuses, (std::vector<int>{-1}));
    EXPECT_EQ(failed->GetState(), ST_ERROR);
    EXPECT_EQ(failed->GetReadyItemCount(), 0u);
    EXPECT_EQ(failed->GetFailMessage().utf8_string(), "2001 - no such file");
    // Nothing more is heard of it.
    EXPECT_FALSE(owner.Dispatch(failedId, [](CommTaskerDat&) {}));
}
