#include "Delegates/AppDelegate.h"

#include <map>

#include "Delegates/MyWebViewDelegate.h"
#include "Dispatcher/MessageTypes.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

namespace {

constexpr int kProjectHasChanges = 10103;
constexpr int kAppPendingAction = 11120;
constexpr int kAppSaveAndQuit = 11113;
constexpr int kAppSaveAndHide = 11114;
constexpr int kAppOpenFromFinder = 11115;
constexpr int kActionSaveAndQuit = 11212;
constexpr int kActionSaveAndHide = 11213;
constexpr int kNewProjectStart = 27101;
constexpr int kOpenProjectApply = 28103;
constexpr int kWebBrowserSendMessage = 14100;
constexpr int kFileRemoveDir = 13106;

// Header bar commands that only route a message with an empty text.
const std::map<std::string, std::pair<int, int>> kProjectCommands = {
    {"new", {eControllerApp, 11102}},        {"newFromLayout", {eControllerApp, 11112}},
    {"open", {eControllerApp, 11103}},       {"save", {eControllerApp, 11100}},
    {"saveAs", {eControllerApp, 11101}},     {"revert", {eControllerApp, 11105}},
    {"publish", {eControllerApp, 11106}},    {"export", {eControllerApp, 11107}},
    {"wireframes", {eInterfaceWireframeChooser, 29101}},
    {"guide", {eControllerQSG, 30100}},
};

}  // namespace

AppDelegate::AppDelegate(gf::platform::Toolkit& toolkit) : toolkit_(toolkit), core_(toolkit) {}

AppDelegate::~AppDelegate() { Terminate(); }

std::string AppDelegate::Route(int receiver, int message, const std::string& text) {
  std::string body = text;
  core_.RouteMessage(receiver, message, body);
  return body;
}

bool AppDelegate::HasChanges() {
  return JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Route(eControllerProject, kProjectHasChanges)), "changes");
}

int AppDelegate::PendingAction() {
  return JsonHelper::GetInt(
      JsonHelper::ReadStringToJson(Route(eControllerApp, kAppPendingAction)), "enum");
}

void AppDelegate::Start() {
  if (loaded_) return;
  core_.Start();
  if (!openFileDeferred_.empty()) {
    Json::Value request(Json::objectValue);
    request["path"] = openFileDeferred_;
    request["open_web_saved"] = "";
    Route(eInterfaceOpenProject, kOpenProjectApply, JsonHelper::WriteJsonToString(request));
    openFileDeferred_.clear();
  }
  loaded_ = true;
}

void AppDelegate::OpenFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (loaded_)
    OpenDocFromFinder(paths.front());
  else
    openFileDeferred_ = paths.front();
}

void AppDelegate::OpenDocFromFinder(const std::string& path) {
  Route(eControllerApp, kAppOpenFromFinder, JsonHelper::WriteMember("path", path));
  toolkit_.ShowWindow("main");
}

bool AppDelegate::ShouldTerminate() {
  if (!HasChanges()) return true;
  Route(eControllerApp, kAppSaveAndQuit);
  return false;
}

void AppDelegate::Exit() {
  if (PendingAction() == kActionSaveAndQuit && quit_) quit_();
}

bool AppDelegate::WindowShouldClose() {
  if (!HasChanges()) {
    toolkit_.HideWindow("settings");
    Route(eControllerNewProject, kNewProjectStart);
    return true;
  }
  if (PendingAction() == kActionSaveAndHide) {
    Route(eControllerNewProject, kNewProjectStart);
    return true;
  }
  Route(eControllerApp, kAppSaveAndHide);
  return false;
}

void AppDelegate::SendToDock() {
  toolkit_.HideWindow("settings");
  if (closeWindow_) closeWindow_();
}

void AppDelegate::AskPage(int code, const char* type) {
  Json::Value request(Json::objectValue);
  request["method"] = code;
  if (type != nullptr) request["params"] = JsonHelper::WriteMember("type", type);
  Route(eInterfaceWebBrowser, kWebBrowserSendMessage, JsonHelper::WriteJsonToString(request));
}

void AppDelegate::Command(const std::string& command) {
  const auto simple = kProjectCommands.find(command);
  if (simple != kProjectCommands.end()) {
    Route(simple->second.first, simple->second.second);
    if (command == "new") toolkit_.ShowWindow("main");
    return;
  }
  if (command == "quit") {
    if (ShouldTerminate() && quit_) quit_();
  } else if (command == "preview") {
    AskPage(14219, "Preview");
  } else if (command == "elements") {
    AskPage(14200, "Elements");
  } else if (command == "design") {
    AskPage(14200, "Design");
  } else if (command == "theme") {
    Json::Value where(Json::objectValue);
    where["path_id"] = ePathWorkingFolder;
    const std::string working = JsonHelper::GetString(
        JsonHelper::ReadStringToJson(Route(eInterfaceFileSystem, eMsgFileSystemPathTo,
                                           JsonHelper::WriteJsonToString(where))),
        "path");
    Route(eInterfaceFileSystem, kFileRemoveDir, JsonHelper::WriteMember("path", working + "/preview"));
    AskPage(14200, "Theme");
  } else if (command == "command1" || command == "command2") {
    Json::Value request(Json::objectValue);
    request["method"] = command == "command1" ? 14217 : 14218;
    request["params"] = "";
    Route(eInterfaceWebBrowser, kWebBrowserSendMessage, JsonHelper::WriteJsonToString(request));
  } else if (command == "gettingStarted") {
    Route(eInterfaceFileSystem, eMsgFileSystemOpenURL,
          JsonHelper::WriteMember("url", MyWebViewDelegate::kGettingStartedUrl));
  }
}

void AppDelegate::Terminate() { core_.Terminate(); }
