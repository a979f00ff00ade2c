// GetFile on the caller's thread while the engine's worker runs the jobs
// it queued: each job is named before the worker owns it, and each reply
// finds its item. Run under ThreadSanitizer too (tests/transfer/tsan).
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "FileItemDL.h"
#include "FtpWorkerEngine.h"
#include "HRLFileList.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TempFolder.h"
#include "ftpWorkerMsg.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

const int kFiles = 12;

TEST(KorvoDownloadConcurrencyTest, GetFileNamesEachJobWhileTheWorkerRunsThem)
{
    const gf::test::RigConfig rig = gf::test::RigConfig::load();
    gf::test::TempFolder temp("korvo-getfile");
    KorvoService service(rig, JsonHelper::ReadStringToJson(
                                  R"({"users":[{"email":"g@x.org","password":"pw","accounts":[5]}],)"
                                  R"("accounts":[{"id":5,"slug":"site"}]})"));
    Json::Value files(Json::arrayValue);
    for (int i = 0; i < kFiles; ++i)
    {
        Json::Value file(Json::objectValue);
        file["path"] = "d/f" + std::to_string(i) + ".txt";
        file["text"] = std::string(1000 + i, 'a' + i);
        files.append(file);
    }
    ASSERT_TRUE(service.Seed(5, files));

    FtpWorkerEngine engine(1);
    Harrowline client;
    KorvoRecorder recorder;
    recorder.Attach(client);
    client.SetFtpWorker(&engine, wxS("GF"));
    HRLConfig config;
    config.selfCleanUp = false;  // the records stay to be read afterwards
    client.Config(config);
    ASSERT_GE(client.Connect(wxString::FromUTF8(service.Base()), wxS("g@x.org"), wxS("pw"),
                             wxS("basic"), 1),
              0);
    ASSERT_TRUE(recorder.WaitFor(KorvoRecorder::CONNECT, 0, seconds(20))) << recorder.Dump();

    // A download as the folder pages leave it: items waiting for GetFile.
    wxString path = wxS("/site/d");
    ASSERT_EQ(client.GetSlugIdFromPath(-1, path), 5);
    SSyncData sync;
    sync.accountId = 5;
    sync.flags = SSyncData::DOWNLOAD;
    sync.sourceKind = 5;
    sync.targetPath = wxString::FromUTF8(temp.path());
    sync.taskId = 9;
    client.SetSyncData(sync);
    auto list = std::make_shared<HRLFileList>(&client);
    std::vector<unsigned long> ids;
    for (int i = 0; i < kFiles; ++i)
    {
        const wxString name = wxString::Format(wxS("/d/f%d.txt"), i);
        std::unique_ptr<FileItem> item(new FileItemDL(HRLFileList::UniqueId(),
                                                      wxFileName(name, wxPATH_UNIX), FT_FILE, ""));
        item->SetSvrSize(1000 + i);
        ids.push_back(item->GetId());
        list->AddFileItem(std::move(item));
    }
    client.SetFileList(list);
    client.SetState(HRL_DOWNLOADING);

    EXPECT_EQ(client.GetFile(ids.back() + 1000, nullptr), HRL_ERR_NO_FILES);
    std::vector<int> jobs;
    for (const unsigned long id : ids)
    {
        jobs.push_back(client.GetFile(id, nullptr));
        ASSERT_GT(jobs.back(), 0) << recorder.Dump();
        // Readers of the caller's side meanwhile.
        client.GetProgressData();
        client.GetState();
    }
    ASSERT_TRUE(recorder.WaitFor(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE, seconds(30)));
    for (int i = 0; i < 300 && client.GetState() == HRL_DOWNLOADING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client.GetState(), HRL_READY) << recorder.Dump();
    EXPECT_EQ(recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE).size(),
              static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i)
    {
        EXPECT_EQ(gf::test::ReadFileBytes(temp.file("f" + std::to_string(i) + ".txt")),
                  std::string(1000 + i, 'a' + i));
        ftpWorkerMsg* record = engine.GetValidMsgByNumber(static_cast<size_t>(jobs[i]));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_fileName, wxString::Format(wxS("f%d.txt"), i));
    }
    client.ClearFtpWorker();
}

}
}
