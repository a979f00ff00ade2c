// Upload transactions against the Korvo test server: manifest pages, the
// uploads the server asks for, the close, and what goes wrong on the way.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineIdle.h"
#include "FileItem.h"
#include "HRLFileList.h"
#include "JsonHelper.h"
#include "KorvoSyncFixture.h"
#include "TestTime.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

// A fault of the server and a piece of the output it should lead to.
struct FaultCase
{
    const char* name;
    const char* fault;
    const char* output;
};

std::vector<std::string> Names(const Json::Value& page)
{
    std::vector<std::string> names;
    for (const Json::Value& file : page["files"])
        names.push_back(file["name"].asString());
    return names;
}

const Json::Value* FileNamed(const std::vector<Json::Value>& pages, const std::string& name)
{
    for (const Json::Value& page : pages)
    {
        for (const Json::Value& file : page["files"])
        {
            if (file["name"].asString() == name)
                return &file;
        }
    }
    return nullptr;
}

// A folder published as the publish task does: pages of at most 15 new
// items (an exactly full page says "last":0 and an empty page ends it),
// every file PUT with its bytes, the tree on the server equal to the local
// one, and the close acknowledged.
// A second connect asked for while the first one's user query waits in
// the queue (a publish started while the login is under way) is answered
// after the client has connected: its task is told too, not left waiting.
TEST_F(KorvoSyncTest, AConnectAskedWhileTheFirstIsUnderWayIsAnsweredToo)
{
    const wxString base = wxString::FromUTF8(m_service->Base());
    // Each request trace holds its thread: the worker waits after queuing
    // the first connect's user query, while the second connect is asked.
    m_recorder.DelayRequestTraces(std::chrono::milliseconds(1500));
    ASSERT_GE(m_client->Connect(base, wxS("s@x.org"), wxS("p w:@"), wxS("basic"), 1), 0);
    m_recorder.WaitFor(KorvoRecorder::OUTPUT, HRL_RC_REQUEST_TRACE, seconds(20), 2);
    ASSERT_EQ(m_client->GetState(), HRL_CONNECTING) << m_recorder.Dump();
    ASSERT_GE(m_client->Connect(base, wxS("s@x.org"), wxS("p w:@"), wxS("basic"), 2), 0);
    m_recorder.WaitFor(KorvoRecorder::CONNECT, INT_MIN, seconds(30), 2);
    const auto connects = m_recorder.Of(KorvoRecorder::CONNECT);
    ASSERT_EQ(connects.size(), 2u) << m_recorder.Dump();
    for (const auto& connect : connects)
        EXPECT_EQ(connect.code, 0) << m_recorder.Dump();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_UNHANDLED).empty()) << m_recorder.Dump();
    EXPECT_EQ(m_client->GetState(), HRL_READY);
}

TEST_F(KorvoSyncTest, PublishesAFolderInPagesOf15)
{
    struct Case
    {
        int files;
        int flags;
        std::vector<size_t> pageSizes;
        std::vector<int> lasts;
        int reason;
    };
    // The folder item itself is one of the items.
    static const Case kCases[] = {
        {14, 0, {15, 0}, {0, 1}, 4},
        {15, SSyncData::NEED_HASH, {15, 1}, {0, 1}, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE("files " + std::to_string(c.files));
        TearDownClient();
        SetUpClient();
        Connect();
        const std::string folder = MakeFolder("L" + std::to_string(c.files), c.files);
        m_local.write("L" + std::to_string(c.files) + "/a.txt", "abc");
        m_local.write("L" + std::to_string(c.files) + "/.hidden", "not sent");
        // a.txt replaces one generated file in the count.
        ::unlink((folder + "/f0.txt").c_str());
        SSyncData request = FullPaths({folder});
        request.flags = c.flags;
        const int job = m_client->StartSync(&request);
        ASSERT_GE(job, 0);
        ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();

        const std::vector<Json::Value> pages = Requests(200000);
        ASSERT_EQ(pages.size(), c.pageSizes.size());
        for (size_t i = 0; i < pages.size(); ++i)
        {
            EXPECT_EQ(Names(pages[i]).size(), c.pageSizes[i]) << i;
            EXPECT_EQ(pages[i]["last"].asInt(), c.lasts[i]) << i;
            EXPECT_EQ(pages[i].isMember("files"), c.pageSizes[i] != 0) << i;
            EXPECT_TRUE(pages[i]["bytes_total"].isString()) << i;
            EXPECT_EQ(pages[i]["korvo_account"].asInt(), kAccount);
        }
        const std::string name = "L" + std::to_string(c.files);
        const Json::Value* a = FileNamed(pages, "a.txt");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ((*a)["hash"].asString(), "900150983cd24fb0d6963f7d28e17f72");
        EXPECT_EQ((*a)["path"].asString(), "/site/" + name + "/");
        EXPECT_EQ((*a)["size"].asInt(), 3);
        EXPECT_EQ((*a)["type"].asString(), "file");
        const Json::Value* l = FileNamed(pages, name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ((*l)["hash"].asString(), "");
        EXPECT_EQ((*l)["path"].asString(), "/site/");
        EXPECT_EQ((*l)["type"].asString(), "folder");
        EXPECT_EQ(FileNamed(pages, ".hidden"), nullptr);

        // Every file once, folders never.
        EXPECT_EQ(Puts().size(), static_cast<size_t>(c.files));
        Json::Value expected = ExpectedTree(folder, "site/" + name + "/");
        expected["site/"] = "";
        expected.removeMember("site/" + name + "/.hidden");
        EXPECT_EQ(m_service->Tree(kAccount), expected);

        EXPECT_EQ(CloseReasons(), std::vector<int>{c.reason});
        const auto finished = m_recorder.Of(KorvoRecorder::FINISHED, HRL_RC_CLOSED);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].text, "Transaction close request acknowledged.");
        EXPECT_EQ(m_recorder.Of(KorvoRecorder::TRANSACTION, HRL_RC_OK).size(), 1u);
        EXPECT_EQ(m_client->GetState(), HRL_READY);
        EXPECT_EQ(m_client->GetFileList(), nullptr);
        // The close reply reaches the job-status callback in state 3.
        const auto statuses = m_recorder.Of(KorvoRecorder::JOB_STATUS, HRL_READY);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back().job, finished[0].job);
        const SProgressData progress = m_client->GetProgressData();
        EXPECT_EQ(progress.fileCount, c.files + 1);
    }
}

// A second publish of the same folder sends only what changed.
TEST_F(KorvoSyncTest, UnchangedFilesAreNotSentAgain)
{
    Connect();
    SSyncData request = PublishedFolder("S", 3);
    m_local.write("S/f1.txt", "changed");
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    const std::vector<Json::Value> puts = Puts();
    ASSERT_EQ(puts.size(), 4u);
    EXPECT_EQ(puts.back()["md5"].asString(), Md5Hex("changed"));
    EXPECT_EQ(CloseReasons(), (std::vector<int>{4, 4}));
}

// A page answered after the close went: a publish of 15 items the server
// already holds sends its last, empty page and then, the list being done,
// the close. That page's answer takes the client to state 2 with
// transaction code 1; the close's answer then ends the transaction.
TEST_F(KorvoSyncTest, APageAnsweredAfterTheCloseReportsTheTransactionClosed)
{
    Connect();
    SSyncData request = PublishedFolder("U", 14);
    std::atomic<int> stateAtCall{-1};
    m_recorder.HoldOnce(KorvoRecorder::TRANSACTION, HRL_RC_CLOSED,
                        [this, &stateAtCall]() { stateAtCall = m_client->GetState(); });
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();

    EXPECT_EQ(Puts().size(), 14u);
    EXPECT_EQ(CloseReasons(), (std::vector<int>{4, 4}));
    std::vector<unsigned long> pageJobs;
    for (const auto& call : m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_REQUEST_TRACE))
    {
        if (call.text.find("\"message_id\":200000") != std::string::npos)
            pageJobs.push_back(call.job);
    }
    ASSERT_EQ(pageJobs.size(), 2u) << m_recorder.Dump();
    const auto closed = m_recorder.Of(KorvoRecorder::TRANSACTION, HRL_RC_CLOSED);
    ASSERT_EQ(closed.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(closed[0].job, pageJobs[1]);
    EXPECT_EQ(stateAtCall.load(), HRL_CONNECTED);
    // The page's report comes before the close's.
    const std::vector<KorvoRecorder::Call> calls = m_recorder.Calls();
    size_t closedAt = calls.size();
    size_t finishedAt = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (calls[i].kind == KorvoRecorder::TRANSACTION && calls[i].code == HRL_RC_CLOSED)
            closedAt = i;
        if (calls[i].kind == KorvoRecorder::FINISHED && calls[i].code == HRL_RC_CLOSED)
            finishedAt = i;
    }
    EXPECT_LT(closedAt, finishedAt);
    EXPECT_EQ(m_client->GetState(), HRL_READY);
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_UNHANDLED).empty()) << m_recorder.Dump();
}

// A buffer goes as the UTF-8 bytes of its text: size, hash and body agree.
TEST_F(KorvoSyncTest, ABufferIsSentAsItsUtf8)
{
    Connect();
    SSyncData request;
    request.sourceKind = 4;
    request.flags = SSyncData::HASH_UTF8;
    request.names = wxString::FromUTF8("\xC3\xA9");
    request.targetPath = wxS("/mysite/site/e.txt");
    request.taskId = kTask;
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    const std::vector<Json::Value> pages = Requests(200000);
    ASSERT_EQ(pages.size(), 1u);
    const Json::Value& file = pages[0]["files"][0];
    EXPECT_EQ(file["hash"].asString(), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
    EXPECT_EQ(file["size"].asInt(), 2);
    EXPECT_EQ(file["path"].asString(), "/site/");
    EXPECT_EQ(file["name"].asString(), "e.txt");
    ASSERT_EQ(Puts().size(), 1u);
    EXPECT_EQ(m_service->Tree(kAccount)["site/e.txt"].asString(), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

// Sizes past 2 GiB reach the manifest and the progress whole. The server
// does not want the file, so nothing is sent.
TEST_F(KorvoSyncTest, ThreeGibibytesAreAnnouncedWhole)
{
    Connect();
    const std::string big = m_local.write("big.bin", "");
    ASSERT_EQ(::truncate(big.c_str(), 3221225472LL), 0);
    ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"items","items":{"big.bin":{"upload_code":0}}})"));
    SSyncData request = FullPaths({big});
    ASSERT_GE(m_client->StartSync(&request), 0);
    EXPECT_EQ(m_client->GetProgressData().bytesTotal, 3221225472LL);
    ASSERT_TRUE(WaitClosed(seconds(120))) << m_recorder.Dump();
    const std::vector<Json::Value> pages = Requests(200000);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]["bytes_total"].asString(), "3221225472");
    EXPECT_EQ(pages[0]["files"][0]["size"].asInt64(), 3221225472LL);
    EXPECT_TRUE(Puts().empty());
    EXPECT_EQ(CloseReasons(), std::vector<int>{4});
}

// Warnings and errors the server gives for items: one output line each, no
// upload of those items, the rest goes on.
TEST_F(KorvoSyncTest, ItemReasonsAreReportedAndTheItemsNotSent)
{
    Connect();
    m_local.write("a.txt", "abc");
    m_local.write("b.txt", "bbb");
    m_local.write("c.txt", "ccc");
    ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"items","items":{)"
                      R"("a.txt":{"upload_code":0,"reason_code":5,"reason_severity":1,"reason_description":"d1"},)"
                      R"("b.txt":{"upload_code":0,"reason_code":6,"reason_severity":2,"reason_description":"d2"}}})"));
    SSyncData request;
    request.sourceKind = 3;
    request.names = wxS("a.txt\tb.txt\tc.txt");
    request.sourcePath = wxString::FromUTF8(m_local.path() + "/");
    request.targetPath = wxS("/mysite/site");
    request.taskId = kTask;
    const int job = m_client->StartSync(&request);
    ASSERT_GE(job, 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
    ASSERT_EQ(errors.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(errors[0].text, "Warning \"a.txt\": d1\nError \"b.txt\": d2");
    EXPECT_EQ(errors[0].job, static_cast<unsigned long>(job));
    const std::vector<Json::Value> puts = Puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["md5"].asString(), Md5Hex("ccc"));
    // Items with a reason are not waited for.
    EXPECT_EQ(CloseReasons(), std::vector<int>{4});
}

// Refusals: the server refuses the whole transaction (135: close reason
// 3), or gives an upload address the client will not send the password to,
// or none at all (the item fails and is no longer waited for).
TEST_F(KorvoSyncTest, RefusalsCloseWithReason3)
{
    // With the one item refused none is left: the normal close goes
    // first, and the error does not close again.
    static const FaultCase kCases[] = {
        {"refused transaction", R"({"message_id":200000,"kind":"errors","count":1,"codes":[135]})",
         "135 - Test error 1 of 1"},
        {"plain http", R"({"message_id":200000,"kind":"items","items":{"a.txt":{"upload_url":"http"}}})",
         "failed because target url is not https."},
        {"no address", R"({"message_id":200000,"kind":"items","items":{"a.txt":{"upload_url":"empty"}}})",
         "failed because target url is empty."},
    };
    m_local.write("a.txt", "abc");
    for (const FaultCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FreshStartWith(c.fault, m_local / "a.txt"));
        ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
        const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
        ASSERT_EQ(errors.size(), 1u) << m_recorder.Dump();
        EXPECT_NE(errors[0].text.find(c.output), std::string::npos) << errors[0].text;
        EXPECT_TRUE(Puts().empty());
        EXPECT_EQ(CloseReasons(), std::vector<int>{&c == kCases ? 3 : 4});
        EXPECT_EQ(m_client->GetState(), HRL_READY);
    }
}

// A page the server rejects without code 135: its items are marked and no
// longer waited for, the next page still goes, the error is reported. With
// nothing left the normal close has gone first; with items of a later page
// left the transaction closes with reason 3.
TEST_F(KorvoSyncTest, ARejectedPageMarksItsItemsAndTheNextPageStillGoes)
{
    struct Case
    {
        int files;
        size_t pages;
        int reason;
    };
    // The folder item is one of the items: 15 fill the first page.
    static const Case kCases[] = {{3, 1, 4}, {15, 2, 3}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE("files " + std::to_string(c.files));
        TearDownClient();
        SetUpClient();
        Connect();
        ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"errors","count":1})"));
        SSyncData request = FullPaths({MakeFolder("R" + std::to_string(c.files), c.files)});
        ASSERT_GE(m_client->StartSync(&request), 0);
        ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
        EXPECT_EQ(Requests(200000).size(), c.pages);
        const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
        ASSERT_EQ(errors.size(), 1u) << m_recorder.Dump();
        EXPECT_NE(errors[0].text.find("9001 - Test error 1 of 1"), std::string::npos)
            << errors[0].text;
        // The second page's answer comes after the close: its item is not sent.
        EXPECT_TRUE(Puts().empty());
        EXPECT_EQ(CloseReasons(), std::vector<int>{c.reason});
        EXPECT_EQ(m_client->GetState(), HRL_READY);
    }
}

// An upload the engine fails (403, a dropped connection, an untrusted
// server) is reported with the engine's text and keeps the transaction
// open; a stop closes it with reason 2 and the next start works.
TEST_F(KorvoSyncTest, AFailedUploadIsReportedThenStopAndRestart)
{
    static const FaultCase kCases[] = {
        {"403", R"({"message_id":300200,"kind":"raw","body":"no","status":403})", "403"},
        {"drop", R"({"message_id":300200,"kind":"drop_body","after_bytes":1})", ""},
        // The other port's certificate is not from the rig's CA.
        {"other port",
         R"({"message_id":200000,"kind":"items","items":{"a.txt":{"upload_url":"other_port"}}})",
         "certificate"},
    };
    m_local.write("a.txt", "abc");
    for (const FaultCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FreshStartWith(c.fault, m_local / "a.txt"));
        ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::OUTPUT, HRL_RC_ERROR, seconds(20)))
            << m_recorder.Dump();
        const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
        EXPECT_NE(errors[0].text.find(c.output), std::string::npos) << errors[0].text;
        EXPECT_FALSE(errors[0].text.empty());
        EXPECT_EQ(m_client->GetState(), HRL_UPLOADING);
        EXPECT_TRUE(CloseReasons().empty());

        EXPECT_EQ(m_client->StopCurrentSync(false, kTask + 1), 0);
        EXPECT_EQ(m_client->GetState(), HRL_UPLOADING);
        EXPECT_EQ(m_client->StopCurrentSync(false, kTask), 0);
        ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
        EXPECT_EQ(CloseReasons(), std::vector<int>{2});
        EXPECT_EQ(m_client->GetState(), HRL_READY);

        m_recorder.Clear();
        SSyncData request = FullPaths({m_local / "a.txt"});
        ASSERT_GE(m_client->StartSync(&request), 0);
        ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
        EXPECT_EQ(CloseReasons(), (std::vector<int>{2, 4}));
        EXPECT_EQ(m_service->Tree(kAccount)["site/a.txt"].asString(), Md5Hex("abc"));
    }
}

// What the server answers to an upload: a failed upload keeps its reason
// and is no longer waited for; an instruction drops the item or has it sent
// again.
TEST_F(KorvoSyncTest, UploadAnswers)
{
    struct Case
    {
        const char* name;
        const char* fault;
        const char* status;
        size_t puts;
        bool kept;
    };
    static const Case kCases[] = {
        {"failed", R"({"message_id":300200,"kind":"errors","count":1,"codes":[77]})",
         R"("error_code":77,"error_description":"Test error 1 of 1",)", 1, false},
        {"drop it", R"({"message_id":300200,"kind":"instruction","upload_code":0})", nullptr, 1, false},
        {"send again", R"({"message_id":300200,"kind":"instruction","upload_code":1})",
         R"("status":"success")", 2, true},
    };
    m_local.write("a.txt", "abc");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FreshStartWith(c.fault, m_local / "a.txt"));
        ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
        EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << m_recorder.Dump();
        EXPECT_EQ(Puts().size(), c.puts);
        EXPECT_EQ(CloseReasons(), std::vector<int>{4});
        EXPECT_EQ(m_service->Tree(kAccount).isMember("site/a.txt"), c.kept);
        if (c.status == nullptr)
            continue;
        bool reported = false;
        for (const auto& call : m_recorder.Of(KorvoRecorder::JOB_STATUS))
            reported = reported || call.text.find(c.status) != std::string::npos;
        EXPECT_TRUE(reported) << m_recorder.Dump();
    }
}

// A close the server refuses: finished code 5 with its reasons, and the
// transaction is over for the client (it does not wait in the closing
// state, which would hold up the next publish for ever).
TEST_F(KorvoSyncTest, ARefusedClose)
{
    m_local.write("a.txt", "abc");
    ASSERT_NO_FATAL_FAILURE(FreshStartWith(
        R"({"message_id":400000,"kind":"errors","count":1})", m_local / "a.txt"));
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::FINISHED, HRL_RC_BAD_REPLY, seconds(20)))
        << m_recorder.Dump();
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::FINISHED, HRL_RC_BAD_REPLY)[0].text,
              "Transaction could not be closed as requested. The server reported:\n"
              "9001 - Test error 1 of 1");
    EXPECT_EQ(m_client->GetState(), HRL_READY);
    EXPECT_EQ(m_client->GetFileList(), nullptr);
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::FINISHED, HRL_RC_CLOSED).empty());
}

// Repeated names kept with the keep-duplicates flag say so in the page, and
// a name the server gives an item comes back in its feedback.
TEST_F(KorvoSyncTest, KeptDuplicatesAndServerNames)
{
    Connect();
    m_local.makeFolder("one");
    m_local.makeFolder("two");
    m_local.write("one/a.txt", "first");
    m_local.write("two/a.txt", "second");
    ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"items","items":{"a.txt":{"upload_name":"a-1.txt"}}})"));
    SSyncData request = FullPaths({m_local / "one/a.txt", m_local / "two/a.txt"});
    request.flags = SSyncData::KEEP_DUPLICATES;
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    const std::vector<Json::Value> pages = Requests(200000);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0]["files"].size(), 2u);
    EXPECT_EQ(pages[0]["files"][0]["copy_when_exists"].asInt(), 2);
    EXPECT_EQ(pages[0]["files"][1]["copy_when_exists"].asInt(), 1);
    size_t named = 0;
    for (const auto& call : m_recorder.Of(KorvoRecorder::JOB_STATUS, HRL_UPLOADING))
        named += call.text.find(R"("uploaded_name":"a-1.txt")") != std::string::npos ? 1 : 0;
    for (const auto& call : m_recorder.Of(KorvoRecorder::JOB_STATUS, HRL_CLOSING))
        named += call.text.find(R"("uploaded_name":"a-1.txt")") != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 2u) << m_recorder.Dump();
}

// A stop while an upload is on the way: reason 2, the client lets go of
// the upload whose body the server holds (nothing of it is kept), and
// nothing queued after the stop is sent.
TEST_F(KorvoSyncTest, AStopWhileUploadingSendsNothingMore)
{
    Connect();
    const std::string folder = MakeFolder("M", 12);
    // Held far longer than the test waits: only a client that lets go of
    // the upload gets its close through the one worker.
    ASSERT_TRUE(Fault(R"({"message_id":300200,"kind":"stall_body","seconds":60})"));
    SSyncData request = FullPaths({folder});
    ASSERT_GE(m_client->StartSync(&request), 0);
    // The first upload is really on the way: its body is held at the server.
    ASSERT_TRUE(gf::test::waitUntil([this] { return !m_service->Stalls().empty(); }, seconds(20)))
        << m_recorder.Dump();
    ASSERT_EQ(m_client->GetState(), HRL_UPLOADING);
    EXPECT_EQ(m_client->StopCurrentSync(false, 0), 0);
    EXPECT_EQ(m_client->GetFileList(), nullptr);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(CloseReasons(), std::vector<int>{2});
    // Every job of the sync ended: the server logged whatever they sent
    // before answering it.
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine)) << "jobs of the stopped sync went on";
    // The held upload is logged as the server sees its client hang up.
    ASSERT_TRUE(gf::test::waitUntil([this] { return !Puts().empty(); }, seconds(20)))
        << "the server never saw the client let go of the held upload";
    const std::vector<Json::Value> puts = Puts();
    ASSERT_EQ(puts.size(), 1u) << "an upload queued after the stop was sent";
    EXPECT_TRUE(puts[0]["client_gone"].asBool()) << JsonHelper::WriteJsonToString(puts[0]);
    for (const std::string& name : m_service->Tree(kAccount).getMemberNames())
        EXPECT_EQ(name.back(), '/') << name;
}

// A stalled upload: the watchdog ends the transaction once (code 6), not
// before 15 seconds have passed; the next start closes the old one first,
// at the account's address even though an account query went to the
// service's own address meanwhile; once that close is answered the failure
// is over, and a third start sends no close first.
TEST_F(KorvoSyncTest, AStalledUploadEndsOnceAndTheNextStartClosesFirst)
{
    Connect();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(StartStalledUpload(25));
    SSyncData request = FullPaths({m_local / "a.txt"});
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::FINISHED, HRL_RC_TIMEOUT, seconds(40)))
        << m_recorder.Dump();
    EXPECT_GE(std::chrono::steady_clock::now() - started, seconds(15))
        << "the watchdog fired before 15 seconds without activity";
    // Once the abandoned upload's job has ended, nothing is left to report
    // the failure a second time.
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine, seconds(30))) << m_recorder.Dump();
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::FINISHED, HRL_RC_TIMEOUT).size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(m_client->GetState(), HRL_READY);
    EXPECT_TRUE(m_client->GetConnectionFailure());

    // What a publish does first: the account query, to the service itself,
    // answered and handled before the start.
    m_recorder.Clear();
    ASSERT_GE(m_client->GetAccountInfo(kTask), 0);
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::JOB_STATUS, HRL_READY, seconds(20)))
        << m_recorder.Dump();

    m_recorder.Clear();
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    auto order = [this]()
    {
        std::vector<std::string> ids;
        for (const Json::Value& entry : m_service->Log())
        {
            if (entry["message"].isObject())
                ids.push_back(std::to_string(entry["message"]["message_id"].asInt()));
        }
        return ids;
    };
    // connect, user info, page, (stalled upload), user info, close of the
    // old one, page, close.
    std::vector<std::string> ids = order();
    EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()),
              (std::vector<std::string>{"400000", "200000", "400000"}));
    EXPECT_EQ(CloseReasons(), (std::vector<int>{4, 4}));
    const std::string account = "/acct/mysite-7/";
    for (const Json::Value& entry : m_service->Log())
    {
        if (entry["message"].isObject() && entry["message"]["message_id"].asInt() == 400000)
        {
            EXPECT_NE(entry["path"].asString().find(account), std::string::npos)
                << "a close went elsewhere than the account's address: " << entry["path"].asString();
        }
    }
    EXPECT_EQ(m_service->Tree(kAccount)["site/a.txt"].asString(), Md5Hex("abc"));
    // The ignored close reply is nobody's business.
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_UNHANDLED).empty()) << m_recorder.Dump();

    // The old transaction's close was answered: the failure is over.
    EXPECT_TRUE(gf::test::waitUntil([this] { return !m_client->GetConnectionFailure(); }, seconds(10)));
    m_recorder.Clear();
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    ids = order();
    EXPECT_EQ(std::vector<std::string>(ids.end() - 4, ids.end()),
              (std::vector<std::string>{"200000", "400000", "200000", "400000"}))
        << "the third start closed a transaction first";
    EXPECT_EQ(Requests(400000).size(), 3u);
}

// The close that ends what the watchdog left open clears the failure as
// soon as it is answered, before any other request has moved a byte (the
// next page is held at the server meanwhile); a later sync, with nothing
// to upload, closes nothing first.
TEST_F(KorvoSyncTest, TheAnsweredCloseOfAWatchdogEndClearsTheFailureAtOnce)
{
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartStalledUpload(25));
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::FINISHED, HRL_RC_TIMEOUT, seconds(40)))
        << m_recorder.Dump();
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine, seconds(30))) << m_recorder.Dump();
    ASSERT_TRUE(m_client->GetConnectionFailure());

    // Held for less than the watchdog's 15 seconds.
    ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"stall","seconds":8})"));
    const size_t stalls = m_service->Stalls().size();
    SSyncData request = FullPaths({m_local / "a.txt"});
    ASSERT_GE(m_client->StartSync(&request), 0);
    // The one worker took the page after the close's answer was handled.
    ASSERT_TRUE(gf::test::waitUntil([&] { return m_service->Stalls().size() > stalls; }, seconds(20)))
        << m_recorder.Dump();
    EXPECT_EQ(CloseReasons(), std::vector<int>{4});
    EXPECT_FALSE(m_client->GetConnectionFailure()) << "the answered close left the failure set";
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    ASSERT_EQ(m_service->Tree(kAccount)["site/a.txt"].asString(), Md5Hex("abc"));

    m_recorder.Clear();
    const size_t puts = Puts().size();
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(Puts().size(), puts) << "the site holds a.txt already";
    EXPECT_EQ(CloseReasons(), (std::vector<int>{4, 4, 4})) << "a close went before the last sync";
}

// A start with nothing to send drops its list: the next start builds the
// list of its own kind.
TEST_F(KorvoSyncTest, AnEmptyStartDropsItsList)
{
    Connect();
    m_local.makeFolder("empty");
    SSyncData empty = FullPaths({m_local / "empty/nothing-here"});
    empty.fullPaths = false;
    empty.sourcePath = wxString::FromUTF8(m_local / "empty/");
    empty.names = wxString();
    EXPECT_EQ(m_client->StartSync(&empty), HRL_ERR_NO_FILES);
    EXPECT_EQ(m_client->GetFileList(), nullptr);

    m_local.write("one.txt", "one");
    SSyncData single;
    single.sourceKind = 2;
    single.sourcePath = wxString::FromUTF8(m_local.path() + "/");
    single.names = wxS("one.txt");
    single.targetPath = wxS("/mysite/site");
    single.taskId = kTask;
    ASSERT_GE(m_client->StartSync(&single), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    const std::vector<Json::Value> pages = Requests(200000);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0]["files"].size(), 1u);
    EXPECT_EQ(pages[0]["files"][0]["id"].asInt(), 0);
    EXPECT_EQ(pages[0]["files"][0]["name"].asString(), "one.txt");
}

// A list the caller prepared goes with source kind 6; any other kind is
// refused while it holds items.
TEST_F(KorvoSyncTest, APreparedListGoesWithKind6)
{
    Connect();
    const std::shared_ptr<HRLFileList> list = m_client->EditFileList();
    ASSERT_NE(list, nullptr);
    const std::string path = m_local.write("p.txt", "prepared");
    list->AddFileItem(std::make_unique<FileItem>(HRLFileList::UniqueId(),
                                                 wxFileName(wxString::FromUTF8(path)), FT_FILE, ""));
    SSyncData other = FullPaths({path});
    EXPECT_EQ(m_client->StartSync(&other), HRL_ERR_TRANSACTION_RUNNING);
    SSyncData request;
    request.sourceKind = 6;
    request.targetPath = wxS("/mysite/site");
    request.taskId = kTask;
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(m_service->Tree(kAccount)["site/p.txt"].asString(), Md5Hex("prepared"));
}

// An answer entry without "upload_code" asks for the upload.
TEST_F(KorvoSyncTest, AnEntryWithoutUploadCodeIsSent)
{
    Connect();
    m_local.write("a.txt", "abc");
    ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"items","items":{"a.txt":{"upload_code":null}}})"));
    SSyncData request = FullPaths({m_local / "a.txt"});
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(Puts().size(), 1u);
    EXPECT_EQ(m_service->Tree(kAccount)["site/a.txt"].asString(), Md5Hex("abc"));
}

// Starts that are refused leave everything as it was.
TEST_F(KorvoSyncTest, RefusedStarts)
{
    m_local.write("a.txt", "abc");
    SSyncData request = FullPaths({m_local / "a.txt"});
    EXPECT_EQ(m_client->StartSync(&request), HRL_ERR_NOT_CONNECTED);
    Connect();
    struct Case
    {
        int account;
        const char* target;
        int result;
    };
    static const Case kCases[] = {
        {99, "/mysite/site", HRL_ERR_UNKNOWN_ACCOUNT},
        {-1, "/othersite/site", HRL_ERR_NO_VALID_ACCOUNT},
    };
    for (const Case& c : kCases)
    {
        SSyncData refused = request;
        refused.accountId = c.account;
        refused.targetPath = wxString::FromUTF8(c.target);
        EXPECT_EQ(m_client->StartSync(&refused), c.result) << c.target;
        EXPECT_EQ(m_client->GetState(), HRL_READY);
    }
    EXPECT_TRUE(Requests(200000).empty());
}

// A page that cannot be queued is reported and the transaction closed with
// reason 3, instead of leaving its items waiting.
TEST_F(KorvoSyncTest, APageThatCannotBeQueuedClosesWithReason3)
{
    Connect();
    const std::string folder = MakeFolder("P", 20);
    ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"stall","seconds":2})"));
    SSyncData request = FullPaths({folder});
    ASSERT_GE(m_client->StartSync(&request), 0);
    // While the first page is answered, the manifest address goes.
    m_client->ActionMapClear();
    m_client->ActionMapAdd(400000, "sync/close.json");
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(Requests(200000).size(), 1u);
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
    ASSERT_FALSE(errors.empty()) << m_recorder.Dump();
    EXPECT_EQ(errors[0].text, std::string(Harrowline::GetErrorText(HRL_ERR_NO_ACTION_URL).utf8_str()));
    EXPECT_EQ(CloseReasons(), std::vector<int>{3});
}

// A close that cannot be queued is reported too: the normal close, then
// the error close tried in its place.
TEST_F(KorvoSyncTest, ACloseThatCannotBeQueuedIsReported)
{
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartStalledUpload(2));
    // While the upload stalls, the close address goes.
    m_client->ActionMapClear();
    m_client->ActionMapAdd(200000, "sync/manifest.json");
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::OUTPUT, HRL_RC_ERROR, seconds(20), 2))
        << m_recorder.Dump();
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine)) << m_recorder.Dump();
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR);
    ASSERT_EQ(errors.size(), 2u) << m_recorder.Dump();
    for (const auto& error : errors)
        EXPECT_EQ(error.text, std::string(Harrowline::GetErrorText(HRL_ERR_NO_ACTION_URL).utf8_str()));
    EXPECT_EQ(Puts().size(), 1u);
    EXPECT_TRUE(CloseReasons().empty());
}

}
}
