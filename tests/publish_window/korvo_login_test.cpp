#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsWindowRig.h"
#include "TestTime.h"

namespace gf::test {
namespace {

const char* const kPassword = "s3cret-pw";

std::string loginRequest(const std::string& email, const std::string& password) {
  Json::Value request(Json::objectValue);
  request["userEmail"] = email;
  request["userPassword"] = password;
  return JsonHelper::WriteJsonToString(request);
}

struct KorvoLoginTest : SettingsWindowTest {
  KorvoLoginTest() { window.showWindow(); }
  // The logins sent so far, once `count` have arrived (bounded wait).
  std::vector<std::string> logins(size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent.Of(eMsgNetworkKorvoStartGetAccountInfo).size() < count &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sent.Of(eMsgNetworkKorvoStartGetAccountInfo);
  }
};

// Log In, or Return in the password field while Log In is enabled, sends
// 12100 from a thread of its own with both fields, read on the main thread.
TEST_F(KorvoLoginTest, LogInSendsTheFieldsReadOnTheMainThread) {
  struct Case {
    const char* name;
    const char* email;
    const char* password;
    const char* control;
    bool sends;
  };
  const Case cases[] = {
      {"Log In", "ann@example.com", kPassword, "log_in", true},
      {"Return in the password", "bob@example.com", kPassword, "user_pass", true},
      {"no password", "carl@example.com", "", "log_in", false},
      {"no e-mail", "", kPassword, "log_in", false},
      {"Return without a password", "dan@example.com", "", "user_pass", false},
      {"Return in the e-mail", "eve@example.com", kPassword, "user_email", false},
  };
  std::mutex lock;
  std::vector<std::string> offMainReads;
  toolkit.SetJournalSink([&](const std::string& line) {
    if (line.find("\"ControlValue\"") == std::string::npos || toolkit.IsMainThread()) return;
    std::lock_guard<std::mutex> guard(lock);
    offMainReads.push_back(line);
  });
  network.hook = [&](int, const std::string&) {
    EXPECT_FALSE(toolkit.IsMainThread()) << "the main thread never waits on the network";
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type("user_email", c.email);
    type("user_pass", c.password);
    click(c.control);
    if (c.sends) expected.push_back(loginRequest(c.email, c.password));
    EXPECT_EQ(logins(expected.size()), expected);
  }
  panel.Stop();
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo), expected);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_TRUE(offMainReads.empty()) << offMainReads.front();
}

// Fields the core filled enable Log In as typing does; once joined for
// termination no login starts.
TEST_F(KorvoLoginTest, FilledFieldsLogInUntilTermination) {
  fill("ann@example.com", kPassword, "");
  EXPECT_EQ(field("log_in"), "1");
  click("log_in");
  EXPECT_EQ(logins(1), std::vector<std::string>{loginRequest("ann@example.com", kPassword)});
  panel.Stop();
  click("log_in");
  panel.Stop();
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo).size(), 1u);
}

// A login whose failure alert waits on the main queue ends once the queue
// is shut down: termination joins it without hanging.
TEST_F(KorvoLoginTest, ALoginWaitingOnTheMainQueueIsJoinedAtTermination) {
  // The login asks the main queue only once the click's own drain is over:
  // a drain still running would serve it.
  std::promise<void> clicked;
  std::shared_future<void> afterClick = clicked.get_future().share();
  std::atomic<bool> ran{true};
  network.hook = [&, afterClick](int, const std::string&) {
    afterClick.wait();
    ran = toolkit.RunOnMain([] {});
  };
  std::promise<void> queued;
  std::future<void> workQueued = queued.get_future();
  std::once_flag once;
  type("user_email", "ann@example.com");
  type("user_pass", kPassword);
  click("log_in");
  toolkit.SetWakeup([&] { std::call_once(once, [&] { queued.set_value(); }); });
  clicked.set_value();
  EXPECT_EQ(std::future_status::ready, workQueued.wait_for(scaled(std::chrono::seconds(10))));
  toolkit.ShutdownMainQueue();
  toolkit.SetWakeup({});
  panel.Stop();
  EXPECT_FALSE(ran);
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo).size(), 1u);
}

TEST_F(KorvoLoginTest, TheRememberBoxSendsItsState) {
  user(R"({"window":"settings","event":"action","control":"remember_korvo","value":"1"},
          {"window":"settings","event":"action","control":"remember_korvo","value":"0"})");
  EXPECT_EQ(sent.Of(eMsgPrefsSetRememberKorvo),
            (std::vector<std::string>{JsonHelper::WriteMember("remember_korvo", true),
                                      JsonHelper::WriteMember("remember_korvo", false)}));
}

// The password reaches neither the journal in clear, however it is set,
// nor 18101, which the core stores as project data.
TEST_F(KorvoLoginTest, ThePasswordStaysOutOfTheJournalAndTheStoredSettings) {
  type("user_pass", kPassword);
  fill("ann@example.com", kPassword, "");
  EXPECT_EQ(field("user_pass"), kPassword);
  click("log_in");
  panel.Stop();
  const std::string stored = route(eInterfaceSettings, eMsgSettingsGetSettingsUI);
  EXPECT_EQ(stored.find(kPassword), std::string::npos) << stored;
  EXPECT_FALSE(JsonHelper::ReadStringToJson(stored).isMember("user_pass"));
  bool masked = false;
  for (const auto& line : toolkit.Journal()) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    masked = masked || line.find("\"***\"") != std::string::npos;
  }
  EXPECT_TRUE(masked);
}

// 16100 fills the panel: the user, the sites by address, and the chosen
// site: the current one when listed (the last of equal ids), else a lone
// site, else none.
TEST_F(KorvoLoginTest, AnAccountFillsThePanelAndChoosesTheSite) {
  const char* const ann = R"({"slug":"ann","site_url":"https://ann.example/"})";
  const char* const bob = R"({"slug":"bob","site_url":"https://bob.example/"})";
  const char* const bob2 = R"({"slug":"bob","site_url":"https://bob2.example/"})";
  struct Case {
    const char* name;
    std::string sites;
    const char* current;
    const char* lines;
    int row;
    const char* chosen;
  };
  const Case cases[] = {
      {"no site", "[]", "old", "", -1, ""},
      {"one site, none current", std::string("[") + ann + "]", "", "https://ann.example/", 0, "ann"},
      {"one site, another current", std::string("[") + ann + "]", "gone", "https://ann.example/", 0,
       "ann"},
      {"two sites, current listed", std::string("[") + ann + "," + bob + "]", "bob",
       "https://ann.example/\nhttps://bob.example/", 1, "bob"},
      {"two sites, first current", std::string("[") + ann + "," + bob + "]", "ann",
       "https://ann.example/\nhttps://bob.example/", 0, "ann"},
      {"two sites, current not listed", std::string("[") + ann + "," + bob + "]", "carl",
       "https://ann.example/\nhttps://bob.example/", -1, ""},
      {"two sites, none current", std::string("[") + ann + "," + bob + "]", "",
       "https://ann.example/\nhttps://bob.example/", -1, ""},
      {"equal ids: the last wins", std::string("[") + bob + "," + ann + "," + bob2 + "]", "bob",
       "https://bob.example/\nhttps://ann.example/\nhttps://bob2.example/", 2, "bob"},
      {"a site without address shows its id", R"([{"slug":"ann"},{"slug":"bob","site_url":"https://b/"}])",
       "ann", "ann\nhttps://b/", 0, "ann"},
      {"a line break stays in its row", R"([{"slug":"a","site_url":"x\ny"},{"slug":"b","site_url":"z"}])",
       "b", "x y\nz", 1, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a listed site survives a refill: list it first.
    const std::string current = c.current;
    account(current.empty() ? "[]" : R"([{"slug":")" + current + R"("}])", "old@example.com");
    fill("ann@example.com", "pw", current);
    ASSERT_EQ(chosenSite(), current);
    account(c.sites);
    EXPECT_EQ(field("korvo_user"), "ann@example.com");
    EXPECT_EQ(field("sites"), c.lines);
    EXPECT_EQ(selectedRow(), c.row);
    EXPECT_EQ(chosenSite(), c.chosen);
  }
}

// The core refills the window after the sites came (18102 sends 16100
// first): the project's site is chosen again by the same rule.
TEST_F(KorvoLoginTest, RefillingChoosesTheProjectSiteAmongTheListedOnes) {
  account(R"([{"slug":"ann","site_url":"https://a/"},{"slug":"bob","site_url":"https://b/"}])");
  struct Case {
    const char* slug;
    int row;
    const char* chosen;
  };
  const Case cases[] = {{"bob", 1, "bob"}, {"ann", 0, "ann"}, {"gone", -1, ""}, {"", -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug);
    fill("ann@example.com", "pw", c.slug);
    EXPECT_EQ(selectedRow(), c.row);
    EXPECT_EQ(chosenSite(), c.chosen);
  }
}

// A worker's 16100 after the main queue was shut down changes nothing and
// does not wait.
TEST_F(KorvoLoginTest, AnAccountAfterTheQueueWasShutDownChangesNothing) {
  toolkit.ShutdownMainQueue();
  const size_t before = toolkit.Journal().size();
  std::thread worker([&] {
    route(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount,
          R"({"response":{"user_account":{"email_address":"x@example.com"},"korvo_accounts":[{"slug":"x"}]}})");
  });
  worker.join();
  EXPECT_EQ(controlChanges(toolkit, before), std::vector<std::string>{});
}

}  // namespace
}  // namespace gf::test
