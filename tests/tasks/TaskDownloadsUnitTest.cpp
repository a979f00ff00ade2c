// The download kinds without a server: which kind a task type makes, how
// each fills the jobs it would queue, and which lists it refuses whole.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerDat_GET.h"
#include "CommTaskerDat_GETBUFFERS.h"
#include "CommTaskerDat_GETBUFFERS_KORVO.h"
#include "CommTaskerDat_GETFILES.h"
#include "CommTaskerDat_GETFILES_KORVO.h"
#include "CommTaskerDat_GET_KORVO.h"
#include "TestCommTasker.h"
#include "ftpWorkerMsg.h"

namespace
{
ServerInfo DownloadServer(EFtpWorkerProtocols protocol = PR_FTP)
{
    ServerInfo server;
    server.IDServer = 3;
    server.Protocol = protocol;
    server.Url = "127.0.0.1";
    server.port = 21;
    server.ServerUser = "user";
    server.ServerPass = "secret";
    server.comment.clear();
    return server;
}

// What a kind put into a job it was about to queue.
struct JobFields
{
    int type;
    int confirm;
    long resume;
    std::string localPath;
    std::string fileName;
    std::string url;
    double size;
    int options;
};

// A kind whose jobs are looked at instead of queued.
template <class Kind>
class Capturing : public Kind
{
public:
    Capturing() : Kind(nullptr, nullptr) { this->SetServer(3, -1); }

    void PostCreateJobMsg(CommTasker*) override
    {
        const ftpWorkerMsg* job = this->myJob();
        jobs.push_back(JobFields{job->m_jobType, job->getConfirm(), job->m_resumePos,
                                 job->m_localPath.utf8_string(), job->m_fileName.utf8_string(),
                                 job->getRemoteUrl().utf8_string(), job->getSize(), job->getOptions()});
    }

    std::vector<JobFields> jobs;
};

FtpFileInfo Entry(const std::string& name, bool folder = false, unsigned long long size = 7)
{
    FtpFileInfo entry;
    entry.Init(wxString::FromUTF8(name), wxULongLongNative(size), wxDateTime::Now(), folder,
               false, -1, false);
    return entry;
}

const std::string kUrl = "ftp://user:secret@127.0.0.1:21/";
}

TEST(DownloadKinds, TheFactoryMakesThemAndTheyStoreTheirBasesTypes)
{
    struct Case
    {
        TaskType type;
        bool korvo;
        TaskType stored;
        const char* kind;
    };
    static const Case cases[] = {
        {TT_GET, false, TT_GET, "GET"},
        {TT_GETBUF, false, TT_GET, "GET"},
        {TT_GETFILES, false, TT_GETFILES, "GETFILES"},
        {TT_GETBUFFERS, false, TT_GETFILES, "GETBUFFERS"},
        {TT_GET, true, TT_GET, "GET_KORVO"},
        {TT_GETBUF, true, TT_GET, "GET_KORVO"},
        {TT_GETFILES, true, TT_GETFILES, "GETFILES_KORVO"},
        {TT_GETBUFFERS, true, TT_GETFILES, "GETBUFFERS_KORVO"},
    };
    TestCommTasker owner;
    for (const Case& c : cases)
    {
        ServerInfo server = DownloadServer(c.korvo ? PR_KORVO : PR_FTP);
        std::unique_ptr<CommTaskerDat> task(
            owner.CreateTaskDat(c.type, &server, nullptr, nullptr, -1));
        ASSERT_NE(task, nullptr) << c.kind;
        EXPECT_EQ(task->GetTaskType(), c.stored) << c.kind;
        EXPECT_EQ(task->IsKorvo(), c.korvo) << c.kind;
        CommTaskerDat* t = task.get();
        const std::string kind = c.kind;
        bool right = false;
        if (kind == "GET")
            right = dynamic_cast<CommTaskerDat_GET*>(t) != nullptr;
        else if (kind == "GETFILES")
            right = dynamic_cast<CommTaskerDat_GETFILES*>(t) != nullptr
                    && dynamic_cast<CommTaskerDat_GETBUFFERS*>(t) == nullptr;
        else if (kind == "GETBUFFERS")
            right = dynamic_cast<CommTaskerDat_GETBUFFERS*>(t) != nullptr;
        else if (kind == "GET_KORVO")
            right = dynamic_cast<CommTaskerDat_GET_KORVO*>(t) != nullptr;
        else if (kind == "GETFILES_KORVO")
            right = dynamic_cast<CommTaskerDat_GETFILES_KORVO*>(t) != nullptr
                    && dynamic_cast<CommTaskerDat_GETBUFFERS_KORVO*>(t) == nullptr;
        else
            right = dynamic_cast<CommTaskerDat_GETBUFFERS_KORVO*>(t) != nullptr;
        EXPECT_TRUE(right) << c.kind << " for type " << c.type;
    }
}

// Job type 1 and confirm 0 exactly when no local path results; resume -1
// only for confirm 4 into a file; size and time from the task.
TEST(DownloadKinds, GetFillsItsOneJob)
{
    struct Case
    {
        const char* path;
        const char* name;
        int confirm;
        int type;
        int jobConfirm;
        long resume;
        const char* local;
    };
    static const Case cases[] = {
        {"/tmp/dl/", "a.txt", CF_NONE, JT_GET, CF_NONE, 0, "/tmp/dl/a.txt"},
        {"/tmp/dl/", "", CF_ASK, JT_GET, CF_ASK, 0, "/tmp/dl/"},
        {"/tmp/dl/", "a.txt", CF_RESUME, JT_GET, CF_RESUME, -1, "/tmp/dl/a.txt"},
        {"", "", CF_RESUME, JT_GETBUF, CF_NO_CHECK, 0, ""},
        {"", "", CF_NONE, JT_GETBUF, CF_NO_CHECK, 0, ""},
    };
    TestCommTasker owner;
    ServerInfo server = DownloadServer();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        Capturing<CommTaskerDat_GET> task;
        task.SetRemote(wxS("site/"), wxS("remote.txt"));
        task.SetLocal(wxString::FromUTF8(c.path), wxString::FromUTF8(c.name));
        task.SetConfirmType(c.confirm);
        ASSERT_TRUE(task.DoRequest(&owner, &server, wxString())) << "case " << i;
        ASSERT_EQ(task.jobs.size(), 1u) << "case " << i;
        const JobFields& job = task.jobs[0];
        EXPECT_EQ(job.type, c.type) << "case " << i;
        EXPECT_EQ(job.confirm, c.jobConfirm) << "case " << i;
        EXPECT_EQ(job.resume, c.resume) << "case " << i;
        EXPECT_EQ(job.localPath, c.local) << "case " << i;
        EXPECT_EQ(job.fileName, "remote.txt") << "case " << i;
        EXPECT_EQ(job.url, kUrl + "site/") << "case " << i;
    }
}

// Files and folders: the file name is the last part; a name with folders
// is fetched from them; locally every entry lands in the one folder (one
// more when the local name holds a separator).
TEST(DownloadKinds, GetFilesFillsOneJobPerEntry)
{
    TestCommTasker owner;
    ServerInfo server = DownloadServer();
    Capturing<CommTaskerDat_GETFILES> task;
    task.SetRemote(wxS("site/"), wxString());
    task.SetLocal(wxS("/tmp/dl"), wxS("/x/y/"));
    task.GetFileInfoList() = {Entry("a b.txt", false, 5000000000ull), Entry("a/b/c", true),
                              Entry("sub/b.txt"), Entry("top/", true)};
    ASSERT_TRUE(task.DoRequest(&owner, &server, wxString()));
    ASSERT_EQ(task.jobs.size(), 4u);
    const JobFields expected[] = {
        {JT_GET, CF_NONE, 0, "/tmp/dl/xy/a b.txt", "a b.txt", kUrl + "site/", 5e9, 0},
        {JT_GETFOLDER, CF_NO_CHECK, 0, "/tmp/dl/xy/c", "c", kUrl + "site/a/b/", 0, 0},
        {JT_GET, CF_NONE, 0, "/tmp/dl/xy/b.txt", "b.txt", kUrl + "site/sub/", 7, 0},
        {JT_GETFOLDER, CF_NO_CHECK, 0, "/tmp/dl/xy/top", "top", kUrl + "site/", 0, 0},
    };
    for (size_t i = 0; i < task.jobs.size(); ++i)
    {
        const JobFields& job = task.jobs[i];
        EXPECT_EQ(job.type, expected[i].type) << "entry " << i;
        EXPECT_EQ(job.confirm, expected[i].confirm) << "entry " << i;
        EXPECT_EQ(job.localPath, expected[i].localPath) << "entry " << i;
        EXPECT_EQ(job.fileName, expected[i].fileName) << "entry " << i;
        EXPECT_EQ(job.url, expected[i].url) << "entry " << i;
        EXPECT_EQ(job.size, expected[i].size) << "entry " << i;
    }

    // Without a local path the entry name is the local path; over HTTP the
    // files are not confirmed.
    ServerInfo web = DownloadServer(PR_HTTP);
    web.ServerUser.clear();
    Capturing<CommTaskerDat_GETFILES> plain;
    plain.SetRemote(wxS("site/"), wxString());
    plain.GetFileInfoList() = {Entry("sub/b.txt")};
    ASSERT_TRUE(plain.DoRequest(&owner, &web, wxString()));
    ASSERT_EQ(plain.jobs.size(), 1u);
    EXPECT_EQ(plain.jobs[0].localPath, "sub/b.txt");
    EXPECT_EQ(plain.jobs[0].confirm, CF_NO_CHECK);
}

TEST(DownloadKinds, GetBuffersFetchesIntoMemoryAndKeepsBinaryBuffers)
{
    TestCommTasker owner;
    ServerInfo server = DownloadServer();
    Capturing<CommTaskerDat_GETBUFFERS> task;
    task.SetRemote(wxS("site/"), wxString());
    task.SetLocal(wxS("/tmp/dl"), wxString());
    FtpFileInfo binary = Entry("img/logo.png");
    binary.SetBinary(true);
    task.GetFileInfoList() = {Entry("page.html"), binary};
    ASSERT_TRUE(task.DoRequest(&owner, &server, wxString()));
    ASSERT_EQ(task.jobs.size(), 2u);
    for (const JobFields& job : task.jobs)
    {
        EXPECT_EQ(job.type, JT_GETBUF);
        EXPECT_EQ(job.confirm, CF_NONE);
        EXPECT_EQ(job.localPath, "");
    }
    EXPECT_EQ(task.jobs[0].options & OF_KEEP_BUFFER, 0);
    EXPECT_EQ(task.jobs[1].options & OF_KEEP_BUFFER, OF_KEEP_BUFFER);
    EXPECT_EQ(task.jobs[1].fileName, "logo.png");
    EXPECT_EQ(task.jobs[1].url, kUrl + "site/img/");
}

// One entry that cannot be fetched refuses the whole list: no job at all,
// state 6 and the reason as data text.
TEST(DownloadKinds, AnEntryThatCannotBeFetchedRefusesTheWholeList)
{
    struct Case
    {
        const char* what;
        bool buffers;
        FtpFileInfo bad;
        const char* text;
    };
    FtpFileInfo link = Entry("link");
    link.SetPerms(wxS("lrwxrwxrwx"));
    FtpFileInfo nul = Entry("x");
    nul.SetName(wxString(wxS("a")) + wxUniChar(0) + wxS("b"));
    const Case cases[] = {
        {"link", false, link, "Downloading of symbolic links is not supported."},
        {"link in buffers", true, link, "Downloading of symbolic links is not supported."},
        {"folder in buffers", true, Entry("sub", true), "Downloading of folders is not yet"},
        {"empty name", false, Entry(""), "\"\" is not a name"},
        {"dot", false, Entry("sub/."), "\"sub/.\" is not a name"},
        {"dot dot", false, Entry(".."), "\"..\" is not a name"},
        {"dot dot folder", false, Entry("a/..", true), "\"a/..\" is not a name"},
        {"slash only", false, Entry("a/", false), "\"a/\" is not a name"},
        {"newline", false, Entry("a\nb.txt"), "\"a?b.txt\" is not a name"},
        {"tab in a folder part", false, Entry("x\t/b.txt"), "\"x?/b.txt\" is not a name"},
        {"nul", false, nul, "\"a?b\" is not a name"},
    };
    TestCommTasker owner;
    ServerInfo server = DownloadServer();
    for (const Case& c : cases)
    {
        std::vector<JobFields>* jobs = nullptr;
        Capturing<CommTaskerDat_GETFILES> files;
        Capturing<CommTaskerDat_GETBUFFERS> buffers;
        CommTaskerDat& task = c.buffers ? static_cast<CommTaskerDat&>(buffers) : files;
        jobs = c.buffers ? &buffers.jobs : &files.jobs;
        task.SetRemote(wxS("site/"), wxString());
        task.SetLocal(wxS("/tmp/dl"), wxString());
        task.GetFileInfoList() = {Entry("first.txt"), Entry("second.txt"), c.bad,
                                  Entry("last.txt")};
        EXPECT_FALSE(task.DoRequest(&owner, &server, wxString())) << c.what;
        EXPECT_TRUE(jobs->empty()) << c.what;
        EXPECT_EQ(task.GetState(), ST_ERROR) << c.what;
        EXPECT_EQ(task.GetData().utf8_string().find(c.text), 0u) << c.what << ": " << task.GetData().utf8_string();
    }
}

TEST(DownloadKinds, WhatIsOkToStart)
{
    TestCommTasker owner;
    ServerInfo plain = DownloadServer();
    ServerInfo korvo = DownloadServer(PR_KORVO);
    struct Case
    {
        const char* what;
        TaskType type;
        bool korvo;
        const char* remotePath;
        const char* remoteName;
        const char* localPath;
        const char* localName;
        bool list;
        bool ok;
    };
    static const Case cases[] = {
        {"get", TT_GET, false, "", "a.txt", "", "", false, true},
        {"get without a name", TT_GET, false, "site/", "", "", "", false, false},
        {"korvo get", TT_GET, true, "/s/", "a.txt", "/tmp/", "a.txt", false, true},
        {"korvo get into memory", TT_GET, true, "/s/", "a.txt", "", "", false, true},
        {"korvo get, path without name", TT_GET, true, "/s/", "a.txt", "/tmp/", "", false, false},
        {"korvo get without a path", TT_GET, true, "", "a.txt", "", "", false, false},
        {"files", TT_GETFILES, false, "", "", "/tmp/", "", true, true},
        {"files without entries", TT_GETFILES, false, "", "", "/tmp/", "", false, false},
        {"files with a local name", TT_GETFILES, false, "", "", "/tmp/", "x", true, false},
        {"buffers", TT_GETBUFFERS, false, "", "", "", "", true, true},
        {"korvo files", TT_GETFILES, true, "/s/", "", "/tmp/", "", true, true},
        {"korvo buffers, empty", TT_GETBUFFERS, true, "/s/", "", "", "", false, false},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CommTaskerDat> task(
            owner.CreateTaskDat(c.type, c.korvo ? &korvo : &plain, nullptr, nullptr, -1));
        ASSERT_NE(task, nullptr) << c.what;
        task->SetRemote(wxString::FromUTF8(c.remotePath), wxString::FromUTF8(c.remoteName));
        task->SetLocal(wxString::FromUTF8(c.localPath), wxString::FromUTF8(c.localName));
        if (c.list)
            task->GetFileInfoList().push_back(Entry("a.txt"));
        EXPECT_EQ(task->IsOk(), c.ok) << c.what;
    }
}

TEST(DownloadKinds, DisplayTexts)
{
    TestCommTasker owner;
    ServerInfo plain = DownloadServer();
    ServerInfo korvo = DownloadServer(PR_KORVO);
    std::unique_ptr<CommTaskerDat> get(owner.CreateTaskDat(TT_GET, &plain, nullptr, nullptr, -1));
    std::unique_ptr<CommTaskerDat> getKorvo(
        owner.CreateTaskDat(TT_GET, &korvo, nullptr, nullptr, -1));
    get->SetId(12);
    get->SetRemote(wxS("site/"), wxS("a.txt"));
    EXPECT_EQ(get->GetBatchText(), wxS(" Edit 12"));
    EXPECT_EQ(get->GetDisplayName(true), wxS("site/a.txt"));
    EXPECT_EQ(get->GetDisplayName(false), wxS("a.txt"));
    getKorvo->SetRemote(wxS("/s/"), wxS("b.txt"));
    EXPECT_EQ(getKorvo->GetDisplayName(false), wxS("Korvo://s/b.txt"));
    wxString text;
    EXPECT_FALSE(get->GetDisplayName(99, text));
    EXPECT_EQ(text, wxS("Job is not part of this task."));

    // Without a job the list kinds keep the text they had.
    std::unique_ptr<CommTaskerDat> files(
        owner.CreateTaskDat(TT_GETFILES, &plain, nullptr, nullptr, -1));
    const wxString first = files->GetDisplayName(true);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(files->GetDisplayName(false), first);
    EXPECT_EQ(files->GetBatchText().Find(wxS("Edit")), wxNOT_FOUND);
}
