// Remote file operations of the hosting-service client against the rig's
// Korvo test server: the requests sent, the results handed on, what they do
// to the account's tree, and the refusals that send nothing.
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <json/value.h>

#include "FtpWorkerEngine.h"
#include "HRLMsgFactory.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

// The text ends with a newline, so the literals compared with it end in \n. jsoncpp keeps an
// object's members sorted by key, so expected texts must list them alphabetically.
std::string Compact(const Json::Value& value)
{
    return JsonHelper::WriteJsonToString(value);
}

// Three sites of one user; "frozen" is suspended.
Json::Value FilesConfig()
{
    // A site is addressed in two ways: by slug as the first part of a path ("/mysite/a"), and by
    // slug and id together in a request address ("mysite-7").
    return Parse(R"({"users":[{"email":"f@x.org","password":"pw","accounts":[7,8,9]}],)"
                 R"("accounts":[{"id":7,"slug":"mysite"},{"id":8,"slug":"other"},)"
                 R"({"id":9,"slug":"frozen","status":"suspended"}]})");
}

// Fixture that gives each test its own engine, recorder, client and seeded service. It does not
// connect by itself: a test calls Connect first, or later when it wants to see the client refuse
// work while not connected.
class KorvoFilesTest : public ::testing::Test
{
protected:
    KorvoFilesTest() : m_rig(gf::test::RigConfig::load())
    {
        m_engine.reset(new FtpWorkerEngine(1));
        m_recorder.Attach(m_client);
        m_client.SetFtpWorker(m_engine.get(), wxS("GF"));
        // gtest's ASSERT macros cannot be used in a constructor, so a failed seed below is
        // recorded by EXPECT_TRUE and the test body still runs.
        m_service.reset(new KorvoService(m_rig, FilesConfig()));
        // a/b/c.txt, a/d.txt, top.txt in mysite; x/y.txt in other.
        EXPECT_TRUE(m_service->Seed(7, Parse(R"([{"path":"a/b/c.txt","text":"abc"},)"
                                             R"({"path":"a/d.txt","text":"d"},)"
                                             R"({"path":"top.txt","text":"t"}])")));
        EXPECT_TRUE(m_service->Seed(8, Parse(R"([{"path":"x/y.txt","text":"y"}])")));
    }
    ~KorvoFilesTest() override
    {
        // The client must let go of the engine before the engine is destroyed. The remaining
        // members then go in reverse order of declaration: service, client, recorder.
        m_client.ClearFtpWorker();
        m_engine.reset();
    }

    // Logs in and waits for the outcome. A failed ASSERT here returns from Connect alone; the
    // calling test goes on, unconnected.
    void Connect()
    {
        ASSERT_GE(m_client.Connect(wxString::FromUTF8(m_service->Base()), wxS("f@x.org"),
                                   wxS("pw"), wxS("basic"), 1),
                  0);
        // A result of 0 or more from Connect means only that the login was started; success is the
        // CONNECT callback with code 0.
        ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::CONNECT, 0, seconds(20)))
            << m_recorder.Dump();
        // Forgets the callbacks of the login, so that a later check such as "no job status at all"
        // sees the test's own calls only.
        m_recorder.Clear();
    }

    // The job-status call (state 3) of a job, waited for; "" on timeout.
    std::string ResultOf(int job)
    {
        // The wait is not tied to HRL_READY: a job status with another code is found too, and then
        // fails the comparison below instead of running into the timeout.
        const auto call = m_recorder.WaitForJob(KorvoRecorder::JOB_STATUS, INT_MIN,
                                                static_cast<unsigned long>(job), seconds(20));
        if (!call)
        {
            // ASSERT macros need a void function, so the failure is added by hand and an empty
            // text returned; the caller's comparison then fails as well.
            ADD_FAILURE() << "no job status for job " << job << "\n" << m_recorder.Dump();
            return std::string();
        }
        EXPECT_EQ(call->code, HRL_READY);
        return call->text;
    }

    // The error output (code 4) of a job, waited for.
    std::string ErrorOf(int job)
    {
        // Unlike ResultOf, this waits for one code, so other outputs of the same job are passed
        // over.
        const auto call = m_recorder.WaitForJob(KorvoRecorder::OUTPUT, HRL_RC_ERROR,
                                                static_cast<unsigned long>(job), seconds(20));
        if (!call)
        {
            ADD_FAILURE() << "no error output for job " << job << "\n" << m_recorder.Dump();
            return std::string();
        }
        return call->text;
    }

    // The last service request logged.
    Json::Value LastRequest() const
    {
        // Call this after ResultOf or ErrorOf: before the job has ended, the last entry may still
        // be an earlier request. The size check matters because size() is unsigned and 0 - 1 would
        // wrap; an empty log gives a null value.
        const Json::Value log = m_service->Log();
        return log.size() > 0 ? log[log.size() - 1] : Json::Value();
    }

    // The address the service logs for an account's action. With instance 3, "mysite-7" and
    // "files/delete.json" it is "/t/3/api/korvo/acct/mysite-7/files/delete.json/", with the
    // closing slash.
    std::string AccountPath(const std::string& slugId, const std::string& action) const
    {
        return "/t/" + std::to_string(m_service->Instance()) + "/api/korvo/acct/" + slugId + "/"
               + action + "/";
    }

    gf::test::RigConfig m_rig;
    // The client goes before the engine and the recorder it calls: a
    // constructor that throws runs no destructor body.
    std::unique_ptr<FtpWorkerEngine> m_engine;
    KorvoRecorder m_recorder;
    Harrowline m_client;
    std::unique_ptr<KorvoService> m_service;
};

// The request members past the header, as the service saw them.
Json::Value OwnMembers(Json::Value message)
{
    // The message is taken by value, so removing the header members leaves the caller's logged
    // request whole.
    for (const char* header : {"message_id", "message_version", "application_id", "session_id"})
        message.removeMember(header);
    return message;
}

TEST_F(KorvoFilesTest, DeleteSendsTheResolvedPathAndReportsWhatItDid)
{
    Connect();
    // The account is given as -1, so it comes from the path: "mysite" selects account 7 and the
    // rest, "/a/b", is what gets sent.
    const int job = m_client.Delete(-1, wxS("/mysite/a/b"), true, 5);
    ASSERT_GE(job, 0);
    EXPECT_EQ(ResultOf(job), "{\"action\":\"delete\",\"korvo_account\":7,\"path\":\"/a/b\"}\n");
    const Json::Value request = LastRequest();
    EXPECT_EQ(request["path"].asString(), AccountPath("mysite-7", "files/delete.json"));
    EXPECT_EQ(request["message"]["message_id"].asInt(), 800000);
    EXPECT_EQ(Compact(OwnMembers(request["message"])),
              "{\"korvo_account\":7,\"path\":\"/a/b\",\"recursive\":1}\n");
    // In the tree a folder's key ends in a slash and has an empty value, while a file maps to a
    // hash. "a/b/" and "a/b/c.txt" are both gone; "a/" stays with d.txt.
    EXPECT_EQ(Compact(m_service->Tree(7)),
              "{\"a/\":\"\",\"a/d.txt\":\"8277e0910d750195b448797616e091ad\","
              "\"top.txt\":\"e358efa489f58062f10dd7316b65649e\"}\n");
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

// Each operation: what it sends, its result text and what it does remotely.
TEST_F(KorvoFilesTest, OperationsSendTheirMembersAndReportFromTheRequest)
{
    // The cases share one tree and must run in this order: the first makes n/m, the second moves
    // d.txt into it, and the third deletes c.txt.
    Connect();
    struct Case
    {
        const char* what;
        std::function<int()> run;
        const char* action;
        const char* members;
        const char* result;
        const char* treeEntry;  // present in mysite's tree afterwards
    };
    // The last case names account 7 outright yet gives the same full path, and its request still
    // carries "/a/b/c.txt" without the site. Finding "a/b/" afterwards shows that only the file
    // was deleted, not its folder.
    const Case cases[] = {
        {"make folder", [this]() { return m_client.MkDir(-1, wxS("/mysite/n/m"), true, "777", 3); },
         "files/mkdir.json", R"({"korvo_account":7,"mode":"777","path":"/n/m","recursive":1})",
         R"({"action":"mkdir","korvo_account":7,"mode":"777","path":"/n/m"})", "n/m/"},
        {"move", [this]() { return m_client.Move(-1, wxS("/mysite/a/d.txt"), wxS("/mysite/n/m/é.txt"), 3); },
         "files/move.json", R"({"korvo_account":7,"new_path":"/n/m/é.txt","path":"/a/d.txt"})",
         R"({"action":"move","korvo_account":7,"new_path":"/n/m/é.txt","path":"/a/d.txt"})",
         "n/m/é.txt"},
        {"delete without recursion", [this]() { return m_client.Delete(7, wxS("/mysite/a/b/c.txt"), false, 3); },
         "files/delete.json", R"({"korvo_account":7,"path":"/a/b/c.txt","recursive":0})",
         R"({"action":"delete","korvo_account":7,"path":"/a/b/c.txt"})", "a/b/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int job = c.run();
        ASSERT_GE(job, 0);
        // Compared as values: the writer escapes "é".
        EXPECT_EQ(Parse(ResultOf(job)), Parse(c.result));
        // ResultOf has waited for the job, so the last logged request is the one of this case.
        const Json::Value request = LastRequest();
        EXPECT_EQ(request["path"].asString(), AccountPath("mysite-7", c.action));
        EXPECT_EQ(OwnMembers(request["message"]), Parse(c.members));
        EXPECT_TRUE(m_service->Tree(7).isMember(c.treeEntry)) << Compact(m_service->Tree(7));
    }
    EXPECT_FALSE(m_service->Tree(7).isMember("a/b/c.txt"));
    EXPECT_FALSE(m_service->Tree(7).isMember("a/d.txt"));
}

TEST_F(KorvoFilesTest, MoveGoesToTheSourceAccountWithTheDestinationPathResolved)
{
    Connect();
    // The source's site alone chooses the account. The destination loses its site name, so
    // "/mysite/x/z.txt" is sent as "/x/z.txt" and the file turns up in the tree of account 8.
    const int job = m_client.Move(-1, wxS("/other/x/y.txt"), wxS("/mysite/x/z.txt"), 2);
    ASSERT_GE(job, 0);
    // Called for its wait and its own checks; the text is not needed here.
    ResultOf(job);
    const Json::Value request = LastRequest();
    EXPECT_EQ(request["path"].asString(), AccountPath("other-8", "files/move.json"));
    EXPECT_EQ(Compact(OwnMembers(request["message"])),
              "{\"korvo_account\":8,\"new_path\":\"/x/z.txt\",\"path\":\"/x/y.txt\"}\n");
    EXPECT_TRUE(m_service->Tree(8).isMember("x/z.txt")) << Compact(m_service->Tree(8));
}

TEST_F(KorvoFilesTest, ListingHandsOnTheReplyWithTheAccount)
{
    Connect();
    const int job = m_client.GetDirListing(-1, wxS("/mysite/a"), 4);
    ASSERT_GE(job, 0);
    const Json::Value result = Parse(ResultOf(job));
    EXPECT_EQ(result["korvo_account"], 7);
    // 600100 is the id of the reply; the request's id is 600000, the one the faults further down
    // are set on.
    EXPECT_EQ(result["message_id"], 600100);
    ASSERT_TRUE(result["files"].isArray());
    ASSERT_EQ(result["files"].size(), 2u) << Compact(result);
    EXPECT_EQ(result["files"][0]["name"], "b");
    EXPECT_EQ(result["files"][0]["type"], "dir");
    EXPECT_EQ(result["files"][1]["name"], "d.txt");
    // The seeded text "d" is one byte long.
    EXPECT_EQ(result["files"][1]["size"], 1);

    // The site's root is readable, as "/".
    const int root = m_client.GetDirListing(-1, wxS("/mysite"), 4);
    ASSERT_GE(root, 0);
    // The root holds the folder a and the file top.txt; entries further down are not counted.
    EXPECT_EQ(Parse(ResultOf(root))["files"].size(), 2u);
    EXPECT_EQ(LastRequest()["message"]["path"], "/");
}

// Refused before anything is sent.
TEST_F(KorvoFilesTest, RefusalsSendNothing)
{
    struct Case
    {
        const char* what;
        // The client is passed in rather than captured, so the tables can be built from lambdas
        // that hold nothing.
        std::function<int(Harrowline&)> run;
        int code;
    };
    const Case before[] = {
        {"list, not connected", [](Harrowline& c) { return c.GetDirListing(-1, wxS("/mysite/a"), 1); }, HRL_ERR_NOT_CONNECTED},
        {"delete, not connected", [](Harrowline& c) { return c.Delete(-1, wxS("/mysite/a"), true, 1); }, HRL_ERR_NOT_CONNECTED},
        {"move, not connected", [](Harrowline& c) { return c.Move(-1, wxS("/mysite/a"), wxS("/mysite/b"), 1); }, HRL_ERR_NOT_CONNECTED},
        {"mkdir, not connected", [](Harrowline& c) { return c.MkDir(-1, wxS("/mysite/a"), true, "777", 1); }, HRL_ERR_NOT_CONNECTED},
    };
    // These must run before Connect, the only state in which HRL_ERR_NOT_CONNECTED can be
    // expected.
    for (const Case& c : before)
        EXPECT_EQ(c.run(m_client), c.code) << c.what;
    Connect();
    // The login has already been logged, so the later comparison is against this count and not
    // against 0.
    const Json::Value::ArrayIndex sent = m_service->Log().size();
    // Changing an entry directly below a site is refused, although listing the site's root is
    // allowed. A suspended site gives two codes: HRL_ERR_SUSPENDED for a listing,
    // HRL_ERR_NO_VALID_ACCOUNT for a delete or mkdir.
    const Case cases[] = {
        {"delete at the site's top", [](Harrowline& c) { return c.Delete(-1, wxS("/mysite/index.html"), false, 1); }, HRL_ERR_NOT_ALLOWED},
        {"move at the site's top", [](Harrowline& c) { return c.Move(-1, wxS("/mysite/index.html"), wxS("/mysite/a/i.html"), 1); }, HRL_ERR_NOT_ALLOWED},
        {"mkdir at the site's top", [](Harrowline& c) { return c.MkDir(-1, wxS("/mysite/index.html"), false, "777", 1); }, HRL_ERR_NOT_ALLOWED},
        {"list of no site", [](Harrowline& c) { return c.GetDirListing(-1, wxS("/"), 1); }, HRL_ERR_NO_VALID_ACCOUNT},
        {"delete of no site", [](Harrowline& c) { return c.Delete(-1, wxS("/nosite/a/b"), false, 1); }, HRL_ERR_NO_VALID_ACCOUNT},
        {"list of a suspended site", [](Harrowline& c) { return c.GetDirListing(-1, wxS("/frozen/a/b"), 1); }, HRL_ERR_SUSPENDED},
        {"delete on a suspended site", [](Harrowline& c) { return c.Delete(-1, wxS("/frozen/a/b"), false, 1); }, HRL_ERR_NO_VALID_ACCOUNT},
        {"mkdir on a suspended site", [](Harrowline& c) { return c.MkDir(-1, wxS("/frozen/a/b"), false, "777", 1); }, HRL_ERR_NO_VALID_ACCOUNT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(m_client), c.code) << c.what;
    EXPECT_EQ(m_service->Log().size(), sent);
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

// Replies the handlers refuse: their text goes to the output as an error.
TEST_F(KorvoFilesTest, RefusedRepliesReportTheirError)
{
    Connect();
    // The fault is bound to the listing's request id, so the delete further down, with id 800000,
    // gets the service's real answer.
    ASSERT_TRUE(m_service->Fault(Parse(R"({"message_id":600000,"kind":"files_object"})")));
    const int listing = m_client.GetDirListing(-1, wxS("/mysite/a"), 1);
    ASSERT_GE(listing, 0);
    EXPECT_EQ(ErrorOf(listing), "Missing \"files\" field or the field isn't an array.");

    // The service's own refusal: a folder with content, not recursive.
    const int del = m_client.Delete(-1, wxS("/mysite/a/b"), false, 1);
    ASSERT_GE(del, 0);
    // Only a part of the text is compared, since the message may have more around the service's
    // code and words.
    EXPECT_NE(ErrorOf(del).find("2001 - folder '/a/b' is not empty"), std::string::npos);
    EXPECT_TRUE(m_service->Tree(7).isMember("a/b/c.txt"));

    // Last: the made-up reply names a session the service does not know.
    ASSERT_TRUE(m_service->Fault(Parse(R"({"message_id":600000,"kind":"raw",)"
                                       R"("body":"{\"response\":{\"message_id\":600100,)"
                                       R"(\"status\":\"success\",\"session_id\":\"s\"}}"})")));
    const int bare = m_client.GetDirListing(-1, wxS("/mysite/a"), 1);
    ASSERT_GE(bare, 0);
    EXPECT_EQ(ErrorOf(bare), "Missing \"files\" field.");
    // A refused reply produces the error output in place of a job status, not in addition to one.
    // All three jobs have been waited for by now.
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::JOB_STATUS).empty()) << m_recorder.Dump();
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

}
}
