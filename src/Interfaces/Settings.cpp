/*
 * Moves the project's settings between JSON and the settings window, and switches the window's
 * views. Values go in through SetSettingsUI and come back through GetSettingsUI under the same
 * member names; both check that the window is loaded before touching its fields. The site and the
 * remember choice belong to the nested login delegate, the other values to the window's own.
 */
#include "Interfaces/Settings.h"

#include "Delegates/SettingsDelegate.h"
#include "JsonHelper.h"

namespace {

const char* const kLayoutMember = "layout_name";
const char* const kEmailMember = "user_email";
const char* const kPasswordMember = "user_pass";
const char* const kRememberMember = "remember_korvo";
const char* const kSiteMember = "slug_id";

bool isText(const Json::Value& request, const char* key) {
  return JsonHelper::GetMember(request, key).isString();
}

}  // namespace

Settings::Settings(SettingsDelegate& delegate, DispatcherManager* router)
    : ISettings(router), delegate_(delegate) {}

// Before the window was loaded there is nothing to fill; the reply is the
// same either way.
std::string Settings::SetSettingsUI(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  // An empty text passes; a missing member or one of another type stops the call before any field
  // changes. The remember choice and the site are not required.
  if (!isText(value, kLayoutMember) || !isText(value, kEmailMember) || !isText(value, kPasswordMember)) {
    LogError("Missing param on SetSettingsUI");
    return {};
  }
  if (!delegate_.IsLoaded()) return request;
  delegate_.setFields(JsonHelper::GetString(value, kLayoutMember), JsonHelper::GetString(value, kEmailMember),
                      JsonHelper::GetString(value, kPasswordMember));
  KorvoLoginDelegate& login = *delegate_.korvoLoginDelegate();
  login.setRemember(JsonHelper::GetBool(value, kRememberMember));
  // Set ahead of updateSlugsData, so that the call already finds this project's site.
  login.setCurrent_IdSlug(JsonHelper::GetString(value, kSiteMember));
  login.updateSlugsData();
  return request;
}

// Never the password: the reply is stored as project data. Before the
// window was loaded its fields say nothing about the project.
std::string Settings::GetSettingsUI(const std::string&) {
  // A JSON null rather than an object with empty texts, so the reply holds no members that could
  // pass for real values.
  if (!delegate_.IsLoaded()) return JsonHelper::WriteJsonToString(Json::Value());
  Json::Value answer(Json::objectValue);
  answer[kLayoutMember] = delegate_.layoutName();
  answer[kEmailMember] = delegate_.userEmail();
  answer[kSiteMember] = delegate_.korvoLoginDelegate()->current_IdSlug();
  return JsonHelper::WriteJsonToString(answer);
}

void Settings::showWindow(const int& view) {
  delegate_.showWindow();
  setActiveView(view);
}

// A view that matches neither value changes nothing, so showWindow then only brings up the window.
void Settings::setActiveView(const int& view) {
  if (view == eSettingsViewPublish) delegate_.publishingSettings();
  if (view == eSettingsViewGeneral) delegate_.generalSettings();
}
