#include "Interfaces/Settings.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/KorvoLogIn.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

const char* const Settings::kWindow = "settings";

namespace {

const char* const kLayoutName = "layout_name";
const char* const kEmail = "user_email";
const char* const kPassword = "user_pass";
const char* const kRemember = "remember_korvo";
const char* const kSite = "slug_id";
const char* const kView = "view";
const char* const kLogIn = "log_in";

bool isText(const Json::Value& request, const char* key) {
  return JsonHelper::GetMember(request, key).isString();
}

}  // namespace

Settings::Settings(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : ISettings(router), toolkit_(toolkit) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

Settings::~Settings() { toolkit_.SetWindowHandler(kWindow, nullptr); }

void Settings::OnWindowEvent(const gf::platform::WindowEvent& event) {
  if (event.kind == "key") Send(eInterfaceSettings, eMsgSettingsSetSettings, "");
  if (event.kind == "resign") StoreWindow();
  if (event.kind == "action") ForwardToLoginPanel(event.control);
}

// The login panel shares this window: its controls' actions go to it
// (Return in the password field logs in, as "Log In" does).
void Settings::ForwardToLoginPanel(const std::string& control) {
  if (loginPanel_ == nullptr) return;
  if (control == kLogIn || control == kPassword) loginPanel_->LogIn();
  if (control == kRemember) loginPanel_->RememberChanged();
}

void Settings::SetLoginPanel(KorvoLogIn* panel) { loginPanel_ = panel; }

// Only the publish step that waits for this window goes on: any other
// pending action (a new project or a quit waiting on the save question)
// must not continue because the window lost the focus.
void Settings::StoreWindow() {
  Send(eInterfaceSettings, eMsgSettingsGetSettings, "");
  const int action = JsonHelper::GetInt(
      JsonHelper::ReadStringToJson(Send(eControllerApp, eMsgAppGetCurrentAction, "")), "enum");
  if (action == eActionPublishSettings) Send(eControllerApp, eMsgAppDoContinueProjectAction, "");
}

std::string Settings::SetSettingsUI(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!isText(value, kLayoutName) || !isText(value, kEmail) || !isText(value, kPassword)) {
    LogError("Missing param on SetSettingsUI");
    return {};
  }
  for (const char* field : {kLayoutName, kEmail, kPassword})
    toolkit_.SetControlValue(kWindow, field, JsonHelper::GetString(value, field));
  toolkit_.SetControlValue(kWindow, kRemember, JsonHelper::GetBool(value, kRemember) ? "1" : "0");
  toolkit_.SetControlValue(kWindow, kSite, JsonHelper::GetString(value, kSite));
  filled_ = true;
  return request;
}

std::string Settings::GetSettingsUI(const std::string&) {
  if (!filled_) return JsonHelper::WriteJsonToString(Json::Value());
  Json::Value answer(Json::objectValue);
  for (const char* field : {kLayoutName, kEmail, kSite})
    answer[field] = toolkit_.ControlValue(kWindow, field);
  return JsonHelper::WriteJsonToString(answer);
}

void Settings::showWindow(const int& view) {
  toolkit_.ShowWindow(kWindow);
  setActiveView(view);
}

void Settings::setActiveView(const int& view) {
  if (view == eSettingsViewPublish) toolkit_.SetControlValue(kWindow, kView, "publish");
  if (view == eSettingsViewGeneral) toolkit_.SetControlValue(kWindow, kView, "general");
}
