/*
 * Opens projects in two steps. A check step stores what was chosen and either asks about unsaved
 * changes or lets the pending action continue; a later apply step takes the stored choice and ends
 * in OpenProjectApply, which unpacks, installs and records the file. Between the steps the choice
 * lives in the recent and finder members, so an apply message relies on the check that came before
 * it. Failures are logged or shown to the user, and those that concern a chosen file also finish
 * the pending action.
 */
#include "Interfaces/IOpenProject.h"

#include <optional>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IMainWindow.h"
#include "Models/ProjectArchive.h"
#include "Models/WorkingPaths.h"
#include "Utils/FileReplies.h"
#include "JsonHelper.h"

IOpenProject::IOpenProject(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgOpenProjectCheckState, &IOpenProject::OpenProjectCheckState);
  RegisterHandler(eMsgOpenRecentProjectCheckState, &IOpenProject::OpenRecentProjectCheckState);
  RegisterHandler(eMsgOpenFinderProjectCheckState, &IOpenProject::OpenFinderProjectCheckState);
  RegisterHandler(eMsgOpenProjectApply, &IOpenProject::OpenProjectApply);
  RegisterHandler(eMsgOpenRecentProjectApply, &IOpenProject::OpenRecentProjectApply);
  RegisterHandler(eMsgOpenFinderProjectApply, &IOpenProject::OpenFinderProjectApply);
  RegisterHandler(eMsgOpenProjectShowDialog, &IOpenProject::OpenProjectShowDialog);
  RegisterHandler(eMsgOpenFileFolder, &IOpenProject::OpenFileFolder);
}

std::string IOpenProject::OpenSavedPageRequest(const std::string& path) {
  Json::Value request(Json::objectValue);
  request["path"] = path;
  request["open_web_saved"] = "";
  return JsonHelper::WriteJsonToString(request);
}

std::string IOpenProject::OpenFailedMessage(const std::string& fileName) {
  return "The file " + fileName +
         " could not be opened. It is not a Glintforge project or it is damaged.";
}

std::string IOpenProject::PathNotUtf8Message(const std::string& fileName) {
  return "The project " + fileName +
         " cannot be opened: the name of its file or of a folder above it is not written in "
         "UTF-8. Rename it, then open the project again.";
}

// One of two messages goes out, never both. The text reaches the app controller only when there
// are no changes; the recent-project flow passes its entry, the other two an empty string.
void IOpenProject::ContinueUnlessChanged(const std::string& text) {
  const bool changes = JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectIsThereChanges, "")),
      "changes");
  if (changes)
    Send(eInterfaceSaveActions, eMsgSaveActionsShowAskForSave, "");
  else
    Send(eControllerApp, eMsgAppDoContinueProjectAction, text);
}

std::string IOpenProject::OpenProjectCheckState(const std::string&) {
  ContinueUnlessChanged("");
  return {};
}

// The chosen entry's path is remembered: a save on the way ("Save..." in
// the ask-for-save sheet) rewrites the recent list, which gives the open
// project's own entry a new id and may push the chosen one out of it.
std::string IOpenProject::OpenRecentProjectCheckState(const std::string& request) {
  // All three recent members are set anew on each check, so values left by an earlier choice that
  // was never applied cannot leak into this one.
  recentId_ = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "id", -1);
  const std::string current =
      FileReplies::Path(Send(eControllerProject, eMsgProjectIsAlreadySaved, ""));
  recentPath_ =
      FileReplies::Path(Send(eControllerPreferences, eMsgPrefsGetRecentProjectInfo, request));
  // Marks the case where the chosen entry is the open project. With /p/a open, choosing /p/a
  // stores that path here; choosing /p/b stores an empty string, and the apply step then looks the
  // entry up by its id.
  recentOpenPath_ = recentPath_ == current ? current : std::string();

  const std::string info = Send(eControllerPreferences, eMsgPrefsGetRecentProjectInfo, request);
  // An entry comes without its path when the path is not UTF-8: as text it
  // would name another file, so nothing is checked, opened or dropped.
  const Json::Value entry = JsonHelper::ReadStringToJson(info);
  if (JsonHelper::HasString(entry, "filename") && !JsonHelper::HasMember(entry, "path")) {
    ShowAlert(PathNotUtf8Message(JsonHelper::GetString(entry, "filename")));
    // Neither this branch nor the one for a missing file reaches ContinueUnlessChanged, so each
    // finishes the pending action itself.
    Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
    return {};
  }
  const bool exists = JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Send(eInterfaceFileSystem, eMsgFileSystemFileExists, info)),
      "exists");
  if (exists) {
    ContinueUnlessChanged(info);
    return {};
  }
  // The deletion goes before the refresh, because RefreshRecentsMenu reads the stored list again
  // to build the menu.
  Send(eControllerPreferences, eMsgPrefsDeleteRecentProject, request);
  Send(eInterfaceMainWindow, eMsgMainWindowRefreshRecentsMenu, "");
  ShowAlert("The project does not longer exist", "Ok");
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
  return {};
}

std::string IOpenProject::OpenFinderProjectCheckState(const std::string& request) {
  // Kept for OpenFinderProjectApply, which ignores its own request and has no other source for the
  // path.
  finderPath_ = JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "path");
  ContinueUnlessChanged("");
  return {};
}

// Nothing of the open project is touched before the file has proved to be
// a project: it is unpacked and prepared in a folder of its own, and only
// then replaces the edited template.
std::string IOpenProject::OpenProjectApply(const std::string& request) {
  const Json::Value params = JsonHelper::ReadStringToJson(request);
  const Json::Value path = JsonHelper::GetMember(params, "path");
  if (!path.isString()) {
    LogError("Missing \"path\" param on OpenProjectApply");
    return {};
  }
  // Preset for the case where the folder is unusable: neither Unpack nor Install runs then, and
  // nothing else would fill in the reason.
  std::string why = "the working folder is unknown";
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  const ProjectArchive archive(Router());
  std::optional<gf::StagingFolder> unpacked = WorkingPaths::IsUsableFolder(working)
                                                  ? archive.Unpack(path.asString(), why)
                                                  : std::optional<gf::StagingFolder>();
  // The order of the two tests matters: Install is reached only when a folder was unpacked, so the
  // empty optional is never dereferenced. On failure the recent list and the title stay untouched,
  // since RecordOpenedFile is skipped.
  if (!unpacked || !archive.Install(*unpacked, working, why)) {
    ReportOpenFailed(request, path.asString(), why);
    return {};
  }
  RecordOpenedFile(request, params);
  Send(eInterfaceMainWindow, eMsgMainWindowDisableAction, IMainWindow::DisableSaveRequest());
  return {};
}

void IOpenProject::RecordOpenedFile(const std::string& request, const Json::Value& params) {
  // Sent once, before the branch: the reply supplies the settings in one case and the project to
  // apply in the other.
  const std::string data = Send(eControllerProject, eMsgProjectOpenData, request);
  // Only the member's presence counts, which is why OpenSavedPageRequest can set it to an empty
  // string.
  if (JsonHelper::HasMember(params, "open_web_saved")) {
    Send(eInterfaceWebBrowser, eMsgWebBrowserOpenWebSaved, "");
    Send(eInterfaceSettings, eMsgSettingsSetSettings, data);
  } else {
    Send(eControllerApp, eMsgAppApplyProject, data);
  }
  const std::string fileName =
      FileReplies::Path(Send(eInterfaceFileSystem, eMsgFileSystemGetLastPathComponent, request));
  // Starts from the request's own members, so its path goes into the recent entry beside the file
  // name.
  Json::Value entry = params;
  entry["filename"] = fileName;
  Send(eControllerPreferences, eMsgPrefsSaveRecentProject, JsonHelper::WriteJsonToString(entry));
  Send(eInterfaceMainWindow, eMsgMainWindowRefreshRecentsMenu, "");
  // Added only after the recent entry has been sent for storing, so the title is not part of what
  // is stored.
  entry["title"] = fileName;
  Send(eInterfaceMainWindow, eMsgMainWindowUpdateWindowTitle, JsonHelper::WriteJsonToString(entry));
  // Comes last, when the model, the recent list and the title have all been sent their updates.
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
}

void IOpenProject::ReportOpenFailed(const std::string& request, const std::string& path,
                                    const std::string& why) {
  // The path may hold bytes that are not UTF-8, so the log gets a converted copy.
  LogError("OpenProjectApply could not open " + JsonHelper::ToValidUtf8(path) + ": " + why);
  const std::string fileName =
      FileReplies::Path(Send(eInterfaceFileSystem, eMsgFileSystemGetLastPathComponent, request));
  ShowAlert(OpenFailedMessage(fileName));
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
}

// A recent entry that is the open project is reopened by its path, as is
// one whose entry is gone by now (an empty path would only fail).
std::string IOpenProject::OpenRecentProjectApply(const std::string&) {
  // The choice is copied and the members are reset before anything is opened. A second apply
  // message without a new check then finds id -1 and empty paths, and cannot reopen the earlier
  // choice.
  const std::string openPath = recentOpenPath_;
  const std::string chosen = recentPath_;
  const int id = recentId_;
  recentId_ = -1;
  recentOpenPath_.clear();
  recentPath_.clear();
  if (!openPath.empty()) {
    OpenProjectApply(OpenSavedPageRequest(openPath));
    return {};
  }
  Json::Value info(Json::objectValue);
  info["id"] = id;
  info["open_web_saved"] = "";
  const std::string entry = Send(eControllerPreferences, eMsgPrefsGetRecentProjectInfo,
                                 JsonHelper::WriteJsonToString(info));
  OpenProjectApply(FileReplies::Path(entry).empty() ? OpenSavedPageRequest(chosen) : entry);
  return {};
}

std::string IOpenProject::OpenFinderProjectApply(const std::string&) {
  const std::string path = finderPath_;
  finderPath_.clear();
  // Without a check beforehand the path is empty but still a string, so it passes the missing-path
  // test in OpenProjectApply and goes on to the unpacking step.
  OpenProjectApply(OpenSavedPageRequest(path));
  return {};
}

std::string IOpenProject::OpenProjectShowDialog(const std::string&) {
  showOpenProjectDialog("");
  return {};
}

std::string IOpenProject::OpenFileFolder(const std::string& request) {
  // A named, non-const string is needed: showOpenFileDialog takes a non-const reference, and an
  // override may write to it.
  std::string type = JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "type");
  return JsonHelper::WriteMember("filePath", showOpenFileDialog(type));
}

// Default for a class that offers no such dialog: OpenFileFolder then replies with an empty
// filePath.
std::string IOpenProject::showOpenFileDialog(std::string&) { return {}; }
