#include "Interfaces/IPreview.h"

#include "Dispatcher/MessageTypes.h"
#include "Models/WorkingPaths.h"
#include "JsonHelper.h"

IPreview::IPreview(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgPreviewRunInBrowser, &IPreview::RunPreviewInBrowser);
  RegisterHandler(eMsgPreviewInitBrowsersInfo, &IPreview::InitBrowsersInfo);
}

// A preview build that could not write the whole preview leaves no page:
// the user hears why nothing opens.
void IPreview::AlertNoPreview(const std::string& preview) const {
  Json::Value alert(Json::objectValue);
  alert["message"] = "The preview could not be written to " + JsonHelper::ToValidUtf8(preview) +
                     ". Check that the folder exists, that you may write to it and that the disk is not full.";
  alert["okButton"] = "OK";
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, JsonHelper::WriteJsonToString(alert));
}

// Without "allready" (any value counts, "" too) the project is first
// exported into the preview folder itself.
std::string IPreview::RunPreviewInBrowser(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "title")) {
    LogError("Missing \"title\" param on RunPreviewInBrowser");
    return {};
  }
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  if (!WorkingPaths::IsUsableFolder(working)) {
    LogError("RunPreviewInBrowser: the working folder is unknown; nothing was opened");
    return JsonHelper::WriteMember("success", false);
  }
  const std::string preview = working + "/preview";
  if (!JsonHelper::HasMember(value, "allready"))
    Send(eControllerProject, eMsgProjectExportData, JsonHelper::WriteMember("path", preview));

  const std::string page = preview + "/index.html";
  const std::string found = Send(eInterfaceFileSystem, eMsgFileSystemFileExists, JsonHelper::WriteMember("path", page));
  if (!JsonHelper::GetBool(JsonHelper::ReadStringToJson(found), "exists")) {
    LogError("RunPreviewInBrowser: there is no preview page at " + page + "; nothing was opened");
    AlertNoPreview(preview);
    return JsonHelper::WriteMember("success", false);
  }

  // An unknown title leaves "app" out: the default application opens it.
  Json::Value open(Json::objectValue);
  const std::string title = JsonHelper::GetString(value, "title");
  const Json::Value app = JsonHelper::GetMember(JsonHelper::ReadStringToJson(browserTable_), title.c_str());
  if (app.isString()) open["app"] = app;
  open["path"] = page;
  Send(eInterfaceFileSystem, eMsgFileSystemOpenFile, JsonHelper::WriteJsonToString(open));
  return JsonHelper::WriteMember("success", true);
}
