#include "Interfaces/Preferences.h"

#include "Dispatcher/MessageTypes.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

namespace {

const char* const kLogBox = "log";
const char* const kSaveAlertBox = "save_alert";
const char* const kOpenLogButton = "open_log";

const char* flag(bool on) { return on ? "1" : "0"; }

}  // namespace

const char* const Preferences::kWindow = "preferences";

Preferences::Preferences(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IPreferences(router), toolkit_(toolkit) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

Preferences::~Preferences() { toolkit_.SetWindowHandler(kWindow, nullptr); }

void Preferences::OnWindowEvent(const gf::platform::WindowEvent& event) {
  if (event.kind == "key") {
    Send(eInterfacePreferences, eMsgPrefsWindowSetPreferences, "");
  } else if (event.kind == "resign") {
    Send(eInterfacePreferences, eMsgPrefsWindowGetPreferences, "");
  } else if (event.kind == "action" && event.control == kLogBox) {
    Send(eInterfacePreferences, eMsgPrefsWindowChangeLogLevel, "");
  } else if (event.kind == "action" && event.control == kOpenLogButton) {
    Send(eInterfacePreferences, eMsgPrefsWindowOpenLogFile, "");
  }
}

std::string Preferences::SetPreferencesUI(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const int level = JsonHelper::GetInt(value, "level", eLogLevelOff);
  toolkit_.SetControlValue(kWindow, kLogBox, flag(level != eLogLevelOff));
  toolkit_.SetControlValue(kWindow, kSaveAlertBox,
                           flag(JsonHelper::GetBool(value, "show_save_alert")));
  toolkit_.SetControlValue(kWindow, kOpenLogButton, flag(JsonHelper::GetBool(value, "log_exist")));
  return {};
}

std::string Preferences::GetPreferencesUI(const std::string&) {
  Json::Value answer(Json::objectValue);
  answer["level"] = toolkit_.ControlValue(kWindow, kLogBox) == "1" ? eLogLevelInfo : eLogLevelOff;
  answer["show_save_alert"] = toolkit_.ControlValue(kWindow, kSaveAlertBox) == "1";
  return JsonHelper::WriteJsonToString(answer);
}
