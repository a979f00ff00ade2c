#include "Interfaces/Preferences.h"

#include "Delegates/PreferencesDelegate.h"
#include "JsonHelper.h"

Preferences::Preferences(PreferencesDelegate* window, DispatcherManager* router)
    : IPreferences(router), window_(window) {}

std::string Preferences::SetPreferencesUI(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasInt(value, "level")) {
    LogError("Missing \"level\" param on SetPreferencesUI");
    return {};
  }
  if (window_ != nullptr)
    window_->Fill(JsonHelper::GetInt(value, "level"), JsonHelper::GetBool(value, "log_exist"),
                  JsonHelper::GetBool(value, "show_save_alert"));
  return request;
}

// The caller's members stay. Null (an empty text) takes members as an
// object does; any other value that is no object is replaced by one.
std::string Preferences::GetPreferencesUI(const std::string& request) {
  Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!value.isObject() && !value.isNull()) value = Json::Value(Json::objectValue);
  if (window_ != nullptr) window_->Read(value);
  return JsonHelper::WriteJsonToString(value);
}
