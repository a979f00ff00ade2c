// The Korvo test server answers as the client's tests rely on: strict on the
// envelope and the credentials, one isolated instance per test, a request
// log, and every fault switch firing as its help text says.

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "RigConfig.h"
#include "RigCurl.h"
#include "TestTime.h"

namespace gf::test {
namespace {

// The same code as kCurlPeerFailedVerification in RigCurl.h, here for a certificate that the given
// CA did not sign.
constexpr int kCurlSslCaCert = 60;
// curl's code for a connection that the server closes without sending a single byte of reply.
constexpr int kCurlGotNothing = 52;
constexpr int kCurlTimedOut = 28;

Json::Value parseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  // Text that does not parse becomes a null value. Lookups in it give null again, which reads as 0
  // or "", so a test fails on its expectation instead of throwing.
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    return Json::Value();
  }
  return value;
}

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation puts the value on one line without blanks. Members come out sorted by
  // name, so the result can be compared as text, as FolderDownloadPagesTheSubtree does.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// A request header as the client writes it; members replace or add.
Json::Value header(int messageId, const Json::Value& members = Json::Value(Json::objectValue)) {
  Json::Value message;
  message["message_id"] = messageId;
  message["message_version"] = 1;
  message["application_id"] = "GF";
  // Only connect (100) and account creation (500000) describe the client.
  // MalformedRequestsAreRefused takes one of these members out and expects error 1003.
  if (messageId == 100 || messageId == 500000) {
    message["client_version"] = 1;
    message["application_version"] = "0.1";
    message["platform"] = "";
    message["platform_version"] = "";
    message["language"] = "";
  }
  // Runs after the defaults, so a member passed by the caller wins over the one set above.
  for (const auto& name : members.getMemberNames()) message[name] = members[name];
  return message;
}

// One exchange taken apart: curl's own result, the HTTP status, the raw texts and the parsed body.
// The status stays 0 when no reply arrived, and json is null when the body is not JSON.
struct Answer {
  RunResult run;
  int status = 0;
  std::string body;
  std::string headers;
  Json::Value json;
  // Refers into json, so the Answer has to outlive the reference. It needs an object or null at
  // the top: JsonCpp throws when a member is looked up in an array.
  const Json::Value& response() const { return json["response"]; }
};

// The default instance. The first user owns accounts 7 and 9 but not 8, which lets tests ask for
// somebody else's account. Account 7 has no status, so the default shows; 9 is suspended and has a
// site_url with a blank in it. The command 900000 gives passthrough requests a reply to recognise.
constexpr char kConfig[] = R"({
  "users": [{"email": "u@x.org", "password": "pw 1", "group_id": 3, "accounts": [7, 9]},
            {"email": "other@x.org", "password": "pw2", "accounts": [8]}],
  "accounts": [{"id": 7, "slug": "mysite", "type": "premium", "expires_on": 1893456000},
               {"id": 8, "slug": "theirs"},
               {"id": 9, "slug": "my-shop", "status": "suspended",
                "site_url": "https://127.0.0.1:1/odd path/"}],
  "commands": {"900000": {"members": {"echo": "yes"}}}
})";

// Each test makes its own instance on the running server, with its own users, log and faults, so
// tests do not see each other's requests. The helpers build on one another: post() and control()
// go through send(), and connect() and userInfo() go through post().
class KorvoServerTest : public ::testing::Test {
 protected:
  KorvoServerTest() : rig_(RigConfig::load()), curl_(rig_) {}

  const RigServer& server() const { return rig_.server("korvo"); }
  std::string origin(int port = 0) const {
    // Port 0 stands for the server's normal port; the test of the self-signed port passes that one
    // instead.
    return "https://127.0.0.1:" + std::to_string(port ? port : server().port);
  }

  // Sends curl's request; the status, headers and body come back apart.
  Answer send(std::vector<std::string> args, const std::string& url) {
    // A new number per request gives each reply its own files. When curl writes no body,
    // readFile() then returns "" and not the text of an earlier answer.
    const std::string tag = std::to_string(++count_);
    const std::string bodyFile = scratch_.path() + "/body" + tag;
    const std::string headFile = scratch_.path() + "/head" + tag;
    // The body and headers go to files, so the status printed by -w is all that curl writes to
    // standard output.
    args.insert(args.end(), {"--cacert", rig_.caFile(), "-o", bodyFile, "-D", headFile, "-w",
                             "%{http_code}", url});
    Answer answer;
    // The rig's own login is left out; a test that needs credentials passes them with -u.
    answer.run = curl_.runWithoutLogin(args);
    // curl prints 000 when it got no reply, which becomes 0.
    answer.status = std::atoi(answer.run.out.c_str());
    answer.body = readFile(bodyFile);
    answer.headers = readFile(headFile);
    answer.json = parseJson(answer.body);
    return answer;
  }

  Json::Value control(const std::string& path, const std::string& json,
                      const std::string& method = "POST") {
    // --data-binary sends the JSON unchanged. Since status 200 is expected here, tests of refused
    // control requests call send() directly.
    const Answer answer = send({"-X", method, "--data-binary", json}, origin() + path);
    EXPECT_EQ(answer.status, 200) << path << " " << json << " -> " << answer.body;
    return answer.json;
  }

  // A fresh instance; `base_` is its service address.
  void makeInstance(const std::string& config = kConfig) {
    const Json::Value made = control("/_test/instances", config);
    instance_ = made["instance"].asInt();
    base_ = made["base"].asString();
    ASSERT_GT(instance_, 0);
    // Compared in full because the helpers append paths to it directly and rely on the "/" at its
    // end.
    ASSERT_EQ(base_, origin() + "/t/" + std::to_string(instance_) + "/api/korvo/");
  }

  Answer post(const std::string& path, const Json::Value& message,
              std::vector<std::string> extra = {}) {
    // curl reads the message from this file and encodes it as the form field "message". That
    // spares the JSON a place on the command line; the added line break is encoded too and is mere
    // white space to a JSON parser.
    const std::string file = scratch_.write("m" + std::to_string(++count_) + ".json",
                                            compact(message) + "\n");
    extra.insert(extra.end(), {"--data-urlencode", "message@" + file});
    return send(extra, base_ + path);
  }

  Answer connect() { return post("index.json/", header(100)); }
  Answer userInfo(const std::string& login, const std::string& session = "") {
    Json::Value members(Json::objectValue);
    // Without a session the member is left out altogether, not sent as an empty string.
    if (!session.empty()) members["session_id"] = session;
    return post("user/info.json/", header(100000, members), {"-u", login});
  }

  int arm(const std::string& fault) {
    // Returns the number the server gives the fault; the log entry of the request that it hits
    // carries the same number.
    return control("/_test/" + std::to_string(instance_) + "/fault", fault)["fault"].asInt();
  }
  Json::Value log() {
    // Entries come in the order of the requests. Control requests do not appear among them: after
    // one connect and one userInfo the log has two entries, however often it is read.
    const Answer answer = send({}, origin() + "/_test/" + std::to_string(instance_) + "/log");
    EXPECT_EQ(answer.status, 200);
    return answer.json;
  }

  RigConfig rig_;
  RigCurl curl_;
  ScratchDir scratch_;
  // Numbers both the message files and the reply files, so it also advances by two per post().
  int count_ = 0;
  int instance_ = 0;
  std::string base_;
};

// The form of a refusal made before a message is accepted: the HTTP status carries the error and
// the reply has no message_id, in contrast to expectFailure().
void expectServerError(const Answer& answer, int status, int code) {
  SCOPED_TRACE(answer.body);
  EXPECT_EQ(answer.status, status);
  EXPECT_FALSE(answer.response().isMember("message_id"));
  EXPECT_EQ(answer.response()["status"].asString(), "failure");
  // Stops here on any other size, so that the first element exists when it is read.
  ASSERT_EQ(answer.response()["errors"].size(), 1u);
  EXPECT_EQ(answer.response()["errors"][0]["error_code"].asInt(), code);
}

// The form of a refusal by the action itself: HTTP status 200, the action's normal reply id, and
// the error code in the body.
void expectFailure(const Answer& answer, int replyId, int code) {
  SCOPED_TRACE(answer.body);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.response()["message_id"].asInt(), replyId);
  EXPECT_EQ(answer.response()["status"].asString(), "failure");
  ASSERT_EQ(answer.response()["errors"].size(), 1u);
  EXPECT_EQ(answer.response()["errors"][0]["error_code"].asInt(), code);
}

TEST_F(KorvoServerTest, ConnectGetsTheActionMapOfEveryAction) {
  makeInstance();
  const Answer answer = connect();
  ASSERT_EQ(answer.status, 200) << describe(answer.run) << answer.body;
  const Json::Value& response = answer.response();
  EXPECT_EQ(response["message_id"].asInt(), 100100);
  EXPECT_EQ(response["status"].asString(), "success");
  EXPECT_FALSE(response["session_id"].asString().empty());
  EXPECT_FALSE(response.isMember("urls"));
  const std::set<int> expected = {100,    500000, 100000, 600000, 700000, 800000,
                                  810000, 820000, 210000, 200000, 400000};
  // Collected in a set, so the order in which the server lists its actions does not matter, while
  // a missing or an extra id makes the comparison fail.
  std::set<int> ids;
  for (const auto& action : response["actions"]) {
    ids.insert(action["id"].asInt());
    EXPECT_FALSE(action["url"].asString().empty());
    if (action["id"].asInt() == 100) {
      EXPECT_EQ(action["url"].asString(), "index.json");
    }
  }
  EXPECT_EQ(ids, expected);
  EXPECT_NE(answer.headers.find("Content-Type: application/json"), std::string::npos);
}

TEST_F(KorvoServerTest, ConfiguredActionsAndUrlsReplaceTheDefaults) {
  makeInstance(R"({"actions": [{"id": 100, "url": "index.json"}],
                   "urls": [{"id": "help", "path": "/help/"}]})");
  // The list of actions now has only the configured entry, and "urls", absent from the default
  // reply, appears.
  const Answer answer = connect();
  ASSERT_EQ(answer.response()["actions"].size(), 1u) << answer.body;
  EXPECT_EQ(answer.response()["urls"][0]["path"].asString(), "/help/");
  // A left-out action is no longer served either.
  expectServerError(post("account/create.json", header(500000)), 404, 404);
}

TEST_F(KorvoServerTest, UserInformationListsTheUsersAccountsAndIsLogged) {
  makeInstance();
  // The session from connect goes into the next request and has to come back unchanged, as this
  // instance does not rotate sessions.
  const std::string session = connect().response()["session_id"].asString();
  const Answer answer = userInfo("u@x.org:pw 1", session);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json::Value& response = answer.response();
  EXPECT_EQ(response["message_id"].asInt(), 100101);
  EXPECT_EQ(response["session_id"].asString(), session);
  EXPECT_EQ(response["user_account"]["group_id"].asInt(), 3);
  const Json::Value& accounts = response["korvo_accounts"];
  // Account 8 belongs to the other user and must not be listed; 7 and 9 come in the order of the
  // config.
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]["id"].asInt(), 7);
  EXPECT_EQ(accounts[0]["slug"].asString(), "mysite");
  EXPECT_EQ(accounts[0]["type"].asString(), "premium");
  EXPECT_EQ(accounts[0]["expires_on"].asInt64(), 1893456000);
  EXPECT_EQ(accounts[0]["status"].asString(), "active");
  // An account's address is made of its slug and id: "mysite" and 7 give "acct/mysite-7/".
  EXPECT_EQ(accounts[0]["api_url"].asString(), base_ + "acct/mysite-7/");
  for (const char* name : {"publish_url", "stream_url", "site_url", "shop_url", "storage_url",
                           "forms_url", "albums_url", "stream_activated"}) {
    // The config sets none of these for account 7, yet they must be present as strings.
    EXPECT_TRUE(accounts[0][name].isString()) << name;
  }
  EXPECT_EQ(accounts[1]["status"].asString(), "suspended");
  EXPECT_EQ(accounts[1]["site_url"].asString(), "https://127.0.0.1:1/odd path/");

  const Json::Value entries = log();
  ASSERT_EQ(entries.size(), 2u);
  // Entry 0 is the connect request, entry 1 the user information request checked here.
  const Json::Value& entry = entries[1];
  EXPECT_EQ(entry["method"].asString(), "POST");
  EXPECT_EQ(entry["path"].asString(),
            "/t/" + std::to_string(instance_) + "/api/korvo/user/info.json/");
  EXPECT_EQ(entry["raw_path"].asString(), entry["path"].asString());
  EXPECT_EQ(entry["query"].asString(), "");
  EXPECT_EQ(entry["user"].asString(), "u@x.org");
  EXPECT_EQ(entry["auth"].asString(), "Basic");
  // rfind with position 0 can only match at the start, so this tests for a prefix and leaves
  // curl's version open.
  EXPECT_EQ(entry["agent"].asString().rfind("curl/", 0), 0u);
  EXPECT_EQ(entry["message"]["message_id"].asInt(), 100000);
  EXPECT_EQ(entry["reply_id"].asInt(), 100101);
  EXPECT_EQ(entry["status"].asInt(), 200);
  EXPECT_TRUE(entry["fault"].isNull());
}

TEST_F(KorvoServerTest, RequestsButConnectAndCreateNeedBasicCredentials) {
  makeInstance();
  // No login, a wrong password, an unknown user, and a right login offered by the wrong method.
  // With --digest curl waits for a Digest challenge; the server offers only Basic, so the request
  // ends with the 401.
  const struct {
    std::vector<std::string> login;
  } refused[] = {{{}}, {{"-u", "u@x.org:wrong"}}, {{"-u", "nobody@x.org:pw 1"}},
                 {{"--digest", "-u", "u@x.org:pw 1"}}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.login.empty() ? "none" : row.login.front() + " " + row.login.back());
    const Answer answer = post("user/info.json", header(100000), row.login);
    expectServerError(answer, 401, 401);
    EXPECT_NE(answer.headers.find("WWW-Authenticate: Basic realm=\"Korvo\""), std::string::npos)
        << answer.headers;
  }
  // Connect is answered even with a wrong password, and account creation without any login, since
  // a new client has none yet.
  EXPECT_EQ(post("index.json", header(100), {"-u", "u@x.org:wrong"}).status, 200);
  EXPECT_EQ(post("account/create.json", header(500000)).status, 200);
}

TEST_F(KorvoServerTest, CreatedAccountLogsInAndOwnsItsSite) {
  makeInstance(R"({"new_account": {"slug": "fresh"}})");
  // The server invents the credentials, so the test takes the address, password and session from
  // this reply and logs in with them next.
  const Answer created = post("account/create.json/", header(500000));
  ASSERT_EQ(created.response()["message_id"].asInt(), 500100) << created.body;
  const Json::Value& user = created.response()["user_account"];
  ASSERT_TRUE(user["email_address"].isString());
  ASSERT_FALSE(user["password"].asString().empty());
  EXPECT_EQ(created.response()["korvo_account"]["slug"].asString(), "fresh");

  const Answer info = userInfo(user["email_address"].asString() + ":" + user["password"].asString(),
                               created.response()["session_id"].asString());
  ASSERT_EQ(info.response()["message_id"].asInt(), 100101) << info.body;
  // The new user owns exactly the site made for it, with the slug given under "new_account".
  ASSERT_EQ(info.response()["korvo_accounts"].size(), 1u);
  EXPECT_EQ(info.response()["korvo_accounts"][0]["slug"].asString(), "fresh");
}

TEST_F(KorvoServerTest, MalformedRequestsAreRefused) {
  makeInstance();
  Json::Value noId = header(100);
  noId.removeMember("message_id");
  // Raw bodies with their content type, and what the server answers.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    int status;
    int code;
  } raw[] = {
      {"json body", {"-H", "Content-Type: application/json", "--data-binary", compact(header(100))},
       "index.json", 400, 1001},
      {"no message field", {"--data-urlencode", "msg=" + compact(header(100))}, "index.json", 400,
       1001},
      {"array", {"--data-urlencode", "message=[1]"}, "index.json", 400, 1002},
      {"no message_id", {"--data-urlencode", "message=" + compact(noId)}, "index.json", 400, 1003},
      {"wrong path", {"--data-urlencode", "message=" + compact(header(100000))}, "index.json",
       400, 1004},
      // The path's action decides on credentials before the body is read.
      {"login first", {"--data-urlencode", "message=[1]"}, "user/info.json", 401, 401},
      {"unknown path", {"--data-urlencode", "message=" + compact(header(100))}, "nothing.json",
       404, 404},
      {"get", {"-G"}, "index.json", 405, 405},
  };
  // These go through send(), because post() would wrap them in a proper message field. The codes
  // follow the steps of reading: 1001 for no message field, 1002 for a message that is no object,
  // 1003 for a missing member, 1004 for a message sent to another action's path.
  for (const auto& row : raw) {
    SCOPED_TRACE(row.name);
    expectServerError(send(row.args, base_ + row.path), row.status, row.code);
  }

  Json::Value badVersion = header(100);
  // From here on the envelope can be read and the action is known, so the refusal comes with
  // status 200 and the reply id.
  badVersion["message_version"] = 2;
  expectFailure(post("index.json", badVersion), 100100, 1003);
  Json::Value noBlock = header(100);
  noBlock.removeMember("client_version");
  expectFailure(post("index.json", noBlock), 100100, 1003);
  // The login is right but the session was never handed out, which has its own code, 1005.
  expectFailure(userInfo("u@x.org:pw 1", "s-unknown"), 100101, 1005);
  // Decoded once, so an encoded dot names the same action; "/" at the end optional.
  EXPECT_EQ(post("index%2Ejson", header(100)).response()["message_id"].asInt(), 100100);
  // "%252E" decodes once to "%2E". A second decoding would turn that into a dot and find the
  // action, so 404 shows that there is none.
  EXPECT_EQ(post("index%252Ejson", header(100)).status, 404);
}

TEST_F(KorvoServerTest, RotationHandsOutAFreshSessionEachReply) {
  makeInstance(R"({"rotation": true, "users": [{"email": "r@x.org", "password": "p"}]})");
  // The first session is used up by the next request, whose reply brings the second. Using the
  // first again gives 1005.
  const std::string first = connect().response()["session_id"].asString();
  const Answer next = userInfo("r@x.org:p", first);
  const std::string second = next.response()["session_id"].asString();
  EXPECT_EQ(next.response()["status"].asString(), "success") << next.body;
  EXPECT_NE(second, first);
  expectFailure(userInfo("r@x.org:p", first), 100101, 1005);
  // The refused request in between did not use up the second session, so it still works.
  EXPECT_EQ(userInfo("r@x.org:p", second).response()["status"].asString(), "success");
}

TEST_F(KorvoServerTest, AccountAddressesServeOnlyTheUsersAccounts) {
  makeInstance();
  const std::vector<std::string> login = {"-u", "u@x.org:pw 1"};
  // A valid request for account 7; the cases below change either the account in the message or the
  // address it is sent to.
  Json::Value listing = header(600000);
  listing["korvo_account"] = 7;
  listing["path"] = "/";
  const Answer listed = post("acct/mysite-7/files/list.json/", listing, login);
  EXPECT_EQ(listed.response()["status"].asString(), "success") << listed.body;
  EXPECT_TRUE(listed.response()["files"].isArray()) << listed.body;
  Json::Value other = listing;
  other["korvo_account"] = 8;
  // The address names account 7 and the message account 8. They must agree, so this is a wrong
  // member (1003), whoever owns the accounts.
  expectFailure(post("acct/mysite-7/files/list.json", other, login), 600100, 1003);
  // Here address and message agree on account 8, but the user does not own it: status 403 with
  // 1006. An address with an unknown account gives 404 instead.
  expectServerError(post("acct/theirs-8/files/list.json", other, login), 403, 1006);
  expectServerError(post("acct/nosuch-5/files/list.json", listing, login), 404, 404);
  // File requests need an account address and user information must not have one; both mix-ups
  // give 1004.
  expectServerError(post("files/list.json", listing, login), 400, 1004);
  expectServerError(post("acct/mysite-7/user/info.json", header(100000), login), 400, 1004);

  // A passthrough with request id 0 reaches the account's address as such.
  Json::Value command = header(900000);
  command["korvo_account"] = 9;
  // No action follows the account's address, so the reply comes from "commands" in the config,
  // with the request id plus 100 as its id.
  const Answer passed = post("acct/my-shop-9/", command, login);
  EXPECT_EQ(passed.response()["message_id"].asInt(), 900100) << passed.body;
  EXPECT_EQ(passed.response()["echo"].asString(), "yes");
  const Json::Value entries = log();
  EXPECT_EQ(entries[entries.size() - 1]["path"].asString(),
            "/t/" + std::to_string(instance_) + "/api/korvo/acct/my-shop-9/");
}

// A slug with a space, a percent sign and a non-ASCII letter: its address
// comes encoded once, and that address is served.
TEST_F(KorvoServerTest, AccountAddressIsEncodedOnceAndServed) {
  makeInstance(R"({"users": [{"email": "o@x.org", "password": "p", "accounts": [4]}],
                   "accounts": [{"id": 4, "slug": "odd s\u00e9%"}],
                   "commands": {"0": {"members": {"ok": true}}}})");
  const Answer info = userInfo("o@x.org:p");
  const Json::Value& account = info.response()["korvo_accounts"][0];
  EXPECT_EQ(account["slug"].asString(), "odd s\xc3\xa9%");
  // The blank becomes %20, the letter %C3%A9 and the percent sign %25. Encoding twice would give
  // %2520 for the blank.
  ASSERT_EQ(account["api_url"].asString(), base_ + "acct/odd%20s%C3%A9%25-4/") << info.body;
  Json::Value command = header(0);
  command["korvo_account"] = 4;
  const Answer passed = post("acct/odd%20s%C3%A9%25-4/", command, {"-u", "o@x.org:p"});
  // Request id 0 gets reply id 100, by the same rule of adding 100.
  EXPECT_EQ(passed.response()["message_id"].asInt(), 100) << passed.body;
  EXPECT_TRUE(passed.response()["ok"].asBool());
  const Json::Value entries = log();
  const Json::Value& entry = entries[entries.size() - 1];
  // The log keeps both forms: raw_path as it was sent, path after one decoding.
  EXPECT_EQ(entry["raw_path"].asString(),
            "/t/" + std::to_string(instance_) + "/api/korvo/acct/odd%20s%C3%A9%25-4/");
  EXPECT_EQ(entry["path"].asString(),
            "/t/" + std::to_string(instance_) + "/api/korvo/acct/odd s\xc3\xa9%-4/");
}

// Each fault changes the connect reply as documented, fires once, and the
// next request is answered normally.
TEST_F(KorvoServerTest, EachFaultFiresOnceOnItsMessage) {
  makeInstance();
  // In the row of the "array" kind the check stays empty on purpose of the lookup rule: response()
  // would throw on a reply whose top value is an array.
  const struct {
    const char* fault;
    int status;
    const char* bodyStart;  // the body begins with this
    const char* check;      // a member path that must be missing ("" none), or "errors"
  } rows[] = {
      {R"({"kind": "empty"})", 200, "", ""},
      {R"({"kind": "html"})", 200, "<!DOCTYPE html>", ""},
      {R"({"kind": "html", "doctype": false, "status": 503})", 503, "<html>", ""},
      {R"({"kind": "raw", "body": "not json", "status": 502})", 502, "not json", ""},
      {R"({"kind": "leading_space"})", 200, "\n  {\"response\"", ""},
      {R"({"kind": "array"})", 200, "[{\"response\"", ""},
      {R"({"kind": "foo"})", 200, "{\"foo\":1}", ""},
      {R"({"kind": "unknown_id", "id": 424242})", 200, "{", "unknown_id"},
      {R"({"kind": "no_message_id"})", 200, "{", "message_id"},
      {R"({"kind": "no_status"})", 200, "{", "status"},
      {R"({"kind": "no_session"})", 200, "{", "session_id"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    Json::Value fault = parseJson(row.fault);
    // Ties the fault to connect, the request sent right after arming it.
    fault["message_id"] = 100;
    const int number = arm(compact(fault));
    const Answer hit = connect();
    EXPECT_EQ(hit.status, row.status);
    // Tests for a prefix, so the rows need only the start of the body.
    EXPECT_EQ(hit.body.rfind(row.bodyStart, 0), 0u) << hit.body.substr(0, 200);
    const std::string check = row.check;
    if (check == "unknown_id") {
      EXPECT_EQ(hit.response()["message_id"].asInt(), 424242);
    } else if (!check.empty()) {
      // One member is gone while "actions" is still there, which shows that the rest of the reply
      // was left alone.
      EXPECT_FALSE(hit.response().isMember(check)) << hit.body;
      EXPECT_TRUE(hit.response().isMember("actions"));
    }
    const Json::Value entries = log();
    // The newest log entry names the fault that was applied, which proves that this fault and no
    // other caused the odd reply.
    EXPECT_EQ(entries[entries.size() - 1]["fault"].asInt(), number);
    // The fault is spent after one hit, so the same request gets its normal reply again.
    const Answer after = connect();
    EXPECT_EQ(after.response()["message_id"].asInt(), 100100) << after.body;
  }
}

TEST_F(KorvoServerTest, ErrorListsCarryCodesInEachForm) {
  makeInstance();
  const struct {
    const char* fault;
    // Searched in the raw body, because the spelling matters: 135 as a number and "135" in quotes
    // could read alike once parsed.
    const char* firstCode;  // as written on the wire
    bool keepsId;
  } rows[] = {
      {R"({"kind": "errors", "count": 3})", "\"error_code\": 9001,", true},
      {R"({"kind": "errors", "code_type": "digits", "codes": [135, 7]})", "\"error_code\": \"135\"",
       true},
      {R"({"kind": "errors", "count": 1, "code_type": "float", "codes": [1e300]})",
       "\"error_code\": 1e+300", true},
      {R"({"kind": "errors", "code_type": "raw", "codes": ["x1", 2], "server_message": true,
           "status": 500})", "\"error_code\": \"x1\"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    Json::Value fault = parseJson(row.fault);
    fault["message_id"] = 100;
    arm(compact(fault));
    const Answer hit = connect();
    const Json::Value& response = hit.response();
    EXPECT_EQ(response["status"].asString(), "failure");
    // With "server_message" the reply takes the form that expectServerError() checks, without a
    // message_id.
    EXPECT_EQ(response.isMember("message_id"), row.keepsId) << hit.body;
    // Rows without "count" list two codes, which matches the default of 2 used here.
    const unsigned count = fault.get("count", 2).asUInt();
    ASSERT_EQ(response["errors"].size(), count) << hit.body;
    // The last description proves the numbering: with a count of 3 it reads "Test error 3 of 3".
    EXPECT_EQ(response["errors"][count - 1]["error_description"].asString(),
              "Test error " + std::to_string(count) + " of " + std::to_string(count));
    EXPECT_NE(hit.body.find(row.firstCode), std::string::npos) << hit.body;
    EXPECT_EQ(hit.status, fault.get("status", 200).asInt());
  }
}

TEST_F(KorvoServerTest, FaultsByRequestNumberAndAlways) {
  makeInstance();
  // Picks the second request whatever its message. The control call that arms the fault does not
  // count, so the first connect is normal, the second is hit and the third is normal again.
  arm(R"({"request": 2, "kind": "foo"})");
  EXPECT_EQ(connect().response()["message_id"].asInt(), 100100);
  EXPECT_EQ(connect().body, "{\"foo\":1}");
  EXPECT_EQ(connect().response()["message_id"].asInt(), 100100);

  arm(R"({"message_id": 100000, "kind": "empty", "repeat": "always"})");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(userInfo("u@x.org:pw 1").body, "");
  // One fault is left in the list: the one for request 2 is spent, while "always" keeps the other
  // armed until the DELETE below.
  EXPECT_EQ(control("/_test/" + std::to_string(instance_) + "/fault", "", "GET").size(), 1u);
  control("/_test/" + std::to_string(instance_) + "/fault", "", "DELETE");
  EXPECT_EQ(userInfo("u@x.org:pw 1").response()["message_id"].asInt(), 100101);

  // A stall of 61 seconds is refused when it is armed. This uses send(), as control() would expect
  // status 200.
  const Answer bad = send({"--data-binary",
                           R"({"message_id": 100, "kind": "stall", "seconds": 61})"},
                          origin() + "/_test/" + std::to_string(instance_) + "/fault");
  EXPECT_EQ(bad.status, 400) << bad.body;
}

TEST_F(KorvoServerTest, StallWaitsAndDropClosesTheConnection) {
  makeInstance();
  arm(R"({"message_id": 100, "kind": "stall", "seconds": 2})");
  const auto start = std::chrono::steady_clock::now();
  const Answer stalled = connect();
  // The steady clock is not moved by changes of the system time. Only a lower bound is checked, so
  // a slow machine does not fail the test; the reply itself must be the normal one.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(stalled.response()["message_id"].asInt(), 100100);

  arm(R"({"message_id": 100, "kind": "drop"})");
  const Answer dropped = connect();
  EXPECT_EQ(dropped.run.exitCode, kCurlGotNothing) << describe(dropped.run);
  // Entry 0 is the stalled request, entry 1 the dropped one. Status 0 means that no reply was
  // sent.
  EXPECT_EQ(log()[1]["status"].asInt(), 0);
}

TEST_F(KorvoServerTest, KeepsTheConnectionAndAnswersExpectContinue) {
  makeInstance();
  const std::string file = scratch_.write("m.json", compact(header(100)));
  // One curl process fetches two addresses, which send() cannot do; reusing a connection is only
  // possible within one process. Each address needs its own -o.
  const RunResult both = curl_.runWithoutLogin(
      {"--cacert", rig_.caFile(), "-v", "-H", "Expect: 100-continue", "--data-urlencode",
       "message@" + file, "-o", "/dev/null", "-o", "/dev/null", "-w", "%{num_connects}\n",
       base_ + "index.json",
       base_ + "index.json/"});
  ASSERT_EQ(both.exitCode, 0) << describe(both);
  // num_connects counts new connections per transfer: one for the first, none for the second,
  // which reused it.
  EXPECT_EQ(both.out, "1\n0\n");
  // With -v curl writes the reply headers to standard error, the interim "100 Continue" among
  // them.
  EXPECT_NE(both.err.find("HTTP/1.1 100 Continue"), std::string::npos) << both.err;
}

TEST_F(KorvoServerTest, SelfSignedPortIsRefusedByTheRigCa) {
  const int port = server().extraInt("self_signed_port");
  ASSERT_NE(port, 0);
  ASSERT_NE(port, server().port);
  const Answer refused = send({"--data-binary", "{}"}, origin(port) + "/_test/instances");
  EXPECT_EQ(refused.run.exitCode, kCurlSslCaCert) << describe(refused.run);
  // The same request without certificate checks succeeds, so the refusal above was due to the
  // certificate. The base address names the port that was used, not the normal one.
  const Answer insecure = send({"--insecure", "--data-binary", "{}"},
                               origin(port) + "/_test/instances");
  EXPECT_EQ(insecure.json["base"].asString().rfind(origin(port) + "/t/", 0), 0u) << insecure.body;
}

// A manifest page of the account mysite (7) in the session given.
Json::Value manifestPage(const std::string& session, const Json::Value& files, int last) {
  Json::Value page = header(200000);
  page["session_id"] = session;
  page["korvo_account"] = 7;
  // A total in bytes, written as text; the plain number 3 is refused in the test below.
  page["bytes_total"] = "3";
  page["last"] = last;
  // The member is left out when there are no files, because an empty array is refused.
  if (!files.empty()) page["files"] = files;
  return page;
}

// An entry for a folder, or for a file with the contents "abc": size 3 and the hash of these
// bytes, which the upload and download tests expect too. Folders have size 0 and an empty hash.
Json::Value fileObject(int id, const std::string& name, const std::string& path,
                       const std::string& type = "file") {
  Json::Value file;
  file["id"] = id;
  file["hash"] = type == "folder" ? "" : "900150983cd24fb0d6963f7d28e17f72";
  file["name"] = name;
  file["path"] = path;
  file["archive"] = 0;
  file["size"] = type == "folder" ? 0 : 3;
  file["writable"] = 0;
  file["modified"] = 0;
  file["type"] = type;
  return file;
}

// Pages are checked member by member; a good one gets an entry per item,
// folders and unchanged files with code 0, the rest an upload address.
TEST_F(KorvoServerTest, ManifestPagesAreCheckedAndAnsweredPerItem) {
  makeInstance();
  const std::vector<std::string> login = {"-u", "u@x.org:pw 1"};
  const std::string session = userInfo("u@x.org:pw 1").response()["session_id"].asString();
  // One member of the page, or of its one file object, made wrong.
  struct Bad {
    const char* why;
    bool inFile;
    const char* member;
    const char* value;
  };
  // Each row spoils one member of an otherwise valid page. The value is JSON text, so 3 is a
  // number here and "3" in quotes is a string.
  const Bad kBad[] = {
      {"a number of bytes", false, "bytes_total", "3"},
      {"an empty array", false, "files", "[]"},
      {"a file without a hash", true, "hash", R"("")"},
      {"a \"..\" path", true, "path", R"("/site/../x/")"},
      {"a name with a slash", true, "name", R"("a/b")"},
      {"a size as text", true, "size", R"("3")"},
      {"an unknown type", true, "type", R"("link")"},
  };
  for (const Bad& bad : kBad) {
    SCOPED_TRACE(bad.why);
    Json::Value file = fileObject(1, "a.txt", "/site/");
    Json::Value page = manifestPage(session, Json::Value(), 1);
    (bad.inFile ? file : page)[bad.member] = parseJson(bad.value);
    // Appending to the absent member creates the array. The file goes in after its member was
    // spoiled, since append stores a copy.
    if (bad.inFile) page["files"].append(file);
    // These pages also say that they are the last, yet the valid page further down is accepted, so
    // a refused page leaves no transaction behind.
    expectFailure(post("acct/mysite-7/sync/manifest.json", page, login), 200100, 1003);
  }
  Json::Value files(Json::arrayValue);
  files.append(fileObject(1, "L", "/site/", "folder"));
  files.append(fileObject(2, "a.txt", "/site/L/"));
  const Answer answered =
      post("acct/mysite-7/sync/manifest.json", manifestPage(session, files, 1), login);
  ASSERT_EQ(answered.response()["files"].size(), 2u) << answered.body;
  // Code 0 means that nothing has to be sent, as for a folder; code 1 comes with an upload
  // address.
  EXPECT_EQ(answered.response()["files"][0]["upload_code"].asInt(), 0);
  EXPECT_EQ(answered.response()["files"][1]["upload_code"].asInt(), 1);
  const std::string url = answered.response()["files"][1]["upload_url"].asString();
  EXPECT_EQ(url.rfind(origin() + "/t/" + std::to_string(instance_) + "/upload/", 0), 0u) << url;
  // The transaction's last page was sent: no more pages.
  expectFailure(
      post("acct/mysite-7/sync/manifest.json", manifestPage(session, Json::Value(), 1), login),
      200100, 1003);

  // An upload needs the transaction's user and the announced bytes.
  const std::string good = scratch_.write("good.txt", "abc");
  // As long as the announced file but with other bytes, so the size cannot give it away and the
  // hash has to.
  const std::string bad = scratch_.write("bad.txt", "abd");
  // Cuts the final "/": curl -T appends the local file name to an address that ends in one, which
  // would make it a different address.
  const std::string token = url.substr(0, url.size() - 1);
  EXPECT_EQ(send({"-T", good}, token).status, 401);
  // A valid login is not enough; it has to be the user who opened the transaction.
  EXPECT_EQ(send({"-T", good, "-u", "other@x.org:pw2"}, token).status, 401);
  EXPECT_EQ(send({"-T", good, "-u", "u@x.org:pw 1"}, token + "x").status, 404);
  EXPECT_EQ(send({"-X", "POST", "-d", "x", "-u", "u@x.org:pw 1"}, token).status, 405);
  const Answer refused = send({"-T", bad, "-u", "u@x.org:pw 1"}, token);
  EXPECT_EQ(refused.status, 200);
  // An upload that does not match is answered with status 200 and "failed", not the "failure" of
  // other replies. The address stays usable, as the right file is accepted there next.
  EXPECT_EQ(refused.response()["status"].asString(), "failed") << refused.body;
  EXPECT_EQ(refused.response()["errors"][0]["error_code"].asInt(), 1102);
  const Answer stored = send({"-T", good, "-u", "u@x.org:pw 1"}, token);
  EXPECT_EQ(stored.response()["message_id"].asInt(), 300200) << stored.body;
  EXPECT_EQ(stored.response()["status"].asString(), "success");

  // Closing: a reason out of range is refused, 3 discards; then nothing is open.
  Json::Value close = header(400000);
  close["session_id"] = session;
  close["reason_code"] = 5;
  // The refused reason leaves the transaction open, or the close with reason 3 below could not
  // succeed.
  expectFailure(post("acct/mysite-7/sync/close.json", close, login), 400100, 1010);
  close["reason_code"] = 3;
  EXPECT_EQ(post("acct/mysite-7/sync/close.json", close, login).response()["status"].asString(),
            "success");
  // Nothing is open any more, which gives the same code as a bad reason. The upload address has
  // gone with the transaction.
  expectFailure(post("acct/mysite-7/sync/close.json", close, login), 400100, 1010);
  EXPECT_EQ(send({"-T", good, "-u", "u@x.org:pw 1"}, token).status, 404);
  const Answer tree = send({}, origin() + "/_test/" + std::to_string(instance_) + "/tree/7");
  // The file was uploaded successfully before the close, so an empty tree shows that reason 3
  // threw it away.
  EXPECT_EQ(tree.json, parseJson("{}")) << tree.body;

  // Reason 2 keeps what arrived.
  files[1]["id"] = 3;
  files[0]["id"] = 4;
  // The same session opens a second transaction once the first is closed, and the file needs a new
  // upload address.
  const Answer again =
      post("acct/mysite-7/sync/manifest.json", manifestPage(session, files, 1), login);
  const std::string url2 = again.response()["files"][1]["upload_url"].asString();
  send({"-T", good, "-u", "u@x.org:pw 1"}, url2.substr(0, url2.size() - 1));
  close["reason_code"] = 2;
  post("acct/mysite-7/sync/close.json", close, login);
  const Answer kept = send({}, origin() + "/_test/" + std::to_string(instance_) + "/tree/7");
  // The tree lists each file's path with the hash of its contents.
  EXPECT_EQ(kept.json["site/L/a.txt"].asString(), "900150983cd24fb0d6963f7d28e17f72") << kept.body;
  EXPECT_EQ(kept.json["site/L/"].asString(), "");
}

// A body held by stall_body whose client hangs up is logged as the client
// going as soon as it goes, not when the hold would end. A body read whole
// is not marked.
TEST_F(KorvoServerTest, AHeldBodyWhoseClientHangsUpIsLoggedAsGone) {
  makeInstance();
  const std::vector<std::string> login = {"-u", "u@x.org:pw 1"};
  const std::string session = userInfo("u@x.org:pw 1").response()["session_id"].asString();
  Json::Value files(Json::arrayValue);
  files.append(fileObject(1, "a.txt", "/site/"));
  files.append(fileObject(2, "b.txt", "/site/"));
  const Answer answered =
      post("acct/mysite-7/sync/manifest.json", manifestPage(session, files, 1), login);
  ASSERT_EQ(answered.response()["files"].size(), 2u) << answered.body;
  // Gives the upload address of one item without its final "/", so that curl -T does not append
  // the local file name.
  auto address = [&answered](int i) {
    const std::string url = answered.response()["files"][i]["upload_url"].asString();
    return url.substr(0, url.size() - 1);
  };
  const std::string body = scratch_.write("abc.txt", "abc");
  // Holds the upload of a.txt after one of its three bytes for up to 60 seconds. The name keeps
  // the fault away from b.txt.
  arm(R"({"message_id": 300200, "name": "a.txt", "kind": "stall_body", "after_bytes": 1,
          "seconds": 60})");
  const auto start = std::chrono::steady_clock::now();
  // curl gives up after a second and hangs up.
  const Answer gone = send({"-T", body, "-u", "u@x.org:pw 1", "--max-time", "1"}, address(0));
  EXPECT_EQ(gone.run.exitCode, kCurlTimedOut) << describe(gone.run);
  Json::Value entries;
  // The server notices the hang-up in its own time, so the log is polled. Three entries are due:
  // user information, manifest and this upload.
  ASSERT_TRUE(waitUntil([&] { return (entries = log()).size() == 3u; }, std::chrono::seconds(30),
                        std::chrono::milliseconds(200)))
      << compact(entries);
  // Sooner than the 60 seconds of the hold, so the entry must come from the hang-up and not from
  // the end of the stall.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
      << "logged when the hold ended";
  EXPECT_EQ(entries[2]["method"].asString(), "PUT");
  EXPECT_EQ(entries[2]["client_gone"], true) << compact(entries[2]);
  EXPECT_EQ(entries[2]["status"].asInt(), 0);

  // The control case: a complete upload to the other address must be logged with client_gone
  // false.
  EXPECT_EQ(send({"-T", body, "-u", "u@x.org:pw 1"}, address(1)).status, 200);
  entries = log();
  ASSERT_EQ(entries.size(), 4u) << compact(entries);
  EXPECT_EQ(entries[3]["client_gone"], false) << compact(entries[3]);
}

// A site serves the files below the "site" folder of the account with its
// slug, at its default address, and nothing else.
TEST_F(KorvoServerTest, ASiteServesItsAccountsSiteFolder) {
  makeInstance();
  const std::string files = "/_test/" + std::to_string(instance_) + "/files";
  // One file below "site", one beside it and one folder without files. Account 8 gets a page at
  // the same path with another text, so a mix-up of accounts would show in the body.
  control(files, R"({"account": 7, "files": [{"path": "site/L A/L A.html", "text": "<p>7</p>"},
                     {"path": "outside.txt", "text": "no"}, {"path": "site/d", "type": "dir"}]})");
  control(files, R"({"account": 8, "files": [{"path": "site/L A/L A.html", "text": "<p>8</p>"}]})");
  const std::string sites = origin() + "/t/" + std::to_string(instance_) + "/sites/";
  struct Case {
    const char* path;
    int status;
    const char* body;  // nullptr: any
  };
  // Neither a file outside "site" nor a folder is served. "%2E%2E" decodes to ".." and must not
  // lead out of "site" to the file beside it.
  const Case cases[] = {
      {"mysite/L%20A/L%20A.html", 200, "<p>7</p>"},
      {"theirs/L%20A/L%20A.html", 200, "<p>8</p>"},
      {"mysite/outside.txt", 404, nullptr},
      {"mysite/%2E%2E/outside.txt", 404, nullptr},
      {"mysite/d", 404, nullptr},
      {"nosuch/L%20A/L%20A.html", 404, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // --path-as-is keeps curl from resolving dot segments itself, so the server gets the path as
    // written. No login is sent: sites are open to all.
    const Answer page = send({"--path-as-is"}, sites + c.path);
    EXPECT_EQ(page.status, c.status) << page.body;
    if (c.body != nullptr) {
      EXPECT_EQ(page.body, c.body);
    }
  }
  const Answer page = send({}, sites + "mysite/L%20A/L%20A.html");
  EXPECT_NE(page.headers.find("Content-Type: text/html"), std::string::npos) << page.headers;
}

TEST_F(KorvoServerTest, BadConfigIsRefused) {
  // In turn: an unknown member, a user without a password, a user with an account that is not
  // defined, a top value that is no object, and text that breaks off.
  for (const char* config : {R"({"user": []})", R"({"users": [{"email": "a"}]})",
                             R"({"users": [{"email": "a", "password": "b", "accounts": [1]}]})",
                             "[]", "{"}) {
    const Answer answer = send({"--data-binary", config}, origin() + "/_test/instances");
    EXPECT_EQ(answer.status, 400) << config << " -> " << answer.body;
    EXPECT_TRUE(answer.json["error"].isString()) << config;
  }
}

// Account trees: names from the wire stay inside their account, a link
// planted in a tree leads nowhere, members are checked strictly, and a file
// comes back as an attachment.
TEST_F(KorvoServerTest, FileRequestsStayInsideTheAccount) {
  makeInstance();
  const std::string files = "/_test/" + std::to_string(instance_) + "/files";
  control(files, R"({"account": 7, "files": [{"path": "a/b.txt", "text": "abc"}]})");
  control(files, R"({"account": 9, "files": [{"path": "secret.txt", "text": "s"}]})");
  // The second path goes down one folder and then up two, so looking only at its start would miss
  // it. The third names an account that the config does not have.
  for (const char* hostile : {R"({"account": 7, "files": [{"path": "../x", "text": "x"}]})",
                              R"({"account": 7, "files": [{"path": "a/../../x", "text": "x"}]})",
                              R"({"account": 5, "files": [{"path": "x", "text": "x"}]})"}) {
    const Answer refused = send({"--data-binary", hostile}, origin() + files);
    EXPECT_EQ(refused.status, 400) << hostile << " -> " << refused.body;
  }
  // A link in account 7's tree to account 9's (both below the data root).
  ASSERT_FALSE(server().root.empty());
  const std::string accounts = server().root + "/" + std::to_string(instance_) + "/accounts/";
  // The link is made directly on disk, past the server, because the control requests have no way
  // to plant one. It gives account 7 a path "/lnk" into account 9's tree.
  ASSERT_EQ(::symlink((accounts + "9").c_str(), (accounts + "7/lnk").c_str()), 0);

  const std::vector<std::string> login = {"-u", "u@x.org:pw 1"};
  // Sends a file request to account 7's address; the members come as JSON text, which allows wrong
  // types and escaped characters.
  auto request = [&](int id, const char* action, const char* members) {
    Json::Value message = header(id, parseJson(members));
    message["korvo_account"] = 7;
    return post(std::string("acct/mysite-7/files/") + action, message, login);
  };
  const Answer file = request(700000, "get.json", R"({"path": "/a/b.txt"})");
  EXPECT_EQ(file.status, 200);
  // On success the reply is the file itself and not a JSON envelope, so the body is compared
  // directly.
  EXPECT_EQ(file.body, "abc");
  EXPECT_NE(file.headers.find("Content-Disposition: attachment; filename=\"b.txt\""),
            std::string::npos) << file.headers;
  struct Refusal {
    int id;
    const char* action;
    const char* members;
    int code;
  };
  // Code 1008 stands for a path that is refused as such, 1003 for a wrong member, and 2001 for a
  // well-formed request that cannot be carried out, such as deleting a folder with contents
  // without "recursive", or fetching a folder as a file.
  const Refusal refusals[] = {
      {700000, "get.json", R"({"path": "/../x"})", 1008},
      {700000, "get.json", R"({"path": "/lnk/secret.txt"})", 1008},
      {600000, "list.json", R"({"path": "/a/\u0001"})", 1008},
      {800000, "delete.json", R"({"path": "/lnk", "recursive": 1})", 1008},
      {800000, "delete.json", R"({"path": "/a", "recursive": true})", 1003},
      {800000, "delete.json", R"({"path": "/a", "recursive": 0})", 2001},
      {810000, "move.json", R"({"path": "/a/b.txt", "new_path": "/a\\b"})", 1008},
      {820000, "mkdir.json", R"({"path": "/n", "recursive": 1})", 1003},
      {700000, "get.json", R"({"path": "/a"})", 2001},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.members);
    // These actions answer with their request id plus 100, so 700000 gives 700100.
    expectFailure(request(r.id, r.action, r.members), r.id + 100, r.code);
  }
  const std::string tree = send({}, origin() + "/_test/" + std::to_string(instance_) + "/tree/9").body;
  // The recursive delete of "/lnk" must not have reached through the link into account 9.
  EXPECT_NE(tree.find("secret.txt"), std::string::npos) << tree;
  // Succeeds only while the link still exists, so it also shows that the refused delete did not
  // remove the link itself.
  EXPECT_EQ(::unlink((accounts + "7/lnk").c_str()), 0);
}

// Download pages: a subtree cut into pages of the configured size.
TEST_F(KorvoServerTest, FolderDownloadPagesTheSubtree) {
  // Pages of two entries: the subtree has "a.txt", "s" and "s/b.txt", so the three entries make
  // two pages.
  makeInstance(R"({"users": [{"email": "u@x.org", "password": "pw", "accounts": [7]}],
                   "accounts": [{"id": 7, "slug": "mysite"}], "page_size": 2})");
  control("/_test/" + std::to_string(instance_) + "/files",
          R"({"account": 7, "files": [{"path": "d/a.txt", "text": "abc", "mtime": 1000},
              {"path": "d/s/b.txt", "text": ""}]})");
  const std::vector<std::string> login = {"-u", "u@x.org:pw"};
  auto page = [&](const char* members) {
    Json::Value message = header(210000, parseJson(members));
    message["korvo_account"] = 7;
    return post("acct/mysite-7/download/folder.json", message, login);
  };
  // No page is named, which gives the first one.
  const Answer first = page(R"({"path": "/d", "hash": 1})");
  EXPECT_EQ(compact(first.response()["pagination"]), R"({"page":1,"total_pages":2})");
  ASSERT_EQ(first.response()["files"].size(), 2u) << first.body;
  EXPECT_EQ(first.response()["files"][0]["name"].asString(), "a.txt");
  EXPECT_EQ(first.response()["files"][0]["hash"].asString(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(first.response()["files"][0]["mtime"].asInt(), 1000);
  // The folder "s" is an entry of its own, although it was only created along with the file in it.
  EXPECT_EQ(first.response()["files"][1]["name"].asString(), "s");
  EXPECT_EQ(first.response()["files"][1]["type"].asString(), "dir");
  const Answer second = page(R"({"path": "/d", "hash": 0, "page": 2})");
  ASSERT_EQ(second.response()["files"].size(), 1u) << second.body;
  // Names are relative to the folder asked for, so the file below "s" comes with its partial path.
  EXPECT_EQ(second.response()["files"][0]["name"].asString(), "s/b.txt");
  // With "hash" 0 the member is absent, not empty.
  EXPECT_FALSE(second.response()["files"][0].isMember("hash"));
  // A page past the last is an error and not an empty list; "hash" takes 0 or 1, so true is
  // refused with the same code.
  expectFailure(page(R"({"path": "/d", "hash": 0, "page": 3})"), 210100, 1003);
  expectFailure(page(R"({"path": "/d", "hash": true})"), 210100, 1003);
}

}  // namespace
}  // namespace gf::test
