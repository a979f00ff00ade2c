#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Interfaces/FileSystem.h"
#include "Interfaces/Preferences.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempHome.h"

namespace {

using gf::test::RecordingReceiver;
using gf::test::TempHome;
using JsonHelper::ReadStringToJson;

// Receiver 20000 as far as the window uses it: a stored level and save-alert
// flag, and a record of what the window stores.
class StoredPreferences final : public MessageReceiver {
 public:
  explicit StoredPreferences(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(eMsgPrefsGetLogLevel, &StoredPreferences::GetLevel);
    RegisterHandler(eMsgPrefsSetLogLevel, &StoredPreferences::SetLevel);
    RegisterHandler(eMsgPrefsGetShowSaveAlert, &StoredPreferences::GetAlert);
    RegisterHandler(eMsgPrefsSetShowSaveAlert, &StoredPreferences::SetAlert);
  }
  int level = eLogLevelDebug;
  bool alert = true;
  std::vector<std::string> stored;

 private:
  std::string GetLevel(const std::string&) { return JsonHelper::WriteMember("level", level); }
  std::string GetAlert(const std::string&) {
    return JsonHelper::WriteMember("show_save_alert", alert);
  }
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

struct PreferencesWindowTest : ::testing::Test {
  TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files{toolkit, &router};
  StoredPreferences settings{&router};
  RecordingReceiver alerts{&router, {eMsgAlertsDisplayEditorAlertDialog}};
  Preferences window{toolkit, &router};

  PreferencesWindowTest() {
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eControllerPreferences, &settings);
    router.AttachReceiver(eInterfaceAlerts, &alerts);
    router.AttachReceiver(eInterfacePreferences, &window);
  }
  void user(const std::string& events) {
    ASSERT_EQ(toolkit.AddScript(ReadStringToJson("{\"events\":" + events + "}")), "");
    toolkit.Drain();
  }
  std::string control(const char* name) { return toolkit.ControlValue(Preferences::kWindow, name); }
};

TEST_F(PreferencesWindowTest, OpeningFillsTheWindowFromTheSettings) {
  settings.level = eLogLevelOff;
  settings.alert = false;
  user(R"([{"window":"preferences","event":"key"}])");
  EXPECT_EQ(control("log"), "0");
  EXPECT_EQ(control("save_alert"), "0");
  EXPECT_EQ(control("open_log"), "0") << "no log file yet";

  boost::filesystem::create_directories(home.DataFolder());
  std::ofstream(home.LogFile()) << "log";
  settings.level = eLogLevelDebug;
  settings.alert = true;
  std::string text;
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
  ASSERT_EQ(settings.stored.size(), 2u);
  EXPECT_EQ(settings.stored[0], "20101 {\"level\":19204,\"show_save_alert\":true}\n");
  EXPECT_EQ(settings.stored[1], "20113 {\"show_save_alert\":true}\n");

  user(R"([{"window":"preferences","event":"action","control":"log","value":"0"},
           {"window":"preferences","event":"action","control":"save_alert","value":"0"},
           {"window":"preferences","event":"resign"}])");
  EXPECT_EQ(settings.level, eLogLevelOff);
  EXPECT_FALSE(settings.alert);
}

TEST_F(PreferencesWindowTest, RestartNoticeIsShownOncePerRun) {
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
  const auto journal = toolkit.Journal();
  const auto opened = std::find_if(journal.begin(), journal.end(), [](const std::string& line) {
    return line.find("\"call\":\"OpenFile\"") != std::string::npos;
  });
  ASSERT_NE(opened, journal.end());
  EXPECT_EQ(JsonHelper::GetString(ReadStringToJson(*opened), "path"), home.LogFile());
}

}  // namespace
