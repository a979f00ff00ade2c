#pragma once

#include <string>

#include <gtest/gtest.h>

#include "Delegates/SettingsDelegate.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/KorvoLogIn.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"
#include "PublishRig.h"

namespace gf::test {

// The settings window's controller with both of its receivers on the
// scripted toolkit; the network controller, the preferences and the file
// system stand in. The controller outlives the receivers, as in the
// application.
struct SettingsWindowRig {
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkKorvoStartGetAccountInfo}};
  Inbox prefs{&router, sent, {eMsgPrefsSetRememberKorvo}};
  Inbox files{&router, sent, {eMsgFileSystemOpenURL}};
  SettingsDelegate window{toolkit, &router};
  Settings settings{window, &router};
  KorvoLogIn panel{toolkit, window, &router};

  SettingsWindowRig() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eControllerPreferences, &prefs);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eInterfaceSettings, &settings);
    router.AttachReceiver(eInterfaceKorvoLogIn, &panel);
  }
  virtual ~SettingsWindowRig() { panel.Stop(); }

  std::string route(int receiver, int message, std::string text = "") {
    router.RouteMessage(receiver, message, text);
    return text;
  }
  std::string field(const char* control) { return toolkit.ControlValue(SettingsDelegate::kWindow, control); }
  int selectedRow() { return toolkit.SelectedListRow(SettingsDelegate::kWindow, "sites"); }
  // The site 18101 reports as chosen.
  std::string chosenSite() {
    return JsonHelper::GetString(
        JsonHelper::ReadStringToJson(route(eInterfaceSettings, eMsgSettingsGetSettingsUI)), "slug_id");
  }
  std::string title() {
    const auto titles = journalCalls(toolkit, "SetWindowTitle");
    return titles.empty() ? std::string() : titles.back()["title"].asString();
  }
  // User actions on the window, one JSON object each.
  void user(const std::string& events) { play(toolkit, R"({"events":[)" + events + "]}"); }
  void type(const char* control, const std::string& text) {
    Json::Value event(Json::objectValue);
    event["window"] = SettingsDelegate::kWindow;
    event["event"] = "change";
    event["control"] = control;
    event["value"] = text;
    user(JsonHelper::WriteJsonToString(event));
  }
  void click(const char* control) {
    user(std::string(R"({"window":"settings","event":"action","control":")") + control + "\"}");
  }
  // 18103 as the core sends it.
  std::string fill(const std::string& email, const std::string& password, const std::string& slug,
                   bool remember = false) {
    Json::Value request(Json::objectValue);
    request["layout_name"] = "Blue Menu";
    request["user_email"] = email;
    request["user_pass"] = password;
    request["remember_korvo"] = remember;
    request["slug_id"] = slug;
    return route(eInterfaceSettings, eMsgSettingsSetSettingsUI, JsonHelper::WriteJsonToString(request));
  }
  // 16100 with the account's sites (the "korvo_accounts" array), from a
  // transfer worker as the account query sends it.
  void account(const std::string& sites, const std::string& email = "ann@example.com") {
    const std::string text = R"({"response":{"user_account":{"email_address":")" + email +
                             R"("},"korvo_accounts":)" + sites + "}}";
    std::string reply;
    ASSERT_TRUE(fromWorker(toolkit, [&] { reply = route(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, text); }));
    EXPECT_EQ(reply, "{}");
  }
};

struct SettingsWindowTest : ::testing::Test, SettingsWindowRig {};

}  // namespace gf::test
