// Korvo login and publishing through gf-dispatch: the application's own
// receivers on the scripted toolkit, a staged tree whose api-base names a
// Korvo test server instance of the test's own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "../korvo/KorvoRefusals.h"
#include "JsonHelper.h"
#include "PublishDriverFixture.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "TestTime.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

const char* const kLoginAlert =
    "Please check that you've entered the correct information and try logging in again, or go to "
    "the Quillfern website to manage your account details.";

std::string sharedDb(const DriverHome& home) {
  return home.Root() + "/.local/share/Quillfern Software/Common/SharedSettings.qfs";
}

std::string sql(const DriverHome& home, const std::string& query) {
  const RunResult r = runProgram({"/usr/bin/sqlite3", "-batch", sharedDb(home), query});
  return r.out + r.err;
}

Json::Value upload(const std::string& path, const std::string& slug = "mysite") {
  Json::Value request(Json::objectValue);
  request["userEmail"] = "s@x.org";
  request["path"] = path;
  request["slug_id"] = slug;
  return request;
}

Json::Value Parse(const std::string& text) { return JsonHelper::ReadStringToJson(text); }

using PublishDriver = PublishDriverTest;

TEST_F(PublishDriver, LoginStoresTheAccountItsSitesAndTheLastUser) {
  auto driver = Start();
  LogIn(*driver);
  const Json::Value record = WaitStored(*driver);
  EXPECT_EQ(record["user_name"], kEmail);
  EXPECT_EQ(record["password"], kPassword);
  const std::string slugs = record["slugs"].asString();
  ASSERT_FALSE(slugs.empty());
  EXPECT_EQ(slugs.back(), '\n') << "the site list is stored as JSON text with its newline";
  const Json::Value sites = JsonHelper::ReadStringToJson(slugs)["response"]["korvo_accounts"];
  ASSERT_TRUE(sites.isArray());
  std::vector<std::string> names;
  for (const Json::Value& site : sites) names.push_back(site["slug"].asString());
  EXPECT_EQ(names, (std::vector<std::string>{"mysite", "other", "frozen"}));
  // The last user is stored just after the account.
  Json::Value lastUser;
  EXPECT_TRUE(waitUntil(
      [&] {
        lastUser = JsonHelper::ReadStringToJson(Send(*driver, 20000, 20110));
        return lastUser["server_name"] == kEmail;
      },
      std::chrono::seconds(10)))
      << JsonHelper::WriteJsonToString(lastUser);
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();

  EXPECT_EQ(sql(home, "SELECT ServerName, ServerUser, Protocol FROM TServers;"),
            "s@x.org (GF)|s@x.org|7\n");
  EXPECT_EQ(sql(home, "SELECT ESValue FROM TExtraSettings WHERE ESName = 'LAST_KORVO_VALID_USER';"),
            "s@x.org\n");
  EXPECT_TRUE(Journal("ShowDialog").empty());
  ExpectNoPasswordIn(home.LogText());
}

TEST_F(PublishDriver, AWrongPasswordShowsTheLoginAlertAndStoresNothing) {
  auto driver = Start();
  LogIn(*driver, "not the password");
  ASSERT_TRUE(WaitJournal("ShowDialog", 1));
  EXPECT_EQ(Journal("ShowDialog")[0]["message"], kLoginAlert);
  EXPECT_EQ(JsonHelper::ReadStringToJson(Send(*driver, 20000, 20108, std::string(R"({"server_name":"s@x.org"})")))
                ["user_name"],
            "");
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_EQ(sql(home, "SELECT count(*) FROM TServers WHERE Protocol = 7;"), "0\n");
}

// The address file must name the service: anything else ends a login with
// the alert and a publish with its failure, both before any request, and the
// log names the file.
TEST_F(PublishDriver, AnUnusableApiBaseMakesNoRequestAndNamesTheFile) {
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
  } cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"plain http", "http://127.0.0.1:1/api/korvo/\n"},
      {"other path", "https://127.0.0.1:1/api/other/\n"},
      {"two lines glued", "https://a/api/korvo/ https://b/api/korvo/\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content == nullptr)
      tree->RemoveApiBase();
    else
      tree->WriteApiBase(c.content);
    fs::remove(home.JournalPath());
    auto driver = Start();
    LogIn(*driver);
    ASSERT_TRUE(WaitJournal("ShowDialog", 1));
    EXPECT_EQ(Journal("ShowDialog")[0]["message"], kLoginAlert);
    EXPECT_EQ(Send(*driver, 12000, 12103, upload(StageFolder("Menu"))), "{}");
    EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
    EXPECT_TRUE(service->Log().empty()) << JsonHelper::WriteJsonToString(service->Log());
    EXPECT_NE(home.LogText().find(tree->ApiBaseFile()), std::string::npos) << home.LogText();
  }
}

// A port of 127.0.0.1 bound and never listened on: a connection to it is
// refused. With listen, one that takes connections and never says a word.
class LocalPort {
 public:
  explicit LocalPort(bool listens) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        (!listens || ::listen(fd_, 8) == 0) &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~LocalPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  LocalPort(const LocalPort&) = delete;
  LocalPort& operator=(const LocalPort&) = delete;
  int Port() const { return port_; }
  std::string ApiBase() const { return "https://127.0.0.1:" + std::to_string(port_) + "/api/korvo/\n"; }

 private:
  int fd_;
  int port_ = 0;
};

// A login that reaches no service does not ask the user to check what was
// typed: the alert says the service could not be reached, and why. A name
// that does not resolve is asked for in a network namespace of its own,
// without interfaces, so no query leaves the machine.
TEST_F(PublishDriver, ALoginThatReachesNoServiceSaysSoWithTheReason) {
  ASSERT_EQ(runProgram({"/usr/bin/unshare", "--net", "--", "/bin/true"}).exitCode, 0)
      << "a network namespace of its own is needed for the name that does not resolve";
  const LocalPort refusing(false);
  const LocalPort silent(true);
  ASSERT_TRUE(refusing.Port() != 0 && silent.Port() != 0);
  const std::string check = ". Check your connection to the Internet and try logging in again.";
  const struct {
    const char* name;
    std::string apiBase;
    bool isolated;
    std::string alert;
  } cases[] = {
      {"refused", refusing.ApiBase(), false,
       "The Korvo service at 127.0.0.1:" + std::to_string(refusing.Port()) +
           " could not be reached: it refused the connection or cannot be reached" + check},
      {"silent", silent.ApiBase(), false,
       "The Korvo service at 127.0.0.1:" + std::to_string(silent.Port()) +
           " could not be reached: it did not answer in time" + check},
      {"no such name", "https://korvo.invalid/api/korvo/\n", true,
       "The Korvo service at korvo.invalid could not be reached: its address does not resolve" + check},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree->WriteApiBase(c.apiBase);
    fs::remove(home.JournalPath());
    const std::vector<std::string> args{"--journal", home.JournalPath()};
    std::vector<std::string> isolated{"--net", "--", tree->Program()};
    isolated.insert(isolated.end(), args.begin(), args.end());
    auto driver = c.isolated ? std::make_unique<DriverProcess>("/usr/bin/unshare", isolated, home.Env())
                             : std::make_unique<DriverProcess>(tree->Program(), args, home.Env());
    LogIn(*driver);
    // The client's watch gives up on a silent service after 15 seconds.
    ASSERT_TRUE(WaitJournal("ShowDialog", 1, std::chrono::seconds(60))) << home.LogText();
    EXPECT_EQ(Journal("ShowDialog")[0]["message"].asString(), c.alert);
    EXPECT_EQ(Journal("ShowDialog").size(), 1u);
    EXPECT_EQ(Parse(Send(*driver, 20000, 20108, std::string(R"({"server_name":"s@x.org"})")))["user_name"], "");
    EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
    EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();
  }
}

TEST_F(PublishDriver, UploadOfAStagedFolderPutsEveryFileOnTheSite) {
  const std::string staged = StageFolder("Menu");
  const auto expected = LocalTree(staged + "/Menu");
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(PublishMenuUntilSuccess(*driver, upload(staged)));
  EXPECT_EQ(SiteTree("site/layouts/Menu/"), expected)
      << JsonHelper::WriteJsonToString(service->Tree(kSite));
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();
  EXPECT_EQ(PutCount(), expected.size());

  EXPECT_EQ(ControlValues("publish", "progress"),
            (std::vector<std::string>{"Upload", "Communicating with Korvo."}));
  ExpectEachFileOnce(expected);
  EXPECT_EQ(ControlValues("publish_success", "url"),
            std::vector<std::string>{SiteUrl() + "layouts/Menu/Menu.html"});
  ExpectNoPasswordIn(home.LogText());
  // A publish that worked logs no failure text made up from result 0.
  EXPECT_EQ(home.LogText().find("An unexpected error occurred: 0."), std::string::npos);
}

// The account lists "mysite" first: a publish to "other" ends with the
// address of "other", in the window's notification and in the success
// window, and that address serves the page just uploaded.
TEST_F(PublishDriver, APublishToASiteListedAfterAnotherEndsWithItsAddress) {
  const std::string staged = StageFolder("Menu");
  const auto expected = LocalTree(staged + "/Menu");
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(PublishMenuUntilSuccess(*driver, upload(staged, "other")));
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();

  const std::string folder = SiteUrl("other") + "layouts/Menu/";
  EXPECT_NE(home.LogText().find("eTypeMessage 23103 to Controller 23000 with message {\"url\":\"" +
                                folder + "\"}"),
            std::string::npos)
      << home.LogText();
  const std::vector<std::string> shown = ControlValues("publish_success", "url");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], folder + "Menu.html");
  long status = 0;
  EXPECT_EQ(service->Get(shown[0], &status), "<html><body>Menu</body></html>\n");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(SiteTree("site/layouts/Menu/", 8), expected);
  EXPECT_TRUE(SiteTree("", kSite).empty()) << JsonHelper::WriteJsonToString(service->Tree(kSite));
}

// The service's requests are JSON, which cannot carry a name that is not
// UTF-8. Read as ISO-8859-1 such a name led to its UTF-8 namesake, sent in
// its place while the publish ended as done, or to nothing: a file "of no
// size" that the service refused with an unrelated hash error (a folder too,
// its content left out). Now the publish fails before any file is sent and
// says which name it is.
TEST_F(PublishDriver, ANameThatIsNotUtf8FailsThePublishNamingItBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // below the layout folder
    const char* shown;
  };
  static const Case kCases[] = {
      {"a picture beside its UTF-8 namesake",
       {{"images/caf\xC3\xA9.png", "UTF-8 picture"}, {"images/caf\xE9.png", "Latin-1 picture"}},
       "/images/caf\xC3\xA9.png"},
      {"a folder", {{"r\xE9p/in.txt", "inside"}}, "/r\xC3\xA9p"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string staged = StageFolder("Menu");
    for (const auto& [path, bytes] : c.files) {
      fs::create_directories(fs::path(staged + "/Menu/" + path).parent_path());
      WriteFileBytes(staged + "/Menu/" + path, bytes);
    }
    auto driver = Start();
    Send(*driver, 10000, 10101, std::string(R"({"layout_name":"Menu"})"));
    LogIn(*driver);
    ASSERT_EQ(WaitStored(*driver)["user_name"], kEmail);
    EXPECT_EQ(Send(*driver, 12000, 12103, upload(staged)), "{}");
    ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(60), "control", "running"))
        << DriverHome::Read(home.JournalPath());
    EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
    EXPECT_EQ(ControlValues("publish", "notifications").back(),
              "The name of " + staged + "/Menu" + c.shown +
                  " (shown as ISO-8859-1) is not UTF-8: it cannot be sent.");
    EXPECT_EQ(ControlValues("publish", "running"), std::vector<std::string>{"0"});
    EXPECT_TRUE(Journal("ShowWindow").empty()) << DriverHome::Read(home.JournalPath());
    EXPECT_TRUE(Requests(200000).empty());
    EXPECT_EQ(PutCount(), 0u);
    EXPECT_TRUE(SiteTree("site/layouts/").empty());
    fs::remove_all(staged);
    fs::remove(home.JournalPath());
  }
}

TEST_F(PublishDriver, LoginFromThePanelShowsTheUserAndTheSites) {
  auto driver = Start();
  Send(*driver, 18000, 18104, std::string(R"({"view":18201})"));
  ASSERT_TRUE(Events(*driver, Parse(std::string(R"([{"window":"settings","event":"change","control":"user_email","value":"s@x.org"},)"
                                                R"({"window":"settings","event":"change","control":"user_pass","value":")") +
                                    kPassword + R"("},{"window":"settings","event":"action","control":"log_in"}])")));
  ASSERT_EQ(WaitStored(*driver)["password"], kPassword);
  ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(20), "control", "korvo_user"));
  // The sites are listed after the user is shown.
  const std::string base = SiteUrl().substr(0, SiteUrl().size() - std::string("mysite/").size());
  ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(20), "value", base + "frozen/"));
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_EQ(ControlValues("settings", "korvo_user").back(), kEmail);
  std::vector<std::string> sites = ControlValues("settings", "sites");
  ASSERT_GE(sites.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(sites.end() - 3, sites.end()),
            (std::vector<std::string>{base + "mysite/", base + "other/", base + "frozen/"}));
  EXPECT_EQ(sql(home, "SELECT ServerName, ServerUser FROM TServers;"), "s@x.org (GF)|s@x.org\n");
  ExpectNoPasswordIn(home.LogText());
  ExpectNoPasswordIn(DriverHome::Read(home.JournalPath()));
}

// The publish action of a saved project with a site: save check, both
// checkpoints, staging, export and upload, then the page's address.
TEST_F(PublishDriver, ThePublishActionUploadsTheExportedProject) {
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(SavedProject(*driver, "Menu A", "mysite"));
  LogIn(*driver);
  ASSERT_EQ(WaitStored(*driver)["user_name"], kEmail);
  Send(*driver, 11000, 11106);
  ASSERT_TRUE(WaitJournal("ShowWindow", 1, std::chrono::seconds(60), "window", "publish_success"))
      << DriverHome::Read(home.JournalPath()) << home.LogText();
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();

  const auto expected = LocalTree(home.Working() + "/upload/layouts/Menu A");
  EXPECT_TRUE(expected.count("Menu A.html"));
  EXPECT_EQ(SiteTree("site/layouts/Menu A/"), expected);
  EXPECT_EQ(Journal("ShowWindow").front()["window"], "publish");
  EXPECT_EQ(ControlValues("publish", "running"), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(ControlValues("publish", "cancel"), std::vector<std::string>{"1"});
  EXPECT_EQ(ControlValues("publish", "progress"),
            (std::vector<std::string>{"Upload", "Communicating with Korvo."}));
  ExpectEachFileOnce(expected);
  // The window gives the uploaded page itself, which any web server serves.
  EXPECT_EQ(ControlValues("publish_success", "url"),
            std::vector<std::string>{SiteUrl() + "layouts/Menu%20A/Menu%20A.html"});
  EXPECT_EQ(Journal("ShowDialog").size(), 0u);
}

TEST_F(PublishDriver, WithoutASiteThePublishActionAsksForOne) {
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(SavedProject(*driver, "Menu", ""));
  Send(*driver, 11000, 11106);
  ASSERT_TRUE(WaitJournal("ShowDialog", 1));
  EXPECT_EQ(Journal("ShowDialog")[0]["message"], "Choose a Korvo site");
  // The action waits at the site checkpoint: nothing continued it.
  EXPECT_EQ(JsonHelper::ReadStringToJson(Send(*driver, 11000, 11120))["enum"], 11209);
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_TRUE(service->Log().empty());
  EXPECT_TRUE(Journal("ShowWindow").empty());
}

// Without a site the sheet's Continue opens the settings window on its
// Publish view: a login there lists the sites, a double click chooses one
// and hides the window, and its loss of the focus stores the site and lets
// the publish go on to it.
TEST_F(PublishDriver, WithoutASiteTheSettingsWindowChoosesOneAndThePublishGoesOn) {
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(SavedProject(*driver, "Menu", ""));
  ASSERT_TRUE(Script(*driver, Parse(R"({"dialogs":[{"button":0}]})")));
  Send(*driver, 11000, 11106);
  ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(30), "value", "login"));
  EXPECT_EQ(Journal("ShowWindow").back()["window"], "settings");
  ASSERT_TRUE(Events(*driver, Parse(std::string(R"([{"window":"settings","event":"key"},)"
                                                R"({"window":"settings","event":"change","control":"user_email","value":"s@x.org"},)"
                                                R"({"window":"settings","event":"change","control":"user_pass","value":")") +
                                    kPassword + R"("},{"window":"settings","event":"action","control":"user_pass"}])")));
  // Once for the refill of the key window, once for the account.
  ASSERT_TRUE(WaitJournal("SelectListRow", 2, std::chrono::seconds(30), "control", "sites"))
      << "the account did not reach the window";
  EXPECT_EQ(ControlValues("settings", "view").back(), "account");
  const std::vector<std::string> rows = ControlValues("settings", "sites");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 3], SiteUrl()) << "mysite comes first";
  // GTK reports the hidden window's loss of the focus; the script says it.
  ASSERT_TRUE(Events(*driver, Parse(R"([{"window":"settings","event":"double","control":"sites","row":0},)"
                                    R"({"window":"settings","event":"resign"}])")));
  ASSERT_TRUE(WaitJournal("ShowWindow", 1, std::chrono::seconds(60), "window", "publish_success"))
      << DriverHome::Read(home.JournalPath()) << home.LogText();
  EXPECT_EQ(Journal("HideWindow").front()["window"], "settings");
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_EQ(SiteTree("site/layouts/Menu/"), LocalTree(home.Working() + "/upload/layouts/Menu"));
  ExpectNoPasswordIn(home.LogText());
  ExpectNoPasswordIn(DriverHome::Read(home.JournalPath()));
}

TEST_F(PublishDriver, AFailureShowsTheTasksTextAndRetryPublishes) {
  ASSERT_TRUE(Fault(R"({"message_id":200000,"kind":"errors","count":1})"));
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(SavedProject(*driver, "Menu", "mysite"));
  LogIn(*driver);
  ASSERT_EQ(WaitStored(*driver)["user_name"], kEmail);
  Send(*driver, 11000, 11106);
  ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(60), "control", "retry") &&
              WaitJournal("SetControlValue", 2, std::chrono::seconds(60), "control", "running"));
  // The failure's lines go to the window before its end does.
  ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(10), "value",
                          "Error while connecting to Korvo"));
  EXPECT_EQ(ControlValues("publish", "progress").back(), "Error while connecting to Korvo");
  const std::string failure = ControlValues("publish", "notifications").back();
  EXPECT_FALSE(failure.empty());
  EXPECT_NE(failure, "Uploading to Korvo...");
  EXPECT_EQ(ControlValues("publish", "running").back(), "0");
  EXPECT_EQ(ControlValues("publish", "retry").back(), "1");
  EXPECT_TRUE(Journal("ShowWindow").size() == 1u);

  ASSERT_TRUE(Events(*driver, Parse(R"([{"window":"publish","event":"action","control":"retry"}])")));
  EXPECT_TRUE(WaitJournal("ShowWindow", 1, std::chrono::seconds(60), "window", "publish_success"))
      << DriverHome::Read(home.JournalPath());
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_EQ(SiteTree("site/layouts/Menu/"), LocalTree(home.Working() + "/upload/layouts/Menu"));
}

// The cancel comes while the server holds the page's body: the transaction
// is closed with reason 3, the window hears nothing more, and the next
// publish goes through.
TEST_F(PublishDriver, CancelDuringAStalledUploadClosesTheTransaction) {
  ASSERT_TRUE(Fault(R"({"message_id":300200,"name":"Menu.html","kind":"stall_body","after_bytes":0,)"
                    R"("seconds":30})"));
  auto driver = Start();
  ASSERT_NO_FATAL_FAILURE(SavedProject(*driver, "Menu", "mysite"));
  LogIn(*driver);
  ASSERT_EQ(WaitStored(*driver)["user_name"], kEmail);
  Send(*driver, 11000, 11106);
  ASSERT_TRUE(WaitJournal("SetControlValue", 1, std::chrono::seconds(60), "value", "Menu.html"));
  ASSERT_TRUE(waitUntil([this] { return !service->Stalls().empty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(Send(*driver, 12000, 12107), "");
  waitUntil([this] { return !Requests(400000).empty(); }, std::chrono::seconds(15));
  ASSERT_EQ(Requests(400000).size(), 1u);
  EXPECT_EQ(Requests(400000)[0]["reason_code"], 3);
  const size_t lines = ControlValues("publish", "notifications").size();

  service->ClearFaults();
  Send(*driver, 23000, 23100);
  EXPECT_TRUE(WaitJournal("ShowWindow", 1, std::chrono::seconds(60), "window", "publish_success"))
      << DriverHome::Read(home.JournalPath());
  EXPECT_GT(ControlValues("publish", "notifications").size(), lines);
  // The driver has ended in order: all the cancelled publish could still
  // have told the window is in the journal now.
  EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
  EXPECT_THAT(ControlValues("publish", "retry"), ::testing::Not(::testing::Contains("1")))
      << "a failure was reported";
  size_t successes = 0;
  for (const Json::Value& shown : Journal("ShowWindow")) successes += shown["window"] == "publish_success" ? 1 : 0;
  EXPECT_EQ(successes, 1u) << DriverHome::Read(home.JournalPath());
  // The new transaction ends with a close of its own, not a cancel.
  ASSERT_EQ(Requests(400000).size(), 2u);
  EXPECT_NE(Requests(400000)[1]["reason_code"], 3) << JsonHelper::WriteJsonToString(Requests(400000)[1]);
}

// Input ends while a file's body is held by the server: the driver still
// ends in order, quickly, with the transfer workers joined while the log
// is open.
TEST_F(PublishDriver, EndOfInputMidPublishExitsCleanlyWithTheWorkersJoined) {
  const std::string staged = StageFolder("Menu");
  ASSERT_TRUE(Fault(R"({"message_id":300200,"name":"Menu.html","kind":"stall_body","after_bytes":0,)"
                    R"("seconds":30})"));
  auto driver = Start();
  LogIn(*driver);
  ASSERT_EQ(WaitStored(*driver)["user_name"], kEmail);
  EXPECT_EQ(Send(*driver, 12000, 12103, upload(staged)), "{}");
  // The transaction is open and the server holds the body on its way.
  ASSERT_TRUE(waitUntil([this] { return !service->Stalls().empty(); }, std::chrono::seconds(20)))
      << home.LogText();
  ASSERT_FALSE(Requests(200000).empty());

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(driver->Finish(std::chrono::seconds(10)), 0) << driver->Errors();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();
  const std::string log = home.LogText();
  EXPECT_NE(log.find("Killing threads"), std::string::npos) << log;
  ExpectNoPasswordIn(log);
}

// The service refuses the publish at some step and input ends right after
// the refusal came: whatever the client queued after it (the error close)
// is let go with the client, the driver ends in order, quickly, and no job
// reports into a client that is gone. One test a refusal, so a parallel run
// spreads them.
class PublishDriverRefusal : public PublishDriverTest,
                             public ::testing::WithParamInterface<KorvoRefusal> {};

TEST_P(PublishDriverRefusal, EndOfInputRightAfterItExitsCleanly) {
  const KorvoRefusal& c = GetParam();
  const std::string staged = StageFolder("Menu");
  // The client has told the publish window of the failure; the error close
  // then waits behind the worker's pause.
  const std::string reported = "dispatching message eTypeMessage 23104";
  // The end meets the refusal's handling at two points: right after the
  // refused request came, and once the failure is reported with the error
  // close queued behind it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
    ASSERT_TRUE(service->ClearFaults());
    ASSERT_TRUE(Fault(c.fault));
    auto sent = [this, &c]() { return c.messageId != 0 ? Requests(c.messageId).size() : PutCount(); };
    const size_t seen = sent();
    // A file the site does not hold yet: every round has one to send.
    WriteFileBytes(staged + "/Menu/round.txt", std::string(c.name) + " " + std::to_string(round) + "\n");
    auto driver = Start();
    LogIn(*driver);
    ASSERT_EQ(WaitStored(*driver)["user_name"], kEmail);
    // Each driver starts its own log: only what comes after this counts.
    const size_t mark = home.LogText().size();
    EXPECT_EQ(Send(*driver, 12000, 12103, upload(staged)), "{}");
    ASSERT_TRUE(waitUntil([&] { return sent() > seen; }, std::chrono::seconds(30)))
        << "the refused request never came\n" << home.LogText();
    if (round == 1) {
      ASSERT_TRUE(waitUntil([&] { return home.LogText().find(reported, mark) != std::string::npos; },
                            std::chrono::seconds(30)))
          << "the failure was never reported\n" << home.LogText();
    }

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->Finish(std::chrono::seconds(15)), 0) << driver->Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
    EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, PublishDriverRefusal, ::testing::ValuesIn(kKorvoRefusals),
                         [](const ::testing::TestParamInfo<KorvoRefusal>& info) {
                           return testNameOf(info.param.name);
                         });

}  // namespace
}  // namespace gf::test
