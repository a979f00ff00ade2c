#include "Interfaces/IPreview.h"

#include <unistd.h>

#include "Dispatcher/MessageTypes.h"
#include "Models/WorkingPaths.h"
#include "JsonHelper.h"
#include "Utils/StringUtils.h"

namespace {

// A page in a folder this program cannot write to is not one a build just
// wrote: it is an earlier preview that could be neither replaced nor removed.
bool isWritableFolder(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

}  // namespace

IPreview::IPreview(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgPreviewRunInBrowser, &IPreview::RunPreviewInBrowser);
  RegisterHandler(eMsgPreviewInitBrowsersInfo, &IPreview::InitBrowsersInfo);
}

// A preview build that could not write the whole preview leaves no page,
// or none of its own: the user hears why nothing opens.
std::string IPreview::RefusePreview(const std::string& preview, const std::string& why) const {
  LogError("RunPreviewInBrowser: " + why + "; nothing was opened");
  ShowAlert("The preview could not be written to " + preview +
            ". Check that the folder exists, that you may write to it and that the disk is not full.");
  return JsonHelper::WriteMember("success", false);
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
  // Such a name built no preview: the user hears of the name, not of the
  // folder and the disk.
  const std::string refusal = StringUtils::layoutNameRefusal(JsonHelper::GetString(
      JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, "")), "layout_name"));
  if (!refusal.empty()) {
    LogError("RunPreviewInBrowser: " + refusal + " Nothing was opened");
    ShowAlert(refusal + " Change it in the project settings and preview again.");
    return JsonHelper::WriteMember("success", false);
  }
  if (!JsonHelper::HasMember(value, "allready"))
    Send(eControllerProject, eMsgProjectExportData, JsonHelper::WriteMember("path", preview));

  const std::string page = preview + "/index.html";
  const std::string found = Send(eInterfaceFileSystem, eMsgFileSystemFileExists, JsonHelper::WriteMember("path", page));
  if (!JsonHelper::GetBool(JsonHelper::ReadStringToJson(found), "exists"))
    return RefusePreview(preview, "there is no preview page at " + page);
  if (!isWritableFolder(preview))
    return RefusePreview(preview, "the preview folder " + preview +
                                      " cannot be written to, so its page is an earlier one");

  // An unknown title leaves "app" out: the default application opens it.
  Json::Value open(Json::objectValue);
  const std::string title = JsonHelper::GetString(value, "title");
  const Json::Value app = JsonHelper::GetMember(JsonHelper::ReadStringToJson(browserTable_), title.c_str());
  if (app.isString()) open["app"] = app;
  open["path"] = page;
  Send(eInterfaceFileSystem, eMsgFileSystemOpenFile, JsonHelper::WriteJsonToString(open));
  return JsonHelper::WriteMember("success", true);
}
