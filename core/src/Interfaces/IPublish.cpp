/*
 * Takes a publish from its first check to the start of the upload. PublishToKorvoSettingsDialog
 * lets the pending action go on when the project has a slug_id and asks for one otherwise.
 * CheckKorvoSettingsDialog starts the upload only for a project with a slug_id and no changes, and
 * else hands over to the app controller, which may come back to it; checkDepth_ ends that loop.
 * StartUpload has StageProject fill a staging folder and passes its path to the network
 * controller.
 */
#include "Interfaces/IPublish.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"
#include "JsonHelper.h"
#include "Models/WorkingPaths.h"
#include "Utils/StringUtils.h"

const char* const IPublish::kNotPreparedMessage =
    "The project could not be prepared for publishing: its files could not be written to "
    "Glintforge's working folder. Check that the disk is not full and publish again.";
const char* const IPublish::kStillChangedMessage =
    "The project still has unsaved changes after saving and was not published.";

// The pure virtual operations can be bound here because a call through a member pointer picks the
// platform class's override.
IPublish::IPublish(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgPublishStartUpload, &IPublish::StartUpload);
  RegisterHandler(eMsgPublishCancelUpload, &IPublish::CancelUpload);
  RegisterHandler(eMsgPublishRefreshUploadUI, &IPublish::RefreshUploadUI);
  RegisterHandler(eMsgPublishSuccessUploadUI, &IPublish::SuccessUploadUI);
  RegisterHandler(eMsgPublishErrorUploadUI, &IPublish::ErrorUploadUI);
  RegisterHandler(eMsgPublishFinishedProgressUI, &IPublish::FinishedProgressUI);
  RegisterHandler(eMsgPublishSettingsDialog, &IPublish::PublishToKorvoSettingsDialog);
  RegisterHandler(eMsgPublishCheckSettingsDialog, &IPublish::CheckKorvoSettingsDialog);
}

std::string IPublish::StageProject(const std::string& layout) {
  // Both refusals come before the first removal, so a bad name or an unusable folder leaves
  // earlier staged files as they were.
  const std::string work = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  // The name becomes a folder and a file inside the staging folder: nothing
  // that could reach out of it, and no stale or missing page uploaded.
  const std::string refusal = StringUtils::layoutNameRefusal(layout);
  if (!refusal.empty()) {
    LogError("Publish: " + refusal + " Nothing was staged");
    ShowAlert(refusal + " Change it in the project settings and publish again.");
    return {};
  }
  if (!WorkingPaths::IsUsableFolder(work)) {
    LogError("Publish: the working folder \"" + JsonHelper::ToValidUtf8(work) + "\" cannot take the staged files");
    ShowAlert(kNotPreparedMessage);
    return {};
  }
  // With work "/w" and layout "menu", the export goes to /w/upload/layouts/menu, its page is
  // looked for at /w/upload/layouts/menu/menu.html, and /w/upload/layouts is returned.
  const std::string staged = work + "/upload/layouts";
  // The whole parent goes, not just this layout's folder: a project staged earlier under another
  // name would otherwise lie beside the new one in the folder given to the upload.
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", staged));
  // The export copies the preview folder: the page rebuilds it first, so
  // the upload is the project as it is now (the answer says nothing).
  Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, PageCall(eScriptBuildPreview, "Preview"));
  Send(eControllerProject, eMsgProjectExportData, JsonHelper::WriteMember("path", staged + "/" + layout));
  // The export's own reply is not read; success is judged by the page being there. That needs the
  // removal above, since a page from an earlier publish would pass the test too.
  const std::string page = Send(eInterfaceFileSystem, eMsgFileSystemFileExists,
                                JsonHelper::WriteMember("path", staged + "/" + layout + "/" + layout + ".html"));
  if (!JsonHelper::GetBool(JsonHelper::ReadStringToJson(page), "exists")) {
    LogError("Publish: the export wrote no page into " + JsonHelper::ToValidUtf8(staged));
    ShowAlert(kNotPreparedMessage);
    return {};
  }
  return staged;
}

std::string IPublish::StartUpload(const std::string&) {
  const Json::Value project = JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, ""));
  const std::string staged = StageProject(JsonHelper::GetString(project, "layout_name"));
  // StageProject has already shown the reason, so this ends without a second alert and before the
  // transfer window appears.
  if (staged.empty()) return {};
  Json::Value upload(Json::objectValue);
  // The key changes from user_email to userEmail on the way to the network controller, while
  // slug_id keeps its name.
  upload["userEmail"] = JsonHelper::GetString(project, "user_email");
  upload["slug_id"] = JsonHelper::GetString(project, "slug_id");
  upload["path"] = JsonHelper::ToValidUtf8(staged);
  // Before 12103: a failure reported while the upload starts must stay shown.
  startUpload();
  Send(eControllerNetwork, eMsgNetworkUploadToKorvo, JsonHelper::WriteJsonToString(upload));
  return {};
}

std::string IPublish::CancelUpload(const std::string&) {
  Send(eControllerNetwork, eMsgNetworkCancelTransfer, "");
  return {};
}

std::string IPublish::PublishToKorvoSettingsDialog(const std::string&) {
  const Json::Value project = JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, ""));
  if (!JsonHelper::GetString(project, "slug_id").empty()) {
    Send(eControllerApp, eMsgAppDoContinueProjectAction, "");
  } else {
    showKorvoSettingsDialog();
  }
  return "{}";
}

std::string IPublish::CheckKorvoSettingsDialog(const std::string&) {
  const Json::Value project = JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, ""));
  const bool noSite = JsonHelper::GetString(project, "slug_id").empty();
  const bool changes = JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectIsThereChanges, "")),
      "changes");
  // Tested before the depth, so a nested check that finds the project saved still starts the
  // upload.
  if (!noSite && !changes) {
    Send(eInterfacePublish, eMsgPublishStartUpload, "");
    return "{}";
  }
  // The outer check arrives with depth 0 and raises it to 1 around its Send; a nested check that
  // is still not ready sees 1 and stops here. Back in the outer check the depth returns to 0, so a
  // later publish starts afresh.
  if (checkDepth_ > 0) {
    // The save inside the outer check left changes behind: asking again
    // would only save again, for ever.
    LogError("Publish: the project still reports changes after saving");
    ShowAlert(kStillChangedMessage);
    Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
    return "{}";
  }
  ++checkDepth_;
  Send(eControllerApp, eMsgAppPublishToKorvo, "");
  --checkDepth_;
  return "{}";
}
