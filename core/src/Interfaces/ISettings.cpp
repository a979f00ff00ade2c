#include "Interfaces/ISettings.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

ISettings::ISettings(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgSettingsGetSettings, &ISettings::GetSettings);
  RegisterHandler(eMsgSettingsGetSettingsUI, &ISettings::GetSettingsUI);
  RegisterHandler(eMsgSettingsSetSettings, &ISettings::SetSettings);
  RegisterHandler(eMsgSettingsSetSettingsUI, &ISettings::SetSettingsUI);
  RegisterHandler(eMsgSettingsShowWindow, &ISettings::ShowSettingsWindow);
}

Json::Value ISettings::StoredAccount(const std::string& email) const {
  return JsonHelper::ReadObject(Send(eControllerPreferences, eMsgPrefsGetKorvoServerInfo,
                                     JsonHelper::WriteMember("server_name", email)));
}

std::string ISettings::SetSettings(const std::string&) {
  using JsonHelper::GetString;
  Json::Value window = JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, ""));
  const bool remember = JsonHelper::GetBool(
      JsonHelper::ReadObject(Send(eControllerPreferences, eMsgPrefsGetRememberKorvo, "")), "remember_korvo");
  window["remember_korvo"] = remember;
  Json::Value account = StoredAccount(GetString(window, "user_email"));
  window["user_pass"] = GetString(account, "password");

  if (GetString(window, "user_email").empty() && remember) {
    const std::string lastUser = GetString(
        JsonHelper::ReadObject(Send(eControllerPreferences, eMsgPrefsGetKorvoLastUserInfo, "")), "server_name");
    account = StoredAccount(lastUser);
    window["user_email"] = GetString(account, "user_name");
    window["user_pass"] = GetString(account, "password");
    window["slugs"] = GetString(account, "slugs");
    // Sent even when empty: the login panel then shows no account.
    Send(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, window["slugs"].asString());
  } else if (!GetString(account, "slugs").empty()) {
    window["slugs"] = GetString(account, "slugs");
    Send(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, window["slugs"].asString());
  }
  return Send(eInterfaceSettings, eMsgSettingsSetSettingsUI, JsonHelper::WriteJsonToString(window));
}

std::string ISettings::GetSettings(const std::string&) {
  return Send(eControllerProject, eMsgProjectSetData,
              Send(eInterfaceSettings, eMsgSettingsGetSettingsUI, ""));
}

std::string ISettings::ShowSettingsWindow(const std::string& request) {
  showWindow(JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "view", 0));
  return "{}";
}
