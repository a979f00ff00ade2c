// The hosting-service client without a server: permission rule, request
// addresses, the request envelope, reply checks, account resolution and the
// dispatch of finished jobs (driven straight through OnReady).
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "CPostParametersList.h"
#include "FtpTextBytes.h"
#include "FtpWorkerEngine.h"
#include "HRLJsonMsg.h"
#include "HRLJsonParser.h"
#include "HRLMsgFactory.h"
#include "HRLRespHandler.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"
#include "KorvoRecorder.h"
#include "ftpWorkerMsg.h"

namespace korvotest
{
namespace
{

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str().data());
}

TEST(KorvoPermissions, FollowTheCountOfSlashes)
{
    struct Case
    {
        const char* path;
        bool read;
        bool modify;
        bool upload;
    };
    const Case cases[] = {
        {"", false, false, false},
        {"site", false, false, false},
        {"/", true, false, false},
        {"/ab", true, false, true},
        {"/a", true, false, false},
        {"/ab/", true, true, true},
        {"/site/", true, true, true},
        {"/site/a", true, true, true},
        {"/site/a/b", true, true, true},
    };
    Harrowline client;
    client.SetFtpWorker(nullptr, wxS("GF"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const wxString path = wxString::FromUTF8(c.path);
        EXPECT_EQ(client.OperationIsAllowed(HRL_PERM_READ, 5, path), c.read);
        EXPECT_EQ(client.OperationIsAllowed(HRL_PERM_MODIFY, 5, path), c.modify);
        EXPECT_EQ(client.OperationIsAllowed(HRL_PERM_UPLOAD, 5, path), c.upload);
    }
    Harrowline privileged;
    privileged.SetFtpWorker(nullptr, wxS("KAVET"));
    EXPECT_TRUE(privileged.OperationIsAllowed(HRL_PERM_MODIFY, 5, wxS("")));
}

TEST(KorvoStates, ConnectingRefusesStatesAboveConnected)
{
    Harrowline client;
    client.SetState(HRL_CONNECTING);
    client.SetState(HRL_READY);
    EXPECT_EQ(client.GetState(), HRL_CONNECTING);
    client.SetState(HRL_CONNECTED);
    EXPECT_EQ(client.GetState(), HRL_CONNECTED);
    const bool connected[] = {false, false, true, true, true, true, false, true};
    for (int state = 0; state <= 7; ++state)
    {
        client.SetState(static_cast<HRL_CLIENT_STATE>(state));
        EXPECT_EQ(client.IsConnected(), connected[state]) << "state " << state;
    }
}

// A client with callbacks, a user and a lent engine that never runs a job.
class KorvoClientTest : public ::testing::Test
{
protected:
    KorvoClientTest() : m_engine(1)
    {
        m_recorder.Attach(m_client);
        m_client.SetFtpWorker(&m_engine, wxS("GF"));
    }
    ~KorvoClientTest() override { m_client.ClearFtpWorker(); }

    // An account whose API address becomes the request address.
    void AddAccount(int id, const std::string& slug, const std::string& apiUrl,
                    const std::string& status = "active")
    {
        m_client.SlugsMapAdd(id, slug, "p", "st", "https://127.0.0.1/site/" + slug, "sh", "sto",
                             "f", "al", apiUrl, status);
    }

    // A finished request job in the engine, not queued, as the worker
    // would leave it.
    unsigned long FinishedJob(const std::string& reply, StateType state = ST_DONE, int options = 0)
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(m_engine.GetNewJobNumber(), nullptr,
                                             static_cast<FtpOptionFlags>(options));
        job->m_jobType = JT_POST;
        job->m_protocol = PR_HTTP;
        job->m_resultText = wxString::FromUTF8(reply);
        job->storeState(state);
        m_engine.AddJob(job, true, true);
        return static_cast<unsigned long>(job->m_jobNumber);
    }

    FtpWorkerEngine m_engine;
    Harrowline m_client;
    KorvoRecorder m_recorder;
};

TEST_F(KorvoClientTest, BuildUrlInsertsEncodedCredentialsAndKeepsTheRest)
{
    struct Case
    {
        const char* user;
        const char* password;
        const char* url;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"u@x.org", "pw", "https://127.0.0.1:8447/api/korvo/", "",
         "https://u%40x.org:pw@127.0.0.1:8447/api/korvo/"},
        {"u", "", "https://127.0.0.1/api/", "", "https://u@127.0.0.1/api/"},
        {"", "", "https://127.0.0.1/api/", "", "https://127.0.0.1/api/"},
        {"u", "p:/?#%!@", "https://127.0.0.1/a", "", "https://u:p%3A%2F%3F%23%25%21%40@127.0.0.1/a"},
        // The path stays plain: the engine encodes it once.
        {"u", "p", "https://127.0.0.1/my site/\xC3\xA9/", "", "https://u:p@127.0.0.1/my site/\xC3\xA9/"},
        {"u", "p", "https://127.0.0.1/a?x=1", "", "https://u:p@127.0.0.1/a?x=1"},
        {"u", "p", "https://127.0.0.1/api", "index.json", "https://u:p@127.0.0.1/api/index.json"},
        {"u", "p", "https://127.0.0.1/api/", "index.json", "https://u:p@127.0.0.1/api/index.json"},
        {"u", "p", "127.0.0.1/api/", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        m_client.SetUser(wxString::FromUTF8(c.user), wxString::FromUTF8(c.password));
        for (const bool encode : {false, true})
            EXPECT_EQ(Utf8(m_client.BuildUrl(wxString::FromUTF8(c.url), wxString::FromUTF8(c.path),
                                             encode)),
                      c.expected);
    }
}

TEST_F(KorvoClientTest, AccountAddressesAreDecodedOnceAndAQueryMakesThemUnusable)
{
    struct Case
    {
        const char* apiUrl;
        const char* expected;
    };
    const Case cases[] = {
        {"https://127.0.0.1:8447/t/1/acct/site-7/", "https://u:p@127.0.0.1:8447/t/1/acct/site-7/"},
        {"https://127.0.0.1/acct/my%20site-7/", "https://u:p@127.0.0.1/acct/my site-7/"},
        {"https://127.0.0.1/acct/%C3%A9-7/", "https://u:p@127.0.0.1/acct/\xC3\xA9-7/"},
        {"https://127.0.0.1/acct/%2541-7/", "https://u:p@127.0.0.1/acct/%41-7/"},
        {"https://127.0.0.1/acct/a%3Fb-7/", ""},
        {"https://127.0.0.1/acct/a?b=1", ""},
        {"https://127.0.0.1/acct/a%0Ab/", ""},
        {"", ""},
    };
    m_client.SetUser(wxS("u"), wxS("p"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.apiUrl);
        AddAccount(7, "site", c.apiUrl);
        wxString path = wxS("/site/a");
        EXPECT_EQ(m_client.GetSlugIdFromPath(-1, path), 7);
        EXPECT_EQ(Utf8(m_client.GetRequestAddress()), c.expected);
    }
}

TEST_F(KorvoClientTest, SlugsResolvePathsAndAccounts)
{
    AddAccount(5, "mysite", "https://127.0.0.1/acct/mysite-5/");
    AddAccount(7, "othersite", "https://127.0.0.1/acct/othersite-7/");
    AddAccount(9, "frozen", "https://127.0.0.1/acct/frozen-9/", "suspended");
    struct Case
    {
        int accountId;
        const char* path;
        int result;
        const char* pathAfter;
    };
    const Case cases[] = {
        {-1, "/mysite/a/b", 5, "/a/b"},
        {-1, "/mysite", 5, "/"},
        {-1, "/mysite/", 5, "/"},
        {-1, "/mysites/a", -11, "/mysites/a"},
        {5, "/othersite/a", 5, "/a"},
        {-1, "/frozen/x", -15, "/x"},
        {-1, "mysite", -11, "mysite"},
        {42, "/nosuch/a", -11, "/nosuch/a"},
        {42, "/mysite/a", -11, "/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        wxString path = wxString::FromUTF8(c.path);
        EXPECT_EQ(m_client.GetSlugIdFromPath(c.accountId, path), c.result);
        EXPECT_EQ(Utf8(path), c.pathAfter);
    }
    // Unknown ids, explicit or not found by slug, leave no record behind,
    // and a second look at them is refused again.
    EXPECT_EQ(m_client.GetAccountData(42), nullptr);
    EXPECT_EQ(m_client.GetAccountData(-11), nullptr);
    wxString again = wxS("/nosuch/a");
    EXPECT_EQ(m_client.GetSlugIdFromPath(42, again), -11);
    EXPECT_EQ(m_client.GetSlugIdFromPath(-11, again), -11);
    // The suspended site is named in the refusal's text.
    EXPECT_EQ(Utf8(m_client.DescribeError(HRL_ERR_SUSPENDED)),
              "The Korvo site \"frozen\" is suspended: nothing can be published to it.");
    EXPECT_EQ(Utf8(m_client.DescribeError(HRL_ERR_NOT_ALLOWED)),
              Utf8(Harrowline::GetErrorText(HRL_ERR_NOT_ALLOWED)));
}

TEST_F(KorvoClientTest, RefusedSendsReportTheirReasonAndQueueNothing)
{
    EXPECT_EQ(m_client.SendMsgBuffer("{}", 100, HRL_CONNECTING, 0, wxString(), CF_NONE, OF_NONE),
              HRL_ERR_EMPTY_URL);
    AddAccount(7, "site", "https://127.0.0.1:1/acct/site-7/");
    wxString path = wxS("/site");
    ASSERT_EQ(m_client.GetSlugIdFromPath(-1, path), 7);
    EXPECT_EQ(m_client.SendMsgBuffer("", 100, HRL_CONNECTING, 0, wxString(), CF_NONE, OF_NONE),
              HRL_ERR_EMPTY_MESSAGE);
    EXPECT_EQ(m_client.SendMsgBuffer("{}", 123, HRL_CONNECTING, 0, wxString(), CF_NONE, OF_NONE),
              HRL_ERR_NO_ACTION_URL);
    const auto connects = m_recorder.Of(KorvoRecorder::CONNECT);
    ASSERT_EQ(connects.size(), 3u) << m_recorder.Dump();
    EXPECT_EQ(connects[0].code, -10);
    EXPECT_EQ(connects[0].text, "Not Connected, invalid URL.");
    EXPECT_EQ(connects[1].code, 5);
    EXPECT_EQ(connects[1].text, "No message buffer.");
    EXPECT_EQ(connects[2].code, 5);
    EXPECT_EQ(connects[2].text, "No url for message id 123 in action-map.");
    for (const auto& call : connects)
        EXPECT_EQ(call.job, 0u);
    EXPECT_EQ(m_client.GetState(), HRL_DISCONNECTED);
    EXPECT_EQ(m_engine.GetJobQueueCount(false), 0);

    Harrowline bare;
    bare.SlugsMapAdd(7, "site", "", "", "", "", "", "", "", "https://127.0.0.1:1/a/", "");
    wxString again = wxS("/site");
    bare.GetSlugIdFromPath(-1, again);
    EXPECT_EQ(bare.SendMsgBuffer("{}", 0, HRL_CONNECTING, 0, wxString(), CF_NONE, OF_NONE),
              HRL_ERR_NOT_CONNECTED);
}

TEST_F(KorvoClientTest, ConnectChecksCallbacksAndStateButSetsUpFirst)
{
    Harrowline silent;
    EXPECT_EQ(silent.Connect(wxS("https://127.0.0.1:1/api/korvo/"), wxS("u"), wxS("p"),
                             wxS("basic"), 0),
              HRL_ERR_NO_CALLBACKS);
    EXPECT_EQ(silent.GetMsgFactory(), nullptr);

    m_client.SetState(HRL_READY);
    EXPECT_EQ(m_client.Connect(wxS("https://127.0.0.1:1/api/"), wxS(""), wxS(""), wxS("digest"), 0),
              HRL_ERR_BUSY);
    EXPECT_EQ(Utf8(m_client.GetCurlSwitches()), "--head --digest");
    ASSERT_NE(m_client.GetMsgFactory(), nullptr);
    EXPECT_EQ(m_engine.GetUserAgent(), "Quillfern-GF/1.0");
    // Other credentials end the session first.
    EXPECT_EQ(m_client.Connect(wxS(""), wxS(" u@x.org "), wxS("pw"), wxS("other"), 0),
              HRL_ERR_EMPTY_URL);
    EXPECT_EQ(m_client.GetState(), HRL_DISCONNECTED);
    EXPECT_EQ(Utf8(m_client.GetUserid()), "u@x.org");
    EXPECT_EQ(Utf8(m_client.GetCurlSwitches()), "--head");
}

// An engine that notes each job as its worker takes it up (the request
// then fails at once: nothing listens on port 1).
class JobNotingEngine : public FtpWorkerEngine
{
public:
    struct Noted
    {
        int type = -1;
        int protocol = -1;
        int confirm = -1;
        int options = 0;
        int serverId = 0;
        long subId = 0;
        std::string url;
        std::string switches;
        std::string localPath;
        std::string message;
    };

    JobNotingEngine() : FtpWorkerEngine(1) {}

    bool NeedsConfirmation(ftpWorkerMsg* job) override
    {
        Noted noted;
        noted.type = job->m_jobType;
        noted.protocol = job->m_protocol;
        noted.confirm = job->getConfirm();
        noted.options = job->getOptions();
        noted.serverId = job->m_serverId;
        noted.subId = job->m_clientSubId;
        noted.url = Utf8(job->getRemoteUrl());
        noted.switches = Utf8(job->m_commandSwitches);
        noted.localPath = Utf8(job->m_localPath);
        if (job->m_postFields != nullptr)
        {
            for (const auto& field : job->m_postFields->GetParamList())
                noted.message += Utf8(field.first) + "=" + field.second.GetParameterBytes();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_noted[job->m_jobNumber] = noted;
        m_changed.notify_all();
        return false;
    }

    bool Wait(size_t job, Noted* out)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(20),
                                [&]() { return m_noted.count(job) != 0; }))
            return false;
        *out = m_noted[job];
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<size_t, Noted> m_noted;
};

TEST(KorvoRequestJobs, CarryWhatTheClientWasGiven)
{
    struct Case
    {
        const char* label;
        bool selfCleanUp;
        int requestId;
        const char* localPath;
        ConfirmType confirm;
        int options;
        int expectedConfirm;
        int expectedOptions;
    };
    const Case cases[] = {
        {"get file, kept for the caller", false, 700000, "", CF_NONE, 0, CF_NO_CHECK, OF_KEEP_JOB},
        {"get file into a file", false, 700000, "/nonexistent/f", CF_NONE, OF_PASSIVE, CF_NONE,
         OF_KEEP_JOB | OF_PASSIVE},
        {"get file, client cleans up", true, 700000, "", CF_NONE, 0, CF_NO_CHECK, 0},
        {"listing", false, 600000, "", CF_NONE, 0, CF_NO_CHECK, 0},
        {"caller's own confirm kept", false, 600000, "/nonexistent/f", CF_NO_CHECK, 0, CF_NO_CHECK, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        JobNotingEngine engine;
        KorvoRecorder recorder;
        {
            Harrowline client;
            recorder.Attach(client);
            client.SetFtpWorker(&engine, wxS("GF"));
            HRLConfig config;
            config.selfCleanUp = c.selfCleanUp;
            config.serverId = 11;
            client.Config(config);
            client.Connect(wxString(), wxS("u@x.org"), wxS("p w"), wxS("digest"), 0);
            client.SlugsMapAdd(7, "site", "", "", "", "", "", "", "", "https://127.0.0.1:1/acct/site-7/", "");
            wxString path = wxS("/site");
            ASSERT_EQ(client.GetSlugIdFromPath(-1, path), 7);
            client.ActionMapAdd(c.requestId, "files/x.json");
            const long job = client.SendMsgBuffer("{\"a\":\"b c\"}\n", c.requestId, HRL_DISCONNECTED, 42,
                                                  wxString::FromUTF8(c.localPath), c.confirm,
                                                  static_cast<FtpOptionFlags>(c.options));
            ASSERT_GE(job, 0);
            JobNotingEngine::Noted noted;
            ASSERT_TRUE(engine.Wait(static_cast<size_t>(job), &noted));
            EXPECT_EQ(noted.type, JT_POST);
            EXPECT_EQ(noted.protocol, PR_HTTP);
            EXPECT_EQ(noted.confirm, c.expectedConfirm);
            EXPECT_EQ(noted.options, c.expectedOptions);
            EXPECT_EQ(noted.serverId, 11);
            EXPECT_EQ(noted.subId, 42);
            EXPECT_EQ(noted.url, "https://u%40x.org:p%20w@127.0.0.1:1/acct/site-7/files/x.json/");
            EXPECT_EQ(noted.switches, "--head --digest");
            EXPECT_EQ(noted.localPath, c.localPath);
            EXPECT_EQ(noted.message, "message={\"a\":\"b c\"}") << "without the line end";
            EXPECT_EQ(client.GetSendMsg(static_cast<unsigned long>(job)).empty(), false);
            ASSERT_TRUE(recorder.WaitFor(KorvoRecorder::OUTPUT, HRL_RC_ERROR, std::chrono::seconds(20)))
                << recorder.Dump();
            // The trace of the request names no password.
            const auto traces = recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_REQUEST_TRACE);
            ASSERT_EQ(traces.size(), 1u);
            EXPECT_EQ(traces[0].text.find("p%20w"), std::string::npos) << traces[0].text;
            EXPECT_NE(traces[0].text.find("***:***@127.0.0.1:1/acct/site-7/files/x.json"),
                      std::string::npos) << traces[0].text;
            client.ClearFtpWorker();
        }
    }
}

TEST(KorvoEnvelope, SupplementsNeverReplaceHeaderMembers)
{
    Harrowline client;
    HRLConfig config;
    config.supplements = R"({"all":{"x":1,"message_version":9,"session_id":"s"},)"
                         R"("600000":{"x":2,"y":"z"},"700000":5})";
    client.Config(config);
    HRLMsgFactory factory;
    factory.Init(wxS("GF"), wxS("0.1"), wxString(), &client, wxString(), wxString());
    const Json::Value listing = Parse(HRLJsonMsg(600000, 1, &factory).Write());
    EXPECT_EQ(listing["x"].asInt(), 2);
    EXPECT_EQ(listing["y"].asString(), "z");
    EXPECT_EQ(listing["message_version"].asInt(), 1);
    EXPECT_EQ(listing["session_id"].asString(), "s") << "a supplement, while no session is known";
    const Json::Value other = Parse(HRLJsonMsg(700000, 1, &factory).Write());
    EXPECT_EQ(other["x"].asInt(), 1);
    EXPECT_FALSE(other.isMember("y"));

    factory.SetSessionId("real");
    EXPECT_EQ(Parse(HRLJsonMsg(600000, 1, &factory).Write())["session_id"].asString(), "real");

    for (const char* broken : {"{", "[1]", "{}", ""})
    {
        config.supplements = broken;
        client.Config(config);
        HRLMsgFactory plain;
        plain.Init(wxS("GF"), wxS("0.1"), wxString(), &client, wxString(), wxString());
        HRLJsonMsg message(600000, 1, &plain);
        EXPECT_FALSE(message.AddJsonSupplement(600000)) << broken;
        EXPECT_EQ(message.Write(),
                  "{\"application_id\":\"GF\",\"message_id\":600000,\"message_version\":1}\n");
    }
}

TEST(KorvoEnvelope, ConnectRequestCarriesTheApplicationBlock)
{
    HRLMsgFactory factory;
    factory.Init(wxS("GF"), wxS("0.1"), wxString(), nullptr, wxString(), wxString());
    EXPECT_EQ(factory.MakeConnectMsg(),
              "{\"application_id\":\"GF\",\"application_version\":\"0.1\",\"client_version\":1,"
              "\"language\":\"\",\"message_id\":100,\"message_version\":1,\"platform\":\"\","
              "\"platform_version\":\"\"}\n");
    EXPECT_EQ(factory.MakeFetchUserInfoMsg(),
              "{\"application_id\":\"GF\",\"message_id\":100000,\"message_version\":1}\n");
    EXPECT_EQ(Utf8(factory.AddApplicationInfo()), "client_version=1&application_version=0.1");
}

TEST(KorvoEnvelope, CommandMessages)
{
    HRLMsgFactory factory;
    factory.Init(wxS("GF"), wxS("0.1"), wxString(), nullptr, wxString(), wxString());
    struct Case
    {
        const char* members;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"", true, "{\"application_id\":\"GF\",\"korvo_account\":7,\"message_id\":900,\"message_version\":1}\n"},
        {"{\"korvo_account\":3,\"message_version\":2,\"a\":[1]}", true,
         "{\"a\":[1],\"application_id\":\"GF\",\"korvo_account\":3,\"message_id\":900,\"message_version\":2}\n"},
        {"{}", false, "unchanged"},
        {"{\"a\":", false, "unchanged"},
        {"[1,2]", false, "unchanged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.members);
        std::string text = "unchanged";
        EXPECT_EQ(factory.MakeCommandMsg(7, 900, c.members, text), c.ok);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(KorvoReplyChecks, CommonChecksAndStatus)
{
    struct Case
    {
        const char* label;
        const char* reply;
        bool init;
        bool valid;
        const char* error;
        int firstCode;
    };
    const Case cases[] = {
        {"success", R"({"status":"success","session_id":"s","errors":[{"error_code":1}]})", true,
         true, "", 0},
        {"no session", R"({"status":"success"})", false, false,
         "The message does not contain all expected common fields.", 0},
        {"session of another type", R"({"status":"success","session_id":5})", false, false,
         "The message does not contain all expected common fields.", 0},
        {"code as text", R"({"status":"failed","session_id":"s","errors":[{"error_code":"135","error_description":"Quota"}]})",
         true, false, "135 - Quota", 135},
        {"errors an object", R"({"status":"failed","session_id":"s","errors":{"error_code":135}})",
         true, false, "The message status field reported a failure.", 0},
        {"huge code", R"({"status":"failed","session_id":"s","errors":[{"error_code":1e300,"error_description":"x"}]})",
         true, false, "0 - x", 0},
        {"fraction and junk", R"({"status":"failed","session_id":"s","errors":[{"error_code":2.7,"error_description":"a"},{"error_code":"zz","error_description":"b"},{"error_code":[1]}]})",
         true, false, "0 - a\n0 - b\n0 -", 0},
        {"status mistyped", R"({"status":1,"session_id":"s"})", false, false,
         "The message does not contain all expected common fields.", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        HRLRespHandler_Dummy handler;
        const bool init = handler.Init(nullptr, Parse(c.reply), 3, 4);
        EXPECT_EQ(init, c.init);
        if (init)
        {
            EXPECT_EQ(handler.ValidateMsg(), c.valid);
        }
        wxString error;
        EXPECT_EQ(handler.GetError(error), std::string(c.error).size() > 0);
        EXPECT_EQ(Utf8(error), c.error);
        EXPECT_EQ(handler.GetFirstServerErrorCode(), c.firstCode);
    }
    HRLRespHandler_Dummy handler;
    handler.Init(nullptr, Parse(cases[3].reply));
    handler.ValidateMsg();
    EXPECT_TRUE(handler.HasErrorCode(135));
    EXPECT_EQ(handler.GetFirstServerErrorText(), "Quota");
}

TEST(KorvoText, Utf8BothWays)
{
    const std::string cases[] = {"", "plain {\"a\":1}", "caf\xC3\xA9", "\xF0\x9F\x98\x80 x",
                                 std::string("a\0b", 3), std::string(300000, 'r') + "\x7f",
                                 std::string(300000, 'r') + "\xC3\xA9"};
    for (const std::string& bytes : cases)
    {
        SCOPED_TRACE(bytes.substr(0, 40));
        const wxString text = TextOfUtf8(bytes);
        EXPECT_EQ(text, wxString::FromUTF8(bytes.data(), bytes.size()));
        EXPECT_EQ(KorvoJson::Utf8Of(text), bytes);
    }
}

// A number in a reply is read only as the integer it is: 1.5 is no code
// or id, where reading it would cut it to 1.
TEST(KorvoJsonReads, IntegersAreWholeNumbersWithinRange)
{
    struct Case
    {
        const char* member;
        bool read;
        int value;
    };
    const Case cases[] = {
        {"7", true, 7},           {"-2147483648", true, INT_MIN}, {"3.0", true, 3},
        {"1.5", false, 0},        {"2147483648", false, 0},       {"true", false, 0},
        {"null", false, 0},       {"\"7\"", false, 0},           {"[7]", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.member);
        const Json::Value reply = Parse(std::string("{\"code\":") + c.member + "}");
        int value = -99;
        EXPECT_EQ(KorvoJson::ReadInt(reply, "code", &value), c.read);
        EXPECT_EQ(value, c.read ? c.value : -99);
        EXPECT_EQ(KorvoJson::GetInt(reply, "code", -1), c.read ? c.value : -1);
    }
    EXPECT_EQ(KorvoJson::GetCode(Parse(R"({"code":"12"})"), "code"), 12);
    EXPECT_EQ(KorvoJson::GetCode(Parse(R"({"code":1.5})"), "code"), 0);
}

TEST(KorvoParser, RootsIdsAndErrors)
{
    struct Case
    {
        const char* text;
        bool response;
        int id;
        bool errors;
    };
    const Case cases[] = {
        {R"({"response":{"message_id":100100}})", true, 100100, false},
        {R"({"response":{"message_id":"100100"}})", true, -1, false},
        {R"({"response":{"status":"success"}})", true, -1, false},
        {R"({"headers":{"a":"b"}})", false, -1, false},
        {R"( {"response":{"message_id":1}})", false, -1, true},
        {R"({})", false, -1, true},
        {R"([{"response":1}])", false, -1, true},
        {R"({"response":)", false, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        HRLJsonParser parser;
        EXPECT_EQ(parser.SetRoot("response", wxString::FromUTF8(c.text)), c.response);
        EXPECT_EQ(parser.GetMsgId(), c.id);
        std::string errors;
        EXPECT_EQ(parser.GetErrorMessages(errors), c.errors);
    }
    // Deep nesting ends the read, not the process.
    HRLJsonParser deep;
    EXPECT_FALSE(deep.SetRoot("response", wxString('{', 1) + wxString::FromUTF8(std::string(100000, '['))));
    HRLJsonParser utf8;
    ASSERT_TRUE(utf8.SetRoot("response", wxString::FromUTF8("{\"response\":{\"n\":\"\xC3\xA9\"}}")));
    EXPECT_EQ(utf8.GetRoot()["n"].asString(), "\xC3\xA9");
}

// Replies handed to the client as finished jobs of the engine.
TEST_F(KorvoClientTest, UnreadableRepliesAreReportedByKind)
{
    struct Case
    {
        const char* label;
        std::string reply;
        int code;
        std::string textStart;
    };
    const Case cases[] = {
        {"empty", "", 4, "Message could not be parsed because it is empty."},
        {"white space first", " {\"response\":{}}", 4, "Message could not be parsed: "},
        {"array", "[1]", 4, "Message could not be parsed: "},
        {"broken", "{\"response\":", 4, "Message could not be parsed: "},
        {"no response", "{\"foo\":1}", 4,
         "Message did not contain \"response\" object or could not be parsed.\n {\"foo\":1}"},
        {"no id, no errors", "{\"response\":{\"status\":\"failed\"}}", 3,
         "Unhandled server error message: {\"response\":{\"status\":\"failed\"}}"},
        {"unknown id", "{\"response\":{\"message_id\":600100,\"status\":\"success\",\"session_id\":\"s\"}}",
         3, "Received a message from the server with id 600100, the client has not defined a handler for this message in state 0."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_recorder.Clear();
        const unsigned long job = FinishedJob(c.reply);
        m_client.OnReady(job);
        const auto outputs = m_recorder.Of(KorvoRecorder::OUTPUT);
        ASSERT_EQ(outputs.size(), 2u) << m_recorder.Dump();
        EXPECT_EQ(outputs[0].code, 14);
        EXPECT_EQ(outputs[1].code, c.code);
        EXPECT_EQ(outputs[1].job, job);
        const std::string prefix = "[" + std::to_string(job) + "] ";
        const std::string& text = outputs[1].text;
        EXPECT_TRUE(text.find(c.textStart) != std::string::npos) << text;
        EXPECT_EQ(m_engine.GetValidMsgByNumber(job), nullptr) << "cleaned up";
    }
}

// Members of the wrong type read as absent in every state; nothing throws.
TEST_F(KorvoClientTest, MistypedRepliesAreSurvivedInEveryState)
{
    const char* replies[] = {
        R"({"response":"x"})",
        R"({"response":[1,2]})",
        R"({"response":null,"headers":7})",
        R"({"headers":{"message_id":100100}})",
        R"({"response":{"message_id":100100,"status":"success","session_id":"s","actions":{"id":1},"urls":"u"}})",
        R"({"response":{"message_id":100100,"status":"success","session_id":"s","actions":[1,"a",{"id":"x"},{"id":100,"url":5}],"urls":[null,{"id":3}]}})",
        R"({"response":{"message_id":500100,"status":"success","session_id":"s","user_account":"a","korvo_account":1}})",
        R"({"response":{"message_id":100101,"status":"success","session_id":"s","korvo_accounts":[1,null,{"id":"7","slug":3}],"user_account":[]}})",
        R"({"response":{"message_id":100101,"status":"success","session_id":"s","korvo_accounts":7}})",
        R"({"response":{"message_id":1e300,"status":"failed","session_id":"s","errors":[1,{"error_code":{}}]}})",
        R"({"response":{"message_id":200100,"status":["success"],"session_id":{}}})",
    };
    for (int state = HRL_DISCONNECTED; state <= HRL_CLOSING; ++state)
    {
        for (const char* reply : replies)
        {
            SCOPED_TRACE(std::to_string(state) + ": " + reply);
            m_client.SetState(HRL_DISCONNECTED);
            m_client.SetState(static_cast<HRL_CLIENT_STATE>(state));
            m_recorder.Clear();
            const unsigned long job = FinishedJob(reply);
            m_client.OnReady(job);
            EXPECT_FALSE(m_recorder.Of(KorvoRecorder::OUTPUT).empty());
            EXPECT_EQ(m_engine.GetValidMsgByNumber(job), nullptr);
        }
    }
    // An account list that is no array keeps the map and does not complete
    // the session.
    AddAccount(5, "kept", "https://127.0.0.1/acct/kept-5/");
    m_client.SetState(HRL_DISCONNECTED);
    m_client.SetState(HRL_CONNECTING);
    m_recorder.Clear();
    m_client.OnReady(FinishedJob(replies[8]));
    const auto statuses = m_recorder.Of(KorvoRecorder::JOB_STATUS);
    ASSERT_EQ(statuses.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(statuses[0].code, HRL_CONNECTING);
    EXPECT_TRUE(statuses[0].text.empty());
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::CONNECT).empty());
    ASSERT_NE(m_client.GetAccountData(5), nullptr);
}

TEST_F(KorvoClientTest, ServerErrorMessagesReachTheConnectCallbackPerEntry)
{
    const unsigned long job = FinishedJob(
        R"({"response":{"status":"failed","errors":[{"error_code":"401","error_description":"Bad login"},{"error_code":7,"error_description":"Again"}]}})");
    m_client.OnReady(job);
    const auto connects = m_recorder.Of(KorvoRecorder::CONNECT);
    ASSERT_EQ(connects.size(), 2u) << m_recorder.Dump();
    EXPECT_EQ(connects[0].code, 4);
    EXPECT_EQ(connects[0].text, "401 - Bad login\n");
    EXPECT_EQ(connects[1].text, "401 - Bad login\n7 - Again\n");
    EXPECT_EQ(connects[1].job, job);

    m_recorder.Clear();
    m_client.OnReady(FinishedJob(R"({"response":{"status":"success"}})"));
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::CONNECT).empty());
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::OUTPUT).size(), 1u) << m_recorder.Dump();
}

TEST_F(KorvoClientTest, HtmlPageEndsTheDialog)
{
    for (const char* page : {"<!DOCTYPE html><p>down</p>", "<html><body>x</body></html>"})
    {
        SCOPED_TRACE(page);
        m_recorder.Clear();
        const unsigned long job = FinishedJob(page);
        m_client.OnReady(job);
        ASSERT_EQ(m_recorder.Of(KorvoRecorder::OUTPUT, 5).size(), 1u) << m_recorder.Dump();
        const auto finished = m_recorder.Of(KorvoRecorder::FINISHED, 5);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].text, std::string("Server could not continue dialog, it sends: \n") + page);
        EXPECT_EQ(m_engine.GetValidMsgByNumber(job), nullptr);
    }
    // Case-sensitive: a lower-case doctype is just unreadable.
    m_recorder.Clear();
    m_client.OnReady(FinishedJob("<!doctype html>"));
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::FINISHED).empty());
    EXPECT_EQ(m_recorder.Of(KorvoRecorder::OUTPUT, 4).size(), 1u);
}

TEST_F(KorvoClientTest, FailedJobsPassthroughAndLateManifestReplies)
{
    const unsigned long failed = FinishedJob("Couldn't connect to server [7]", ST_ERROR);
    m_client.OnReady(failed);
    auto errors = m_recorder.Of(KorvoRecorder::OUTPUT, 4);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Couldn't connect to server [7]");

    m_client.SetState(HRL_CLOSING);
    m_recorder.Clear();
    m_client.OnReady(FinishedJob(
        R"({"response":{"message_id":200100,"status":"success","session_id":"s"}})"));
    EXPECT_EQ(m_client.GetState(), HRL_CONNECTED);
    const auto closed = m_recorder.Of(KorvoRecorder::TRANSACTION);
    ASSERT_EQ(closed.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(closed[0].code, 1);

    // A cancelled job is never dispatched.
    m_recorder.Clear();
    m_client.OnReady(FinishedJob("{}", ST_KILLED));
    EXPECT_TRUE(m_recorder.Calls().empty());
}

// The service refuses the transaction, and neither its close nor the error
// close can be queued: the transaction ends here, and the caller hears of
// it, instead of the client waiting in the manifest state for ever.
TEST_F(KorvoClientTest, ATransactionWhoseCloseCannotBeQueuedEndsHere)
{
    // Without a request address no request can be queued.
    KorvoRecorder recorder;  // outlives the client, which calls it
    Harrowline client;
    recorder.Attach(client);
    client.SetFtpWorker(&m_engine, wxS("GF"));
    client.SetState(HRL_MANIFEST_SENT);
    recorder.Clear();
    const unsigned long job = FinishedJob(
        R"({"response":{"message_id":200100,"status":"failed","session_id":"s","errors":[{"error_code":135,"error_description":"Quota"}]}})");
    client.OnReady(job);
    EXPECT_EQ(client.GetState(), HRL_READY) << recorder.Dump();
    EXPECT_EQ(client.GetFileList(), nullptr);
    const auto finished = recorder.Of(KorvoRecorder::FINISHED, HRL_RC_ERROR);
    ASSERT_EQ(finished.size(), 1u) << recorder.Dump();
    EXPECT_EQ(finished[0].job, job);
    EXPECT_EQ(finished[0].text,
              "The transaction could not be closed on the server: Can't connect when the url is empty.");
    // The server may still hold it: the next start closes it first.
    EXPECT_TRUE(client.GetConnectionFailure());
    EXPECT_EQ(m_engine.GetJobQueueCount(false), 0);
    client.ClearFtpWorker();
}

// A passthrough request is traced with its address and its body masked:
// the credentials in the address, and the "password" and "user_pass"
// members of the body.
TEST_F(KorvoClientTest, APassthroughRequestIsTracedMasked)
{
    m_client.SetUser(wxS("n@x.org"), wxS("url-s3cret"));
    // Nothing listens on port 1: the request fails at once, unanswered.
    AddAccount(7, "site", "https://127.0.0.1:1/acct/site-7/");
    wxString path = wxS("/site");
    ASSERT_EQ(m_client.GetSlugIdFromPath(-1, path), 7);
    m_recorder.Clear();
    const long job = m_client.PassthroughCommand(
        100, R"({"request":{"message_id":600000,"user_pass":"first-s3cret","nested":{"password":"second-s3cret"}}})", 1);
    ASSERT_GE(job, 0);
    const auto traces = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_REQUEST_TRACE);
    ASSERT_EQ(traces.size(), 1u) << m_recorder.Dump();
    const std::string& trace = traces[0].text;
    for (const char* secret : {"url-s3cret", "first-s3cret", "second-s3cret"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in " << trace;
    EXPECT_NE(trace.find("600000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("127.0.0.1:1/acct/site-7/index.json"), std::string::npos) << trace;
}

TEST_F(KorvoClientTest, RepliesAndRequestsInTheLogAreMasked)
{
    m_recorder.Clear();
    const unsigned long job = FinishedJob(
        R"({"response":{"message_id":500100,"status":"success","session_id":"s","user_account":{"email_address":"n@x.org","password":"s3cret"},"korvo_account":{}}})");
    m_client.SetState(HRL_CONNECTING);
    m_client.OnReady(job);
    for (const auto& call : m_recorder.Of(KorvoRecorder::OUTPUT, 14))
        EXPECT_EQ(call.text.find("s3cret"), std::string::npos) << call.text;
    EXPECT_EQ(Utf8(m_client.GetPassword()), "s3cret");
}

}
}
