// The hosting-service client against the rig's Korvo test server: a
// session from connect to ready, account creation, refusals, faults of the
// service, the no-activity watchdog and passthrough commands. Each test
// has an instance of the service of its own.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <json/value.h>

#include "EngineIdle.h"
#include "FtpWorkerEngine.h"
#include "HRLMsgFactory.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TestTime.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

// DefaultConfig spells this address out in its JSON, so the two have to change together. The
// password is inserted from its constant.
const char kUser[] = "u@x.org";
const char kPassword[] = "Pw-9s3cr3t";

// One user with two sites, the second with a blank in its slug.
Json::Value DefaultConfig()
{
    // The ids and slugs are relied on below: 5 belongs to "mysite" and 7 to "my site". The
    // "commands" entry makes the server answer message 900000 with 900100, which the passthrough
    // test expects.
    return Parse(std::string(R"({"users":[{"email":"u@x.org","password":")") + kPassword
                 + R"(","group_id":3,"accounts":[5,7]}],)"
                   R"("accounts":[{"id":5,"slug":"mysite"},{"id":7,"slug":"my site"}],)"
                   R"("commands":{"900000":{"reply_id":900100,"members":{"x":1}}}})");
}

// Prepares a client with its engine and recorder but no server instance: a test calls Start
// itself, since the configurations differ. Start has to come before Connect and Base, which use
// the instance.
class KorvoServersTest : public ::testing::Test
{
protected:
    KorvoServersTest() : m_rig(gf::test::RigConfig::load())
    {
        m_engine.reset(new FtpWorkerEngine(1));
        // Attached before anything is sent, so that the recorder sees the session from its first
        // callback.
        m_recorder.Attach(m_client);
        m_client.SetFtpWorker(m_engine.get(), wxS("GF"));
        HRLConfig config;
        config.jsonResult = true;
        config.serverId = 11;
        config.selfCleanUp = false;
        m_client.Config(config);
    }
    ~KorvoServersTest() override
    {
        // Feedback still on its way finds no engine; then the workers end.
        m_client.ClearFtpWorker();
        m_engine.reset();
    }

    void Start(const Json::Value& config = DefaultConfig(), bool selfSigned = false)
    {
        // A second Start replaces the instance, and with it the address, the log and the armed
        // faults.
        m_service.reset(new KorvoService(m_rig, config, selfSigned));
    }
    wxString Base() const { return wxString::FromUTF8(m_service->Base()); }
    int Connect(const char* user = kUser, const char* password = kPassword)
    {
        // Returns the number of the job, or an error code such as HRL_ERR_BUSY when the client
        // refuses. A number only means that the request was accepted; its outcome arrives later
        // through the callbacks.
        return m_client.Connect(Base(), wxString::FromUTF8(user), wxString::FromUTF8(password),
                                wxS("basic"), 5);
    }
    bool WaitFor(KorvoRecorder::Kind kind, int code, int limitSeconds = 20)
    {
        // Returns at once if such a call was recorded since the last Clear. Tests that repeat a
        // step therefore clear the recorder first.
        return m_recorder.WaitFor(kind, code, seconds(limitSeconds));
    }
    // Waits until the client has no request in flight left.
    void Settle()
    {
        // Checks that something did not happen, or happened exactly once, mean little before this
        // point, because a callback could still follow.
        EXPECT_TRUE(gf::test::waitEngineIdle(*m_engine)) << "requests still in flight\n"
                                                         << m_recorder.Dump();
    }

    gf::test::RigConfig m_rig;
    // The client goes before the engine and the recorder it calls: a
    // constructor that throws runs no destructor body.
    std::unique_ptr<FtpWorkerEngine> m_engine;
    KorvoRecorder m_recorder;
    Harrowline m_client;
    std::unique_ptr<KorvoService> m_service;
};

// Follows a session from start to ready: message 100 opens it, its reply leads the client to send
// 100000, and the answer to that fires the connect callback with code 0. The rest compares the two
// logged requests and the recorded callbacks with this course.
TEST_F(KorvoServersTest, ConnectOpensASessionWithTheAccounts)
{
    Start();
    const int job = Connect();
    ASSERT_GE(job, 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0)) << m_recorder.Dump();
    EXPECT_EQ(m_client.GetState(), HRL_READY);
    const auto ready = m_recorder.Of(KorvoRecorder::CONNECT, 0);
    // Exactly one: the reply to message 100 must not report a ready session by itself.
    ASSERT_EQ(ready.size(), 1u);
    const Json::Value accounts = Parse(ready[0].text);
    ASSERT_TRUE(accounts["korvo_accounts"].isArray()) << ready[0].text;
    EXPECT_EQ(accounts["korvo_accounts"].size(), 2u);
    EXPECT_EQ(ready[0].text.back(), '\n') << "compact JSON";

    const Json::Value log = m_service->Log();
    // Message 100 and then 100000. The ready callback follows the second answer, so both are in
    // the log by now.
    ASSERT_EQ(log.size(), 2u) << JsonHelper::WriteJsonToString(log);
    const Json::Value& connect = log[0];
    EXPECT_EQ(connect["method"].asString(), "POST");
    EXPECT_EQ(connect["raw_path"].asString(),
              "/t/" + std::to_string(m_service->Instance()) + "/api/korvo/index.json/");
    EXPECT_EQ(connect["user"].asString(), kUser);
    EXPECT_EQ(connect["auth"].asString(), "Basic");
    EXPECT_EQ(connect["agent"].asString(), "Quillfern-GF/1.0");
    // JsonCpp writes members in the order of their names, so the whole text can be compared. A
    // member added to the connect message has to be added here at its alphabetical place.
    EXPECT_EQ(JsonHelper::WriteJsonToString(connect["message"]),
              "{\"application_id\":\"GF\",\"application_version\":\"0.1\",\"client_version\":1,"
              "\"language\":\"\",\"message_id\":100,\"message_version\":1,\"platform\":\"\","
              "\"platform_version\":\"\"}\n");
    EXPECT_EQ(connect["body"].asString().find("%0A"), std::string::npos) << "no trailing line end";
    const Json::Value& info = log[1];
    EXPECT_EQ(info["message"]["message_id"].asInt(), 100000);
    // The second request must carry the session id that the ready callback reported to the caller.
    EXPECT_EQ(info["message"]["session_id"].asString(),
              Parse(JsonHelper::WriteJsonToString(accounts))["session_id"].asString());
    // The first message cannot name a session, as its reply is what opens one.
    EXPECT_FALSE(connect["message"].isMember("session_id"));

    // The connect reply reached the job-status callback, still connecting.
    const auto statuses = m_recorder.Of(KorvoRecorder::JOB_STATUS);
    // Only one: while connecting, the user information is reported through the connect callback.
    // Once the client is ready it comes through job status, as the end of this test shows.
    ASSERT_EQ(statuses.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(statuses[0].code, HRL_CONNECTING);
    EXPECT_EQ(statuses[0].job, static_cast<unsigned long>(job));
    EXPECT_TRUE(statuses[0].text.empty());

    // The account of a path and its site address.
    wxString path = wxS("/mysite/a");
    // "mysite" has id 5 in DefaultConfig. The path is passed as a variable because the call may
    // shorten it; the passthrough test checks the rest that remains.
    EXPECT_EQ(m_client.GetSlugIdFromPath(-1, path), 5);
    ASSERT_NE(m_client.GetAccountData(-1), nullptr);
    const gf::test::RigServer& korvo = m_rig.server("korvo");
    EXPECT_EQ(m_client.GetAccountData(-1)->site_url,
              "https://" + korvo.host + ":" + std::to_string(korvo.port) + "/t/"
                  + std::to_string(m_service->Instance()) + "/sites/mysite/");

    // Same credentials while ready: refused, but a new user information works.
    EXPECT_EQ(Connect(), HRL_ERR_BUSY);
    m_recorder.Clear();
    ASSERT_GE(m_client.GetAccountInfo(8), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::JOB_STATUS, HRL_READY)) << m_recorder.Dump();
}

TEST_F(KorvoServersTest, AClientWithoutAnEngineMakesItsOwn)
{
    Start();
    // Declared outside the block so that it outlives the client, which may still call back while
    // it is being destroyed.
    KorvoRecorder recorder;
    {
        Harrowline own;
        recorder.Attach(own);
        own.SetFtpWorker(nullptr, wxS("GF"));
        ASSERT_GE(own.Connect(Base(), wxString::FromUTF8(kUser), wxString::FromUTF8(kPassword),
                              wxS("basic"), 2),
                  0);
        ASSERT_NE(own.GetFtpWorker(), nullptr);
        ASSERT_TRUE(recorder.WaitFor(KorvoRecorder::CONNECT, 0, seconds(20))) << recorder.Dump();
        // Lent engines only are forgotten.
        own.ClearFtpWorker();
        EXPECT_NE(own.GetFtpWorker(), nullptr);
        // A request in flight when the client ends.
        ASSERT_GE(own.GetAccountInfo(3), 0);
    }
    const Json::Value log = m_service->Log();
    // At least two, because the third request may or may not have reached the server before the
    // client ended.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1]["agent"].asString(), "Quillfern-GF/1.0");
}

// The first session costs two requests and the second only one, so the log tells whether message
// 100 was skipped: three entries, the last with id 100000.
TEST_F(KorvoServersTest, AKnownUrlMapSkipsTheConnectRequest)
{
    Json::Value config = DefaultConfig();
    config["urls"] = Parse(R"([{"id":"help","path":"/help/"},{"id":"faq","path":"/faq/"}])");
    Start(config);
    ASSERT_GE(Connect(), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0)) << m_recorder.Dump();
    std::string urls;
    ASSERT_TRUE(m_client.UrlMapGet(urls));
    // Each entry is a path and its id, both followed by a tab. The order is not that of the
    // configuration, which lists help first.
    EXPECT_EQ(urls, "/faq/\tfaq\t/help/\thelp\t");
    // Other credentials (the blank makes them differ from the stored,
    // trimmed ones) end the session; the next goes straight to the user
    // information.
    m_recorder.Clear();
    const std::string padded = std::string(" ") + kUser;
    ASSERT_GE(Connect(padded.c_str()), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0)) << m_recorder.Dump();
    const Json::Value log = m_service->Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2]["message"]["message_id"].asInt(), 100000);
    // The blank served only to make the credentials differ; the server must see the trimmed name.
    EXPECT_EQ(log[2]["user"].asString(), kUser);
}

// Connects in the way that makes the client create an account, so the log holds 100, 500000 and
// 100000. The server's reply then carries a password that must not show up in the traces.
TEST_F(KorvoServersTest, RequestsAndRepliesAreTracedWithoutThePassword)
{
    Json::Value config = DefaultConfig();
    Start(config);
    ASSERT_GE(m_client.Connect(Base(), wxS(""), wxS(""), wxS("basic"), 5), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0)) << m_recorder.Dump();
    // The password is not known beforehand, so it is read back from the client to have something
    // to search the traces for.
    const std::string created = m_client.GetPassword().utf8_str().data();
    ASSERT_FALSE(created.empty());
    // rfind with position 0 looks at the start only, so a result of 0 means that the text begins
    // with "newuser". The same form is used for other prefixes below.
    EXPECT_EQ(std::string(m_client.GetUserid().utf8_str().data()).rfind("newuser", 0), 0u);
    EXPECT_EQ(m_client.GetState(), HRL_READY);
    // The created account's credentials reached the job-status callback in
    // state 1, and the user information used them.
    const auto statuses = m_recorder.Of(KorvoRecorder::JOB_STATUS, HRL_CONNECTING);
    // One from the connect reply and one from the account creation, in this order.
    ASSERT_EQ(statuses.size(), 2u) << m_recorder.Dump();
    EXPECT_EQ(statuses[1].text.rfind("user_account\t", 0), 0u);
    const Json::Value log = m_service->Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1]["message"]["message_id"].asInt(), 500000);
    EXPECT_EQ(log[2]["user"].asString(), std::string(m_client.GetUserid().utf8_str().data()));
    // The server accepted the created credentials; the matching name alone would not show that the
    // password was right.
    EXPECT_EQ(log[2]["status"].asInt(), 200);

    // Finding no password proves nothing if nothing was traced. The flags make sure that a masked
    // request and a masked reply were both among the calls searched.
    bool sawRequest = false;
    bool sawReply = false;
    for (const auto& call : m_recorder.Of(KorvoRecorder::OUTPUT))
    {
        EXPECT_EQ(call.text.find(created), std::string::npos) << call.text;
        if (call.code == HRL_RC_REQUEST_TRACE && call.text.find("***:***@") != std::string::npos)
            sawRequest = true;
        // The reply that carried the new password is traced, masked.
        if (call.code == HRL_RC_REPLY_TRACE && call.text.find("\"password\":\"***\"") != std::string::npos)
            sawReply = true;
    }
    EXPECT_TRUE(sawRequest) << m_recorder.Dump();
    EXPECT_TRUE(sawReply) << m_recorder.Dump();
}

// The refusal is reported through the connect callback with code 4 and a text beginning with the
// HTTP status. Connect itself still returns a job, since the password is judged by the server.
TEST_F(KorvoServersTest, WrongPasswordReachesTheConnectCallback)
{
    Start();
    ASSERT_GE(Connect(kUser, "wrong"), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 4)) << m_recorder.Dump();
    const auto errors = m_recorder.Of(KorvoRecorder::CONNECT, 4);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.rfind("401 - ", 0), 0u) << errors[0].text;
    EXPECT_EQ(errors[0].text.back(), '\n');
    EXPECT_NE(errors[0].job, 0u);
    // A refused login does not put the client back into its state before the connect; it stays at
    // connecting.
    EXPECT_EQ(m_client.GetState(), HRL_CONNECTING);
}

TEST_F(KorvoServersTest, AMissingActionIsReportedToTheRepliesTask)
{
    Json::Value config = DefaultConfig();
    // Has addresses for 100 and 500000 but none for 100000, so the connect succeeds and the client
    // fails at its own next step, before sending anything.
    config["actions"] = Parse(R"([{"id":100,"url":"index.json"},{"id":500000,"url":"account/create.json"}])");
    Start(config);
    ASSERT_GE(Connect(), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::OUTPUT, 4)) << m_recorder.Dump();
    // Two callbacks report this error and only one was waited for, so the counts below need an
    // idle engine.
    Settle();
    const auto refused = m_recorder.Of(KorvoRecorder::CONNECT, 5);
    ASSERT_EQ(refused.size(), 1u) << m_recorder.Dump();
    // No request was made for this message, so there is no job to name. The output callback
    // carries the job of the reply that was being handled instead.
    EXPECT_EQ(refused[0].job, 0u);
    EXPECT_EQ(refused[0].text, "No url for message id 100000 in action-map.");
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, 4);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, std::string(Harrowline::GetErrorText(HRL_ERR_NO_ACTION_URL).utf8_str().data()));
    // The job of the connect reply, which its task can find.
    const auto traces = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_REPLY_TRACE);
    // One reply only, as the second request was not sent.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(errors[0].job, traces[0].job);
}

// Runs one table of broken answers to message 100000 and checks which callback reports each, with
// what code and text. Each case gets a client and a server instance of its own, while the engine
// and the recorder are shared, so a case has to be over before the next one begins.
TEST_F(KorvoServersTest, ServiceFaultsAreReportedByKind)
{
    // Marks the case in which no error is expected; its kind and text are then not looked at.
    const int kNothing = -1;
    struct Case
    {
        const char* label;
        const char* fault;
        KorvoRecorder::Kind kind;
        int code;
        // A part of the expected text, searched for in the last matching call.
        const char* text;
    };
    // Similar answers can take different ways. A page with a doctype ends in the finished
    // callback, one without it in output. Two plain errors are joined by a line end and go to
    // output, while the same form with a server message goes to connect and ends with a line end.
    // The code 1e300 does not fit an integer and is shown as 0.
    const Case cases[] = {
        {"empty", R"({"kind":"empty"})", KorvoRecorder::OUTPUT, 4, "Message could not be parsed because it is empty."},
        {"doctype", R"({"kind":"html","status":503})", KorvoRecorder::FINISHED, 5, "Server could not continue dialog, it sends: \n<!DOCTYPE"},
        {"html", R"({"kind":"html","doctype":false})", KorvoRecorder::OUTPUT, 5, "<html>"},
        {"leading space", R"({"kind":"leading_space"})", KorvoRecorder::OUTPUT, 4, "Message could not be parsed: "},
        {"array", R"({"kind":"array"})", KorvoRecorder::OUTPUT, 4, "Message could not be parsed: "},
        {"foo", R"({"kind":"foo"})", KorvoRecorder::OUTPUT, 4, "Message did not contain \"response\" object or could not be parsed.\n {\"foo\":1}"},
        {"unknown id", R"({"kind":"unknown_id"})", KorvoRecorder::OUTPUT, 3, "Received a message from the server with id 999999, the client has not defined a handler for this message in state 1."},
        {"no status", R"({"kind":"no_status"})", KorvoRecorder::OUTPUT, 4, "The message does not contain all expected common fields."},
        {"no session", R"({"kind":"no_session"})", KorvoRecorder::OUTPUT, 4, "The message does not contain all expected common fields."},
        {"two errors", R"({"kind":"errors","count":2,"codes":[12,13],"code_type":"digits"})", KorvoRecorder::OUTPUT, 4, "12 - Test error 1 of 2\n13 - Test error 2 of 2"},
        {"float code", R"({"kind":"errors","count":1,"codes":[1e300],"code_type":"float"})", KorvoRecorder::OUTPUT, 4, "0 - Test error 1 of 1"},
        {"server message", R"({"kind":"errors","count":2,"codes":[21,22],"server_message":true,"status":500})", KorvoRecorder::CONNECT, 4, "21 - Test error 1 of 2\n22 - Test error 2 of 2\n"},
        {"no message id", R"({"kind":"no_message_id"})", KorvoRecorder::OUTPUT, kNothing, ""},
    };
    for (const Case& c : cases)
    {
        // Adds the label to failure messages, which otherwise would not tell the cases apart.
        SCOPED_TRACE(c.label);
        m_recorder.Clear();
        // A failed case leaves its client without a session, so the next one starts with a new
        // client. The fixture's own client stays unconnected and adds no calls to the recorder.
        Harrowline client;
        m_recorder.Attach(client);
        client.SetFtpWorker(m_engine.get(), wxS("GF"));
        Start();
        Json::Value fault = Parse(c.fault);
        // Aimed at the user information in every case, so that the connect reply before it is
        // intact.
        fault["message_id"] = 100000;
        ASSERT_TRUE(m_service->Fault(fault));
        ASSERT_GE(client.Connect(Base(), wxString::FromUTF8(kUser), wxString::FromUTF8(kPassword),
                                 wxS("basic"), 5),
                  0);
        // The fault answers the user information, after the connect reply.
        EXPECT_TRUE(gf::test::waitUntil([this] { return m_service->Log().size() >= 2; }, seconds(10)))
            << JsonHelper::WriteJsonToString(m_service->Log());
        // The log shows that the request arrived, not that the client has dealt with the answer.
        // The log is used at all because the case without an error has no callback to wait for.
        Settle();
        if (c.code == kNothing)
        {
            // A reply without an id but with a success status is accepted
            // silently: no error, no session.
            EXPECT_TRUE(m_recorder.Of(KorvoRecorder::CONNECT).empty()) << m_recorder.Dump();
            EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, 4).empty()) << m_recorder.Dump();
        }
        else
        {
            const auto calls = m_recorder.Of(c.kind, c.code);
            ASSERT_FALSE(calls.empty()) << m_recorder.Dump();
            EXPECT_NE(calls.back().text.find(c.text), std::string::npos) << calls.back().text;
            // Whatever the error, it must not be followed by a ready session.
            EXPECT_TRUE(m_recorder.Of(KorvoRecorder::CONNECT, 0).empty());
        }
        // This client ends with the loop body while the engine goes on, so the engine is taken
        // back and left to finish first.
        client.ClearFtpWorker();
        Settle();
    }
}

TEST_F(KorvoServersTest, RotatingSessionsAreFollowed)
{
    Json::Value config = DefaultConfig();
    config["rotation"] = true;
    Start(config);
    ASSERT_GE(Connect(), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0)) << m_recorder.Dump();
    // Two rounds: the first request follows the reply that completed the connect, the second
    // follows a reply received while ready.
    for (int round = 0; round < 2; ++round)
    {
        // Otherwise the second round would find the ready status of the first and not wait for its
        // own.
        m_recorder.Clear();
        ASSERT_GE(m_client.GetAccountInfo(round), 0);
        ASSERT_TRUE(WaitFor(KorvoRecorder::JOB_STATUS, HRL_READY)) << m_recorder.Dump();
        EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, 4).empty()) << m_recorder.Dump();
    }
}

TEST_F(KorvoServersTest, PassthroughReachesTheAccountAddressIntact)
{
    Start();
    ASSERT_GE(Connect(), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0)) << m_recorder.Dump();
    wxString path = wxS("/my site/a b");
    ASSERT_EQ(m_client.GetSlugIdFromPath(-1, path), 7);
    // The call has removed the slug from the path and left the part inside the site, with its
    // blank.
    EXPECT_EQ(path, wxS("/a b"));
    std::string text;
    // The two bytes are one UTF-8 character. The server must log the same two bytes, which shows
    // that they were neither dropped nor encoded twice on the way.
    ASSERT_TRUE(m_client.GetMsgFactory()->MakeCommandMsg(7, 900000, "{\"y\":\"\xC3\xA9\"}", text));
    m_recorder.Clear();
    const long job = m_client.PassthroughCommand(0, text, 4);
    ASSERT_GE(job, 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::OUTPUT, HRL_RC_PASSTHROUGH)) << m_recorder.Dump();
    const auto replies = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_PASSTHROUGH);
    // The reply is tied to the command by the number that PassthroughCommand returned.
    EXPECT_EQ(replies[0].job, static_cast<unsigned long>(job));
    const Json::Value reply = Parse(replies[0].text);
    EXPECT_EQ(reply["response"]["message_id"].asInt(), 900100) << replies[0].text;
    const Json::Value log = m_service->Log();
    // The last entry is the command, as nothing was sent after it.
    const Json::Value& sent = log[log.size() - 1];
    // The account's part of the address is its slug, a hyphen and its id: "my site" and 7 give "my
    // site-7".
    EXPECT_EQ(sent["path"].asString(),
              "/t/" + std::to_string(m_service->Instance()) + "/api/korvo/acct/my site-7/");
    EXPECT_EQ(sent["message"]["y"].asString(), "\xC3\xA9");
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

TEST_F(KorvoServersTest, SelfSignedServiceIsRefused)
{
    Start(DefaultConfig(), true);
    // The connect is accepted as a job first; the certificate is examined later, so the refusal
    // arrives through the output callback.
    ASSERT_GE(Connect(), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::OUTPUT, 4)) << m_recorder.Dump();
    const auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, 4);
    EXPECT_EQ(errors[0].text, std::string(FtpWorkerEngine::ErrorMessage(60).utf8_str().data()));
    // An empty log shows that the client broke off before sending its request. The log is still
    // readable because the service object talks to the other port.
    EXPECT_EQ(m_service->Log().size(), 0u);
}

// The server holds back the answer to 100000 for 40 seconds, and the client must give up by itself
// after the 15 seconds named in its message. The test then checks that the next request does not
// have to wait for the stalled one.
TEST_F(KorvoServersTest, StalledRequestTimesOutOnceAndTheNextIsServed)
{
    Start();
    ASSERT_TRUE(m_service->Fault(Parse(R"({"message_id":100000,"kind":"stall","seconds":40})")));
    // Taken before the connect, so the time measured includes the first request, which is answered
    // normally.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GE(Connect(), 0);
    ASSERT_TRUE(WaitFor(KorvoRecorder::FINISHED, HRL_RC_TIMEOUT, 30)) << m_recorder.Dump();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Below 14 seconds something other than the watchdog would have ended the request; above 20
    // the watchdog would have come too late.
    EXPECT_GE(elapsed, seconds(14));
    EXPECT_LE(elapsed, seconds(20));
    const auto timeouts = m_recorder.Of(KorvoRecorder::FINISHED, HRL_RC_TIMEOUT);
    EXPECT_EQ(timeouts[0].text, "Communication timeout, no network activity seen for 15 seconds.");
    EXPECT_TRUE(m_client.GetConnectionFailure());

    // The worker is free again: the next request is served at once.
    ASSERT_GE(m_client.GetAccountInfo(6), 0);
    // The user information is reported through the connect callback because the timeout left the
    // session unfinished; this answer is what completes it.
    ASSERT_TRUE(WaitFor(KorvoRecorder::CONNECT, 0, 10)) << m_recorder.Dump();
    // Well before the stall ends at 40 seconds, so the answer cannot be the one held back.
    EXPECT_LE(std::chrono::steady_clock::now() - start, seconds(25));
    // Still one after the second request: the timeout must not be reported again.
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::FINISHED, HRL_RC_TIMEOUT).size(), 1u);
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

}
}
