/*
 * Moves values between the stored settings and the preferences window. SetPreferences gathers the
 * log level, the log file's existence and the save-alert flag into one object for the window;
 * GetPreferences reads the window back and stores the level and the flag. Both reach the window by
 * messages to the preferences interface, not by direct calls.
 */
#include "Interfaces/IPreferences.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

IPreferences::IPreferences(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgPrefsWindowSetPreferences, &IPreferences::SetPreferences);
  RegisterHandler(eMsgPrefsWindowSetPreferencesUI, &IPreferences::SetPreferencesUI);
  RegisterHandler(eMsgPrefsWindowGetPreferences, &IPreferences::GetPreferences);
  RegisterHandler(eMsgPrefsWindowGetPreferencesUI, &IPreferences::GetPreferencesUI);
  RegisterHandler(eMsgPrefsWindowChangeLogLevel, &IPreferences::ChangeLogLevelPreferences);
  RegisterHandler(eMsgPrefsWindowOpenLogFile, &IPreferences::OpenLogFilePreferences);
}

// Returns the file system's reply as it came, because that text serves directly as the request for
// the existence check and for opening the file.
std::string IPreferences::LogFilePathReply() const {
  Json::Value request(Json::objectValue);
  request["path_id"] = ePathLogFile;
  return Send(eInterfaceFileSystem, eMsgFileSystemPathTo, JsonHelper::WriteJsonToString(request));
}

std::string IPreferences::SetPreferences(const std::string&) {
  using JsonHelper::ReadStringToJson;
  const Json::Value level =
      ReadStringToJson(Send(eControllerPreferences, eMsgPrefsGetLogLevel, ""));
  const Json::Value exists =
      ReadStringToJson(Send(eInterfaceFileSystem, eMsgFileSystemFileExists, LogFilePathReply()));
  const Json::Value alert =
      ReadStringToJson(Send(eControllerPreferences, eMsgPrefsGetShowSaveAlert, ""));

  Json::Value window(Json::objectValue);
  window["level"] = JsonHelper::GetInt(level, "level");
  window["log_exist"] = JsonHelper::GetBool(exists, "exists");
  window["show_save_alert"] = JsonHelper::GetBool(alert, "show_save_alert");
  Send(eInterfacePreferences, eMsgPrefsWindowSetPreferencesUI,
       JsonHelper::WriteJsonToString(window));
  return {};
}

std::string IPreferences::GetPreferences(const std::string&) {
  const std::string answer = Send(eInterfacePreferences, eMsgPrefsWindowGetPreferencesUI, "");
  // The window's whole answer serves as the log-level request, while the save-alert flag is picked
  // out and sent under its own key.
  Send(eControllerPreferences, eMsgPrefsSetLogLevel, answer);
  const bool showAlert =
      JsonHelper::GetBool(JsonHelper::ReadStringToJson(answer), "show_save_alert");
  Send(eControllerPreferences, eMsgPrefsSetShowSaveAlert,
       JsonHelper::WriteMember("show_save_alert", showAlert));
  return {};
}

std::string IPreferences::ChangeLogLevelPreferences(const std::string&) {
  // The flag is not reset, so only the first message shows the notice. The level itself is stored
  // by GetPreferences, not here.
  if (restartNoticeShown_) return {};
  ShowAlert("You need to reopen the application to apply the changes.");
  restartNoticeShown_ = true;
  return {};
}

std::string IPreferences::OpenLogFilePreferences(const std::string&) {
  Send(eInterfaceFileSystem, eMsgFileSystemOpenFile, LogFilePathReply());
  return {};
}
