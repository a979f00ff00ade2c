#include "Interfaces/ISaveActions.h"

#include <json/value.h>

#include <optional>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IMainWindow.h"
#include "Interfaces/IWebBrowser.h"
#include "Models/ProjectArchive.h"
#include "Models/ProjectFileName.h"
#include "Models/WorkingPaths.h"
#include "Utils/FileReplies.h"
#include "JsonHelper.h"

ISaveActions::ISaveActions(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgSaveActionsSaveDialog, &ISaveActions::SaveDialog);
  RegisterHandler(eMsgSaveActionsSaveAsDialog, &ISaveActions::SaveAsDialog);
  RegisterHandler(eMsgSaveActionsSaveProject, &ISaveActions::SaveProject);
  RegisterHandler(eMsgSaveActionsShowAskForSave, &ISaveActions::ShowAskForSave);
  RegisterHandler(eMsgSaveActionsShowSave, &ISaveActions::ShowSave);
  RegisterHandler(eMsgSaveActionsShowSaveBeforeExportPublish,
                  &ISaveActions::ShowSaveBeforeExportPublish);
  RegisterHandler(eMsgSaveActionsPublishExportSaveDialog, &ISaveActions::PublishExportSaveDialog);
  RegisterHandler(eMsgSaveActionsShowAutoSaveWhenPublish, &ISaveActions::ShowAutoSaveWhenPublish);
  RegisterHandler(eMsgSaveActionsRevertShowDialog, &ISaveActions::RevertToSavedShowDialog);
  RegisterHandler(eMsgSaveActionsRevertApply, &ISaveActions::RevertToSavedApply);
}

std::string ISaveActions::SaveFailedMessage(const std::string& path) {
  return "The project could not be saved to " + path +
         ". Check that the folder exists, that you may write to it and that the disk is not full.";
}

std::string ISaveActions::SaveNothingYetMessage(const std::string& path) {
  return "The project could not be saved to " + path +
         ": the editor has no menu template yet, so there is nothing to save. Nothing was "
         "written; save again once the editor shows its menu.";
}

std::string ISaveActions::SaveUnansweredMessage(const std::string& path) {
  return "The project could not be saved to " + path +
         ": the editor did not answer. Nothing was written; save again once the editor has "
         "loaded.";
}

// A project saved before goes to its own file without a dialog.
std::string ISaveActions::SaveDialog(const std::string&) {
  const std::string saved = Send(eControllerProject, eMsgProjectIsAlreadySaved, "");
  if (JsonHelper::GetBool(JsonHelper::ReadStringToJson(saved), "saved"))
    SaveProject(saved);
  else
    ShowSave("");
  return "{}";
}

std::string ISaveActions::SaveAsDialog(const std::string&) {
  ShowSave("");
  return "{}";
}

void ISaveActions::RemoveOldSnapshot(const std::string& working) const {
  if (!WorkingPaths::IsUsableFolder(working)) return;
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir,
       JsonHelper::WriteMember("path", working + "/preview"));
}

// The page is asked to save, which has it write the snapshot (13120); the
// project file is made from that snapshot. The name the file gives the
// project goes with the save, so that the saved state (a revert) has it.
std::string ISaveActions::SaveProject(const std::string& request) {
  Json::Value params = JsonHelper::ReadStringToJson(request);
  const Json::Value path = JsonHelper::GetMember(params, "path");
  if (!path.isString()) {
    LogError("Missing \"path\" param on SaveProject");
    return {};
  }
  const std::string earlierName = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectGetData, "")), "layout_name");
  const std::string earlierPath =
      FileReplies::Path(Send(eControllerProject, eMsgProjectIsAlreadySaved, ""));
  const std::string fileName =
      FileReplies::Path(Send(eInterfaceFileSystem, eMsgFileSystemGetLastPathComponent, request));
  const std::string layoutName = ProjectFileName::LayoutNameOfSaved(fileName);
  const std::string shownPath = JsonHelper::ToValidUtf8(path.asString());
  // Refused before the page is asked: a name that cannot name the exported
  // folder would only be heard of at the next preview, export or publish.
  const std::string refusal = ProjectFileName::SaveRefusal(path.asString());
  if (!refusal.empty()) {
    LogError("SaveProject: " + refusal + " " + shownPath + " was not written");
    ReportSaveFailed(refusal);
    return {};
  }
  // Before the editor has installed a menu template (it does so as it sets
  // itself up) the page can make no snapshot: nothing is there to save,
  // and neither the disk nor the page is to blame.
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  if (WorkingPaths::IsUsableFolder(working) && !WorkingPaths::HasEditedPage(working)) {
    LogError("SaveProject: the editor has no menu template yet; " + shownPath + " was not written");
    ReportSaveFailed(SaveNothingYetMessage(shownPath));
    return {};
  }
  RemoveOldSnapshot(working);
  Json::Value save(Json::objectValue);
  save["method"] = eScriptSave;
  save["params"] = JsonHelper::WriteMember("type", "Save");
  const std::string answer =
      Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(save));
  // Without the page's snapshot there is nothing to write; the disk is not
  // to blame.
  if (IWebBrowser::IsFailAnswer(answer)) {
    LogError("SaveProject: the editor page did not take the save; " + shownPath + " was not written");
    ReportSaveFailed(SaveUnansweredMessage(shownPath));
    return {};
  }

  params["layout_name"] = layoutName;
  const Json::Value written = JsonHelper::ReadStringToJson(
      Send(eControllerProject, eMsgProjectSaveData, JsonHelper::WriteJsonToString(params)));
  if (!JsonHelper::HasMember(written, "layout_name")) {
    ReportSaveFailed(SaveFailedMessage(shownPath));
    return {};
  }
  RecordSavedFile(request, fileName, layoutName != earlierName || path.asString() != earlierPath);
  return {};
}

void ISaveActions::ReportSaveFailed(const std::string& message) {
  RefusePendingQuit();
  ShowAlert(message);
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
}

void ISaveActions::RecordSavedFile(const std::string& request, const std::string& fileName,
                                   bool renamed) {
  Json::Value entry = JsonHelper::ReadStringToJson(request);
  entry["filename"] = fileName;

  // The folder goes as the bare text, not as JSON.
  Send(eControllerPreferences, eMsgPrefsSetLastSaveLocation,
       FileReplies::Path(
           Send(eInterfaceFileSystem, eMsgFileSystemDeleteLastPathComponent, request)));
  Send(eControllerPreferences, eMsgPrefsSaveRecentProject, JsonHelper::WriteJsonToString(entry));
  Send(eInterfaceMainWindow, eMsgMainWindowRefreshRecentsMenu, "");
  Send(eControllerProject, eMsgProjectSetData,
       JsonHelper::WriteMember("layout_name", ProjectFileName::LayoutNameOfSaved(fileName)));
  // The settings window still holds what it was filled with, and the next
  // refresh of the project from it (11110) would undo the new name.
  if (renamed) Send(eInterfaceSettings, eMsgSettingsSetSettings, "");
  entry["title"] = fileName;
  Send(eInterfaceMainWindow, eMsgMainWindowUpdateWindowTitle, JsonHelper::WriteJsonToString(entry));
  Send(eControllerApp, eMsgAppDoContinueProjectAction, "");
  Send(eInterfaceMainWindow, eMsgMainWindowDisableAction, IMainWindow::DisableSaveRequest());
}

// Before a publish or an export: a saved project with changes is saved
// (with the auto-save sheet unless the user turned it off), a saved one
// without goes on at once, one never saved must be saved first.
std::string ISaveActions::PublishExportSaveDialog(const std::string&) {
  const bool changes = JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectIsThereChanges, "")),
      "changes");
  const std::string saved = Send(eControllerProject, eMsgProjectIsAlreadySaved, "");
  const bool isSaved = JsonHelper::GetBool(JsonHelper::ReadStringToJson(saved), "saved");
  if (isSaved && changes) {
    const bool ask = JsonHelper::GetBool(
        JsonHelper::ReadStringToJson(Send(eControllerPreferences, eMsgPrefsGetShowSaveAlert, "")),
        "show_save_alert");
    if (ask)
      Send(eInterfaceSaveActions, eMsgSaveActionsShowAutoSaveWhenPublish, "");
    else
      Send(eInterfaceSaveActions, eMsgSaveActionsSaveProject, saved);
  } else if (isSaved) {
    Send(eControllerApp, eMsgAppDoContinueProjectAction, "");
  } else {
    Send(eInterfaceSaveActions, eMsgSaveActionsShowSaveBeforeExportPublish, "");
  }
  return "{}";
}

std::string ISaveActions::RevertFailedMessage(const std::string& fileName) {
  return "The project could not be reverted: its saved file " + fileName +
         " is missing or damaged.";
}

// A project saved before comes back as its file holds it, page included;
// one never saved goes back to the pristine templates.
std::string ISaveActions::RevertToSavedApply(const std::string& request) {
  const std::string saved =
      FileReplies::Path(Send(eControllerProject, eMsgProjectIsAlreadySaved, ""));
  if (!saved.empty()) {
    RevertToSavedFile(saved);
    Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
    return {};
  }
  std::string text = request;
  text = Send(eControllerProject, eMsgProjectRevertData, text);
  text = Send(eControllerApp, eMsgAppApplyProject, text);
  Send(eControllerApp, eMsgAppDoFinishProjectAction, text);
  return {};
}

void ISaveActions::ReportRevertFailed(const std::string& path, const std::string& why) {
  LogError("RevertToSavedApply could not restore " + JsonHelper::ToValidUtf8(path) + ": " + why);
  const std::string fileName = FileReplies::Path(Send(
      eInterfaceFileSystem, eMsgFileSystemGetLastPathComponent, JsonHelper::WriteMember("path", path)));
  ShowAlert(RevertFailedMessage(fileName));
}

// As opening the file with its saved page, but the model goes back to its
// saved state (the file's name may differ from the saved layout name) and
// the recent projects and title stay.
void ISaveActions::RevertToSavedFile(const std::string& path) {
  std::string why = "the working folder is unknown";
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  const ProjectArchive archive(Router());
  std::optional<gf::StagingFolder> unpacked = WorkingPaths::IsUsableFolder(working)
                                                  ? archive.Unpack(path, why)
                                                  : std::optional<gf::StagingFolder>();
  if (!unpacked) {
    ReportRevertFailed(path, why);
    return;
  }
  const std::string data = Send(eControllerProject, eMsgProjectRevertData, "");
  if (!archive.Install(*unpacked, working, why)) {
    ReportRevertFailed(path, why);
    return;
  }
  Send(eInterfaceWebBrowser, eMsgWebBrowserOpenWebSaved, "");
  Send(eInterfaceSettings, eMsgSettingsSetSettings, data);
  Send(eInterfaceMainWindow, eMsgMainWindowEnableMenuItems, "");
  Send(eInterfaceMainWindow, eMsgMainWindowDisableAction, IMainWindow::DisableSaveRequest());
}
