#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Delegates/PreferencesDelegate.h"
#include "Interfaces/FileSystem.h"
#include "Interfaces/Preferences.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempHome.h"

namespace {

using gf::test::RecordingLogger;
using gf::test::RecordingReceiver;
using gf::test::TempHome;
using JsonHelper::ReadStringToJson;

// Receiver 20000 as far as the window uses it: a stored level and save-alert
// flag, and a record of what the window stores.
class StoredPreferences final : public MessageReceiver {
 public:
  // Answers just the four messages registered here. The receiver does not attach itself; the
  // fixture does that.
  explicit StoredPreferences(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(eMsgPrefsGetLogLevel, &StoredPreferences::GetLevel);
    RegisterHandler(eMsgPrefsSetLogLevel, &StoredPreferences::SetLevel);
    RegisterHandler(eMsgPrefsGetShowSaveAlert, &StoredPreferences::GetAlert);
    RegisterHandler(eMsgPrefsSetShowSaveAlert, &StoredPreferences::SetAlert);
  }
  int level = eLogLevelDebug;
  bool alert = true;
  // Each entry is a fixed number for the message, a space and the raw request, so tests can check
  // both the order and the exact text.
  std::vector<std::string> stored;

 private:
  std::string GetLevel(const std::string&) { return JsonHelper::WriteMember("level", level); }
  std::string GetAlert(const std::string&) {
    return JsonHelper::WriteMember("show_save_alert", alert);
  }
  // Records the text before it is parsed, so the entry shows what the window sent even if the
  // level in it is unusable.
  std::string SetLevel(const std::string& text) {
    stored.push_back("20101 " + text);
    level = JsonHelper::GetInt(ReadStringToJson(text), "level");
    return "{}";
  }
  std::string SetAlert(const std::string& text) {
    stored.push_back("20113 " + text);
    alert = JsonHelper::GetBool(ReadStringToJson(text), "show_save_alert");
    return "{}";
  }
};

// The order of the members matters: the toolkit and the router come first because the others take
// their addresses, and the delegate precedes the window that points to it.
struct PreferencesWindowTest : ::testing::Test {
  TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files{toolkit, &router};
  StoredPreferences settings{&router};
  // Records requests for the alert dialog, so a test can count them.
  RecordingReceiver alerts{&router, {eMsgAlertsDisplayEditorAlertDialog}};
  RecordingLogger logger{&router};
  PreferencesDelegate delegate{toolkit, &router};
  Preferences window{&delegate, &router};

  // Attaches the receivers before any event is played. Nothing fills the controls here; a test
  // does that with a key event or a message.
  PreferencesWindowTest() {
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eControllerPreferences, &settings);
    router.AttachReceiver(eInterfaceAlerts, &alerts);
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfacePreferences, &window);
  }
  // Takes a JSON array of events. An empty result from AddScript means the script was accepted,
  // and Drain plays it before returning, so checks can follow directly. A failed assertion leaves
  // only this function, not the calling test.
  void user(const std::string& events) {
    ASSERT_EQ(toolkit.AddScript(ReadStringToJson("{\"events\":" + events + "}")), "");
    toolkit.Drain();
  }
  std::string control(const char* name) { return toolkit.ControlValue(PreferencesDelegate::kWindow, name); }
  // Joins the three states in a fixed order: "010" means logging off, the open button enabled and
  // the save box clear.
  std::string controls() { return control("log") + control("open_log") + control("save_alert"); }
  std::string route(int message, std::string text) {
    router.RouteMessage(eInterfacePreferences, message, text);
    return text;
  }
};

// 21101 fills the log box, the open button and the save box, and replies
// its own text; without a usable "level" it only logs.
TEST_F(PreferencesWindowTest, FillingRepliesItsArgumentOrLogsAMissingLevel) {
  struct Case {
    const char* request;
    bool filled;
    const char* controls;  // log, open_log, save_alert after the request
  };
  // Level 19200 clears the log box and the other numbers set it. A missing or mistyped flag counts
  // as false, so "yes" disables the open button, but an unusable level refuses the request as a
  // whole.
  const Case cases[] = {
      {R"({"level":19205,"log_exist":true,"show_save_alert":true})", true, "111"},
      {R"({"level":19200,"log_exist":true,"show_save_alert":false})", true, "010"},
      {R"({"level":19201})", true, "100"},
      {R"({"level":19204,"log_exist":"yes","show_save_alert":"on","extra":[1]})", true, "100"},
      {R"({"log_exist":true,"show_save_alert":true})", false, "010"},
      {R"({"level":"19205","log_exist":true})", false, "010"},
      {"", false, "010"},
      {"[19205]", false, "010"},
      {"not json", false, "010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Puts the controls into a known state before each case. If "010" is still there after a
    // refused request, no control was touched, although some of those requests carry valid flags.
    route(eMsgPrefsWindowSetPreferencesUI, R"({"level":19200,"log_exist":true})");
    ASSERT_EQ(controls(), "010");
    const size_t logged = logger.LinesOf(eMsgLoggerError).size();
    // An accepted request comes back unchanged and a refused one comes back empty.
    EXPECT_EQ(route(eMsgPrefsWindowSetPreferencesUI, c.request), c.filled ? c.request : "");
    EXPECT_EQ(controls(), c.controls);
    const auto errors = logger.LinesOf(eMsgLoggerError);
    if (c.filled) {
      EXPECT_EQ(errors.size(), logged);
    } else {
      ASSERT_EQ(errors.size(), logged + 1);
      EXPECT_EQ(errors.back(), "Missing \"level\" param on SetPreferencesUI");
    }
  }
}

// 21103 sets the two members the window knows in whatever object it gets.
TEST_F(PreferencesWindowTest, ReadingSetsLevelAndSaveAlertInItsArgument) {
  struct Case {
    const char* request;
    const char* window;  // 21101 beforehand
    const char* reply;
  };
  // The level is rebuilt from the box, so 19205 and 19203 both come back as 19204, and 19200
  // stays. Members the window does not know are kept, as "a" is, while an array, a number, null or
  // empty text is replaced by a new object.
  const Case cases[] = {
      {"", R"({"level":19205,"show_save_alert":true})",
       "{\"level\":19204,\"show_save_alert\":true}\n"},
      {R"({"a":[1],"level":19202,"show_save_alert":true})", R"({"level":19200})",
       "{\"a\":[1],\"level\":19200,\"show_save_alert\":false}\n"},
      {"null", R"({"level":19203})", "{\"level\":19204,\"show_save_alert\":false}\n"},
      {"[1,2]", R"({"level":19200,"show_save_alert":true})",
       "{\"level\":19200,\"show_save_alert\":true}\n"},
      {"7", R"({"level":19200})", "{\"level\":19200,\"show_save_alert\":false}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    route(eMsgPrefsWindowSetPreferencesUI, c.window);
    EXPECT_EQ(route(eMsgPrefsWindowGetPreferencesUI, c.request), c.reply);
  }
}

// The box has two states: any level but off comes back as info.
TEST_F(PreferencesWindowTest, LeavingTheWindowStoresTheLevelTheBoxStandsFor) {
  struct Case {
    int stored;
    const char* box;
    int storedAfter;
  };
  const Case cases[] = {{eLogLevelDebug, "1", eLogLevelInfo},
                        {eLogLevelInfo, "1", eLogLevelInfo},
                        {eLogLevelFatal, "1", eLogLevelInfo},
                        {eLogLevelOff, "0", eLogLevelOff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    settings.level = c.stored;
    // Loads the seeded level into the box. The resign event below stores it without any click in
    // between, so debug turns into info just by opening and leaving the window.
    user(R"([{"window":"preferences","event":"key"}])");
    EXPECT_EQ(control("log"), c.box);
    user(R"([{"window":"preferences","event":"resign"}])");
    EXPECT_EQ(settings.level, c.storedAfter);
  }
}

TEST_F(PreferencesWindowTest, OpeningFillsTheWindowFromTheSettings) {
  settings.level = eLogLevelOff;
  settings.alert = false;
  user(R"([{"window":"preferences","event":"key"}])");
  EXPECT_EQ(control("log"), "0");
  EXPECT_EQ(control("save_alert"), "0");
  EXPECT_EQ(control("open_log"), "0") << "no log file yet";

  // The folder must exist first, because an output stream creates the file but not its parents.
  boost::filesystem::create_directories(home.DataFolder());
  std::ofstream(home.LogFile()) << "log";
  settings.level = eLogLevelDebug;
  settings.alert = true;
  std::string text;
  // Refills the window by message, with no key event. The settings and the presence of the log
  // file must be looked up again, since both changed after the first filling.
  router.RouteMessage(eInterfacePreferences, eMsgPrefsWindowSetPreferences, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(control("log"), "1");
  EXPECT_EQ(control("save_alert"), "1");
  EXPECT_EQ(control("open_log"), "1");
}

TEST_F(PreferencesWindowTest, ClosingStoresInfoOrOffWhateverWasStored) {
  settings.level = eLogLevelDebug;
  user(R"([{"window":"preferences","event":"key"},
           {"window":"preferences","event":"resign"}])");
  // Guards the two index accesses below.
  ASSERT_EQ(settings.stored.size(), 2u);
  // The level request carries everything read from the window, the save flag included; the second
  // request holds that flag alone.
  EXPECT_EQ(settings.stored[0], "20101 {\"level\":19204,\"show_save_alert\":true}\n");
  EXPECT_EQ(settings.stored[1], "20113 {\"show_save_alert\":true}\n");

  // There is no key event here, so the controls are not reloaded and the clicks are what gets
  // stored.
  user(R"([{"window":"preferences","event":"action","control":"log","value":"0"},
           {"window":"preferences","event":"action","control":"save_alert","value":"0"},
           {"window":"preferences","event":"resign"}])");
  EXPECT_EQ(settings.level, eLogLevelOff);
  EXPECT_FALSE(settings.alert);
}

TEST_F(PreferencesWindowTest, RestartNoticeIsShownOncePerRun) {
  // Two clicks and the routed message below change the level three times, and a single alert
  // request must result.
  user(R"([{"window":"preferences","event":"action","control":"log","value":"0"},
           {"window":"preferences","event":"action","control":"log","value":"1"}])");
  std::string text;
  router.RouteMessage(eInterfacePreferences, eMsgPrefsWindowChangeLogLevel, text);
  ASSERT_EQ(alerts.requests.size(), 1u);
  EXPECT_EQ(alerts.requests[0].second,
            "{\"message\":\"You need to reopen the application to apply the changes.\","
            "\"okButton\":\"OK\"}\n");
}

TEST_F(PreferencesWindowTest, OpenLogFileHandsTheLogPathToTheLauncher) {
  user(R"([{"window":"preferences","event":"action","control":"open_log"}])");
  // The toolkit notes its calls as lines of JSON, so the test finds the launch there and reads the
  // path from it. No log file was written in this test; the path is handed over all the same.
  const auto journal = toolkit.Journal();
  const auto opened = std::find_if(journal.begin(), journal.end(), [](const std::string& line) {
    return line.find("\"call\":\"OpenFile\"") != std::string::npos;
  });
  // Must stop the test if no such call was made, since the iterator is dereferenced next.
  ASSERT_NE(opened, journal.end());
  EXPECT_EQ(JsonHelper::GetString(ReadStringToJson(*opened), "path"), home.LogFile());
}

}  // namespace
