// The folder download of the hosting-service client against the rig's
// Korvo test server: a JSON list of folders and files fetched page by page
// into a local target, files already up to date skipped, empty files and
// folders made locally, one file alone, and replies that must not write
// anything: hostile entry names, a file sent without its attachment header.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <json/value.h>

#include "EngineIdle.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TempFolder.h"
#include "TestTime.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class KorvoDownloadTest : public ::testing::Test
{
protected:
    KorvoDownloadTest() : m_rig(gf::test::RigConfig::load()), m_temp("korvo-download")
    {
        m_engine.reset(new FtpWorkerEngine(1));
        m_recorder.Attach(m_client);
        m_client.SetFtpWorker(m_engine.get(), wxS("GF"));
        // Pages of three entries: folder d (six entries) takes two.
        m_service.reset(new KorvoService(
            m_rig, Parse(R"({"users":[{"email":"d@x.org","password":"pw","accounts":[7]}],)"
                         R"("accounts":[{"id":7,"slug":"mysite"}],"page_size":3})")));
        EXPECT_TRUE(m_service->Seed(
            7, Parse(R"([{"path":"d/a.txt","text":"abc"},{"path":"d/b.txt","text":"hello"},)"
                     R"({"path":"d/e","type":"dir"},{"path":"d/empty.txt","text":""},)"
                     R"({"path":"d/sub/c.txt","text":"c"},{"path":"x","type":"dir"},)"
                     R"({"path":"top.txt","text":"top"},{"path":"y/z.txt","text":"z"}])")));
        m_target = m_temp / "target";
    }
    ~KorvoDownloadTest() override
    {
        m_client.ClearFtpWorker();
        m_engine.reset();
    }

    void Connect()
    {
        ASSERT_GE(m_client.Connect(wxString::FromUTF8(m_service->Base()), wxS("d@x.org"),
                                   wxS("pw"), wxS("basic"), 1),
                  0);
        ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::CONNECT, 0, seconds(20)))
            << m_recorder.Dump();
        m_recorder.Clear();
    }

    // A download request of the client as the download task makes one.
    int Start(int kind, const std::string& names, const std::string& source, int flags)
    {
        SSyncData sync;
        sync.accountId = -1;
        sync.flags = SSyncData::DOWNLOAD | flags;
        sync.sourceKind = kind;
        sync.names = wxString::FromUTF8(names);
        sync.sourcePath = wxString::FromUTF8(source);
        sync.targetPath = wxString::FromUTF8(m_target);
        sync.taskId = 42;
        return m_client.StartSync(&sync);
    }

    // Waits until the download has ended (state 3).
    bool WaitForEnd()
    {
        return gf::test::waitUntil([this] { return m_client.GetState() == HRL_READY; }, seconds(30));
    }

    // The requests of one id, in order.
    std::vector<Json::Value> Requests(int messageId) const
    {
        std::vector<Json::Value> out;
        for (const Json::Value& entry : m_service->Log())
        {
            if (entry["message"]["message_id"] == messageId)
                out.push_back(entry["message"]);
        }
        return out;
    }

    std::vector<std::string> FetchedPaths() const
    {
        std::vector<std::string> out;
        for (const Json::Value& message : Requests(700000))
            out.push_back(message["path"].asString());
        return out;
    }

    gf::test::RigConfig m_rig;
    gf::test::TempFolder m_temp;
    std::string m_target;
    // The client goes before the engine and the recorder it calls: a
    // constructor that throws runs no destructor body.
    std::unique_ptr<FtpWorkerEngine> m_engine;
    KorvoRecorder m_recorder;
    Harrowline m_client;
    std::unique_ptr<KorvoService> m_service;
};

// y/z.txt: a file in a folder that no entry of the list announces.
const char kList[] = R"({"files":[{"name":"d","type":"dir"},{"name":"x","type":"dir"},)"
                     R"({"name":"top.txt","type":"file","size":3},)"
                     R"({"name":"y/z.txt","type":"file","size":1}]})";

TEST_F(KorvoDownloadTest, JsonListOverPagesFillsTheTargetAndSkipsWhatIsUpToDate)
{
    Connect();
    // a.txt is there already with the server's content; b.txt differs.
    m_temp.makeFolder("target");
    m_temp.makeFolder("target/d");
    m_temp.write("target/d/a.txt", "abc");
    m_temp.write("target/d/b.txt", "old");

    ASSERT_GT(Start(5, kList, "/mysite/", SSyncData::NEED_HASH), 0) << m_recorder.Dump();
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << m_recorder.Dump();

    // Folder d: no "page" first, then page 2; x: one empty page.
    const std::vector<Json::Value> pages = Requests(210000);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]["path"], "/d/");
    EXPECT_FALSE(pages[0].isMember("page"));
    EXPECT_EQ(pages[0]["hash"], 1);
    EXPECT_EQ(pages[1]["path"], "/x/");
    EXPECT_EQ(pages[2]["path"], "/d/");
    EXPECT_EQ(pages[2]["page"], 2);

    // Neither the up-to-date a.txt nor the empty file was asked for.
    std::vector<std::string> fetched = FetchedPaths();
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched,
              (std::vector<std::string>{"/d/b.txt", "/d/sub/c.txt", "/top.txt", "/y/z.txt"}));

    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/d/a.txt"), "abc");
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/d/b.txt"), "hello");
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/d/sub/c.txt"), "c");
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/top.txt"), "top");
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/y/z.txt"), "z");
    EXPECT_TRUE(Exists(m_temp / "target/d/empty.txt"));
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/d/empty.txt"), "");
    EXPECT_TRUE(IsFolder(m_temp / "target/d/e"));
    EXPECT_TRUE(IsFolder(m_temp / "target/x"));

    // Notices: the empty file made with success, the empty folder x.
    bool emptyFile = false;
    bool emptyFolder = false;
    for (const auto& call : m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_FEEDBACK))
    {
        const Json::Value notice = Parse(call.text);
        EXPECT_EQ(call.job, 42u);
        EXPECT_EQ(notice["korvo_account"], 7);
        EXPECT_EQ(notice["action"], "add");
        if (notice["name"] == "empty.txt")
        {
            emptyFile = true;
            EXPECT_EQ(notice["status"], "success");
            EXPECT_EQ(notice["size"], 0);
            EXPECT_EQ(notice["path"].asString(), m_temp / "target/d");
        }
        if (notice.isMember("folder"))
        {
            emptyFolder = true;
            EXPECT_EQ(notice["folder"], 1);
            EXPECT_EQ(notice["name"], "");
            EXPECT_EQ(notice["path"].asString(), m_temp / "target/x/");
        }
    }
    EXPECT_TRUE(emptyFile) << m_recorder.Dump();
    EXPECT_TRUE(emptyFolder) << m_recorder.Dump();
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE).size(), 4u);
    EXPECT_EQ(m_client.GetFileList(), nullptr);
}

TEST_F(KorvoDownloadTest, OneFileIsTheOnlyRequestAndEndsTheDownload)
{
    Connect();
    m_temp.makeFolder("target");
    const int job = Start(2, "c.txt", "/mysite/d/sub/", SSyncData::NEED_HASH);
    ASSERT_GT(job, 0) << m_recorder.Dump();
    EXPECT_EQ(m_client.GetState(), HRL_DOWNLOADING);
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();
    EXPECT_EQ(FetchedPaths(), std::vector<std::string>{"/d/sub/c.txt"});
    EXPECT_TRUE(Requests(210000).empty());
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/c.txt"), "c");
    const auto done = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE);
    ASSERT_EQ(done.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(done[0].job, static_cast<unsigned long>(job));
    EXPECT_EQ(done[0].text, "42");
}

// Only empty files: made at once, nothing asked of the server; the client
// stays downloading until the caller ends the sync.
TEST_F(KorvoDownloadTest, OnlyEmptyFilesAreMadeWithoutRequests)
{
    Connect();
    const Json::Value::ArrayIndex sent = m_service->Log().size();
    EXPECT_EQ(Start(5, R"({"files":[{"name":"n/e1.txt","type":"file","size":0},)"
                       R"({"name":"e2.txt","type":"file","size":0}]})",
                    "/mysite/", 0),
              1);
    EXPECT_EQ(m_service->Log().size(), sent);
    EXPECT_EQ(m_client.GetState(), HRL_DOWNLOADING);
    EXPECT_TRUE(Exists(m_temp / "target/n/e1.txt"));
    EXPECT_TRUE(Exists(m_temp / "target/e2.txt"));
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_FEEDBACK).size(), 2u) << m_recorder.Dump();
    EXPECT_EQ(m_client.StopCurrentSync(false, 42), 0);
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

// A remote folder by itself (kind 1): its pages fill the target's root.
TEST_F(KorvoDownloadTest, RemoteFolderLandsAtTheTargetsRoot)
{
    Connect();
    m_temp.makeFolder("target");
    ASSERT_GT(Start(1, "d", "/mysite/", 0), 0) << m_recorder.Dump();
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << m_recorder.Dump();
    const std::vector<Json::Value> pages = Requests(210000);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]["path"], "/d/");
    EXPECT_FALSE(pages[0].isMember("page"));
    EXPECT_EQ(pages[1]["path"], "/d/");
    EXPECT_EQ(pages[1]["page"], 2);
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/a.txt"), "abc");
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/sub/c.txt"), "c");
    EXPECT_TRUE(Exists(m_temp / "target/empty.txt"));
    EXPECT_TRUE(IsFolder(m_temp / "target/e"));
}

// Names a server gives never lead outside the target: refused, reported
// with output 3, the rest fetched.
TEST_F(KorvoDownloadTest, HostileEntryNamesAreRefusedAndNothingLandsOutside)
{
    Connect();
    const std::string outside = m_temp / "abs-evil.txt";
    Json::Value fault = Parse(R"({"message_id":210000,"kind":"entries"})");
    fault["entries"] = Parse(R"([{"name":"../evil.txt","type":"file","size":3},)"
                             R"({"name":"sub/../../../evil2.txt","type":"file","size":3},)"
                             R"({"name":"odd","type":"link","size":3}])");
    Json::Value absolute(Json::objectValue);
    absolute["name"] = outside;
    absolute["type"] = "file";
    absolute["size"] = 3;
    fault["entries"].append(absolute);
    ASSERT_TRUE(m_service->Fault(fault));

    ASSERT_GT(Start(5, R"({"files":[{"name":"d","type":"dir"}]})", "/mysite/", 0), 0)
        << m_recorder.Dump();
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();

    const auto refused = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_UNHANDLED);
    std::string reported;
    for (const auto& call : refused)
        reported += call.text + "\n";
    for (const char* name : {"../evil.txt", "sub/../../../evil2.txt"})
        EXPECT_NE(reported.find(name), std::string::npos) << name << "\n" << reported;
    EXPECT_NE(reported.find(outside), std::string::npos) << reported;
    for (const std::string& fetched : FetchedPaths())
        EXPECT_EQ(fetched.find(".."), std::string::npos) << fetched;
    EXPECT_FALSE(Exists(m_temp / "evil.txt"));
    EXPECT_FALSE(Exists(m_temp / "evil2.txt"));
    EXPECT_FALSE(Exists(outside));
    EXPECT_FALSE(Exists(m_temp / "target/odd"));
    // The honest entries of the page still came.
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/d/a.txt"), "abc");
    EXPECT_EQ(gf::test::ReadFileBytes(m_temp / "target/d/sub/c.txt"), "c");
}

// A file reply without its attachment header is no file: reported, the
// download ends instead of waiting for ever, nothing is written.
TEST_F(KorvoDownloadTest, FileWithoutAttachmentHeaderEndsTheDownload)
{
    Connect();
    m_temp.makeFolder("target");
    ASSERT_TRUE(m_service->Fault(Parse(R"({"message_id":700000,"kind":"no_attachment"})")));
    ASSERT_GT(Start(2, "top.txt", "/mysite/", 0), 0) << m_recorder.Dump();
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();
    EXPECT_FALSE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << m_recorder.Dump();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ITEM_DONE).empty());
    EXPECT_FALSE(Exists(m_temp / "target/top.txt"));
    EXPECT_EQ(m_client.GetFileList(), nullptr);
}

// A folder page that fails ends the download: the files another page
// asked for are cancelled, none of them lands and no callback follows.
TEST_F(KorvoDownloadTest, AFailedPageCancelsTheFilesAskedFor)
{
    Connect();
    m_temp.makeFolder("target");
    // The first pages of d and x are asked for together; x's fails, after
    // d's has queued its files.
    Json::Value fault = Parse(R"({"kind":"errors","count":1})");
    fault["request"] = static_cast<int>(m_service->Log().size()) + 2;
    ASSERT_TRUE(m_service->Fault(fault));
    ASSERT_GT(Start(5, R"({"files":[{"name":"d","type":"dir"},{"name":"x","type":"dir"}]})",
                    "/mysite/", 0),
              0)
        << m_recorder.Dump();
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
    ASSERT_EQ(errors.size(), 1u) << m_recorder.Dump();
    EXPECT_NE(errors[0].text.find("9001"), std::string::npos) << errors[0].text;
    const size_t calls = m_recorder.Calls().size();

    // Every job ended: a cancelled file would have been fetched, or called
    // back, by now.
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine)) << m_recorder.Dump();
    EXPECT_EQ(m_recorder.Calls().size(), calls) << m_recorder.Dump();
    EXPECT_TRUE(FetchedPaths().empty());
    EXPECT_FALSE(Exists(m_temp / "target/d/a.txt"));
    EXPECT_FALSE(Exists(m_temp / "target/d/b.txt"));
}

TEST_F(KorvoDownloadTest, RefusalsBeforeAnythingIsSent)
{
    Connect();
    const Json::Value::ArrayIndex sent = m_service->Log().size();
    EXPECT_EQ(Start(5, kList, "/nosite/", 0), HRL_ERR_NO_VALID_ACCOUNT);
    EXPECT_EQ(Start(9, kList, "/mysite/", 0), -1);
    EXPECT_EQ(m_client.GetFile(1, nullptr), HRL_ERR_NO_MANIFEST_REPLY);
    EXPECT_EQ(m_service->Log().size(), sent);

    // The target's parent is missing: one level only is made.
    m_target = m_temp / "no/such/target";
    ASSERT_GT(Start(5, R"({"files":[{"name":"x","type":"dir"}]})", "/mysite/", 0), 0);
    ASSERT_TRUE(WaitForEnd()) << m_recorder.Dump();
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
    ASSERT_FALSE(errors.empty()) << m_recorder.Dump();
    EXPECT_EQ(errors[0].text,
              "Failed to create the target folder on the local machine: " + m_target);
    EXPECT_FALSE(Exists(m_temp / "no"));
}

}
}
