// GetFile on the caller's thread while the engine's worker runs the jobs
// it queued: each job is named before the worker owns it, and each reply
// finds its item. Run under ThreadSanitizer too (tests/transfer/tsan).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "EngineIdle.h"
#include "FileItemDL.h"
#include "FtpWorkerEngine.h"
#include "HRLFileList.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TempFolder.h"
#include "TestTime.h"
#include "ftpWorkerMsg.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

const int kFiles = 12;

// An instance whose site 5 ("site") holds files (as the seed endpoint
// takes them), in folder pages of pageSize entries.
std::unique_ptr<KorvoService> SiteWith(int pageSize, const char* files)
{
    Json::Value config = JsonHelper::ReadStringToJson(
        R"({"users":[{"email":"s@x.org","password":"pw","accounts":[5]}],)"
        R"("accounts":[{"id":5,"slug":"site"}]})");
    config["page_size"] = pageSize;
    std::unique_ptr<KorvoService> service(new KorvoService(gf::test::RigConfig::load(), config));
    EXPECT_TRUE(service->Seed(5, JsonHelper::ReadStringToJson(files)));
    return service;
}

// A client on engine connected to the site of SiteWith.
void ConnectTo(Harrowline& client, FtpWorkerEngine& engine, KorvoRecorder& recorder,
               const KorvoService& service)
{
    recorder.Attach(client);
    client.SetFtpWorker(&engine, wxS("GF"));
    ASSERT_GE(client.Connect(wxString::FromUTF8(service.Base()), wxS("s@x.org"), wxS("pw"),
                             wxS("basic"), 1),
              0);
    ASSERT_TRUE(recorder.WaitFor(KorvoRecorder::CONNECT, 0, seconds(20))) << recorder.Dump();
}

// A download of folder d as the download task asks for it.
SSyncData FolderDownload(const std::string& target, long taskId)
{
    SSyncData sync;
    sync.flags = SSyncData::DOWNLOAD;
    sync.sourceKind = 5;
    sync.names = wxS(R"({"files":[{"name":"d","type":"dir"}]})");
    sync.sourcePath = wxS("/site/");
    sync.targetPath = wxString::FromUTF8(target);
    sync.taskId = taskId;
    return sync;
}

// Everything below folder with its size, sorted: what a download wrote.
std::vector<std::string> Contents(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        const std::string path = it->path().string().substr(folder.size());
        out.push_back(it->is_regular_file() ? path + " " + std::to_string(it->file_size())
                                            : path + "/");
    }
    std::sort(out.begin(), out.end());
    return out;
}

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
    KorvoRecorder recorder;  // outlives the client, which calls it
    Harrowline client;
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

    // Each item is reported while the download still runs: whoever sees
    // the client ready has had every item.
    std::atomic<int> itemsAfterTheEnd{0};
    std::function<void()> checkState = [&]()
    {
        if (client.GetState() != HRL_DOWNLOADING)
            ++itemsAfterTheEnd;
        recorder.HoldOnce(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE, checkState);
    };
    recorder.HoldOnce(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE, checkState);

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
    gf::test::waitUntil([&client] { return client.GetState() != HRL_DOWNLOADING; }, seconds(30));
    // The hold refers to this scope's locals: off before they go.
    recorder.HoldOnce(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE, nullptr);
    EXPECT_EQ(client.GetState(), HRL_READY) << recorder.Dump();
    EXPECT_EQ(recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE).size(),
              static_cast<size_t>(kFiles));
    EXPECT_EQ(itemsAfterTheEnd.load(), 0) << recorder.Dump();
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

// A stop on the caller's thread while a folder page is handled: the stop
// does not wait for the page's hold on the list, and the page asks for
// nothing more once the list is gone.
TEST(KorvoDownloadConcurrencyTest, StopDuringAFolderPage)
{
    gf::test::TempFolder temp("korvo-stop");
    const std::unique_ptr<KorvoService> site =
        SiteWith(4,
                 R"([{"path":"d/a.txt","text":"a"},{"path":"d/b.txt","text":"b"},)"
                 R"({"path":"d/c.txt","text":"c"},{"path":"d/e.txt","text":"e"},)"
                 R"({"path":"d/f.txt","text":"f"}])");
    const KorvoService& service = *site;
    FtpWorkerEngine engine(1);
    KorvoRecorder recorder;  // outlives the client, which calls it
    Harrowline client;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(client, engine, recorder, service));

    // The page's handler holds the list when it reports the new total (code 11).
    std::promise<void> pageHeld;
    std::promise<void> stopped;
    std::future<void> stopDone = stopped.get_future();
    bool stopInTime = false;
    recorder.HoldOnce(KorvoRecorder::OUTPUT, HRL_RC_DOWNLOAD_DONE,
                      [&]()
                      {
                          pageHeld.set_value();
                          stopInTime = stopDone.wait_for(seconds(10)) == std::future_status::ready;
                      });
    SSyncData sync = FolderDownload(temp.file("target"), 3);
    ASSERT_GT(client.StartSync(&sync), 0) << recorder.Dump();
    ASSERT_EQ(pageHeld.get_future().wait_for(seconds(20)), std::future_status::ready)
        << recorder.Dump();
    client.StopCurrentSync(false, 3);
    stopped.set_value();
    EXPECT_EQ(client.GetState(), HRL_READY);
    EXPECT_EQ(client.GetFileList(), nullptr);
    ASSERT_TRUE(gf::test::waitEngineIdle(engine)) << recorder.Dump();
    EXPECT_TRUE(stopInTime) << "the stop waited for the page";
    int fetched = 0;
    for (const Json::Value& entry : service.Log())
        fetched += entry["message"]["message_id"] == 700000 ? 1 : 0;
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << recorder.Dump();
    client.ClearFtpWorker();
}

// A stop while the files of a folder of two pages are queued or on their
// way: they are cancelled, nothing more lands in the target and no
// callback follows; the next download runs to its end.
TEST(KorvoDownloadConcurrencyTest, StopCancelsTheFilesOnTheirWay)
{
    gf::test::TempFolder temp("korvo-stop-files");
    const std::unique_ptr<KorvoService> site =
        SiteWith(3,
                 R"([{"path":"d/a.txt","text":"abc"},{"path":"d/b.txt","text":"hello"},)"
                 R"({"path":"d/e","type":"dir"},{"path":"d/sub/c.txt","text":"c"}])");
    const KorvoService& service = *site;
    // Each file answer waits a second on the server: when the first file
    // arrives the second is on its way and the next page queued.
    ASSERT_TRUE(service.Fault(JsonHelper::ReadStringToJson(
        R"({"message_id":700000,"kind":"stall","seconds":1,"repeat":"always"})")));
    FtpWorkerEngine engine(1);
    KorvoRecorder recorder;  // outlives the client, which calls it
    Harrowline client;
    ASSERT_NO_FATAL_FAILURE(ConnectTo(client, engine, recorder, service));
    recorder.Clear();

    const std::string target = temp.file("target");
    SSyncData sync = FolderDownload(target, 4);
    ASSERT_GT(client.StartSync(&sync), 0) << recorder.Dump();
    ASSERT_TRUE(recorder.WaitFor(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE, seconds(20)))
        << recorder.Dump();
    EXPECT_EQ(client.StopCurrentSync(false, 4), 0);
    EXPECT_EQ(client.GetState(), HRL_READY);
    EXPECT_EQ(client.GetFileList(), nullptr);
    const std::vector<std::string> landed = Contents(target);
    const size_t calls = recorder.Calls().size();

    // The files the stop found on their way ended: had one run on, it
    // would have landed and called back by now.
    ASSERT_TRUE(gf::test::waitEngineIdle(engine)) << recorder.Dump();
    EXPECT_EQ(Contents(target), landed);
    EXPECT_EQ(recorder.Calls().size(), calls) << recorder.Dump();
    int pages = 0;
    for (const Json::Value& entry : service.Log())
        pages += entry["message"]["message_id"] == 210000 ? 1 : 0;
    EXPECT_EQ(pages, 1);

    // The next download of the same folder brings all of it.
    ASSERT_TRUE(service.ClearFaults());
    recorder.Clear();
    const std::string again = temp.file("again");
    sync = FolderDownload(again, 4);
    ASSERT_GT(client.StartSync(&sync), 0) << recorder.Dump();
    gf::test::waitUntil([&client] { return client.GetState() != HRL_DOWNLOADING; }, seconds(30));
    EXPECT_EQ(client.GetState(), HRL_READY) << recorder.Dump();
    EXPECT_TRUE(recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << recorder.Dump();
    EXPECT_EQ(Contents(again), (std::vector<std::string>{"/d/", "/d/a.txt 3", "/d/b.txt 5", "/d/e/",
                                                          "/d/sub/", "/d/sub/c.txt 1"}));
    client.ClearFtpWorker();
}

}
}
