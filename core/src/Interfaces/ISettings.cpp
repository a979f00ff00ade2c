#include "Interfaces/ISettings.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"
#include "Utils/StringUtils.h"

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

// A new layout name that cannot name the exported folder and page is not
// taken: the user hears why at once, not at the next preview, export or
// publish; the window's other values are stored all the same. The name the
// project already has is no change, so leaving the window never alerts for
// it (a project opened with such a name hears of it where it is used).
std::string ISettings::GetSettings(const std::string&) {
  const std::string values = Send(eInterfaceSettings, eMsgSettingsGetSettingsUI, "");
  const Json::Value window = JsonHelper::ReadStringToJson(values);
  const Json::Value name = JsonHelper::GetMember(window, "layout_name");
  if (!name.isString() || StringUtils::isValidLayoutName(name.asString()) || name.asString() == ProjectLayoutName())
    return Send(eControllerProject, eMsgProjectSetData, values);
  return StoreWithoutLayoutName(window, StringUtils::layoutNameRefusal(name.asString()));
}

std::string ISettings::ProjectLayoutName() const {
  return JsonHelper::GetString(JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, "")),
                               "layout_name");
}

std::string ISettings::StoreWithoutLayoutName(Json::Value window, const std::string& refusal) {
  LogError("GetSettings: " + refusal + " The project keeps its name");
  window.removeMember("layout_name");
  const std::string stored = Send(eControllerProject, eMsgProjectSetData, JsonHelper::WriteJsonToString(window));
  // The window shows the project's name again, so that the next store (a
  // refresh from the page stores the window too) does not refuse it again.
  Send(eInterfaceSettings, eMsgSettingsSetSettings, "");
  ShowAlert(refusal + " The project keeps its name; choose another in the project settings.");
  return stored;
}

std::string ISettings::ShowSettingsWindow(const std::string& request) {
  showWindow(JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "view", 0));
  return "{}";
}
