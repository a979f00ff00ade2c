/*
 * Builds requests for the editor page, recognises its failed answers and sets up the folder and
 * snippets it works with. Construction binds the messages and then replaces the working editor
 * folder through the file system receiver. SetDraggables reads the snippet files and sends each
 * text on as a page call, which reaches the platform class's SendMessage by way of the router.
 */
#include "Interfaces/IWebBrowser.h"

#include "Dispatcher/MessageTypes.h"
#include "Models/WorkingPaths.h"
#include "JsonHelper.h"

std::string PageCall(int method, const char* type) {
  Json::Value call(Json::objectValue);
  call["method"] = method;
  // The params are JSON text inside a JSON string, not a nested object:
  // PageCall(eScriptBuildPreview, "Preview") gives
  // {"method":14211,"params":"{\"type\":\"Preview\"}"}.
  call["params"] = JsonHelper::WriteMember("type", type);
  return JsonHelper::WriteJsonToString(call);
}

const char* const IWebBrowser::kPageFailReply = "{\"response_fail\":true;\"}";

bool IWebBrowser::IsFailAnswer(const std::string& reply) {
  // Only the member's presence counts, not its value: {"response_fail":false} is a failure as
  // well.
  return JsonHelper::HasMember(JsonHelper::ReadStringToJson(reply), "response_fail");
}

IWebBrowser::IWebBrowser(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgWebBrowserSendMessage, &IWebBrowser::SendMessage);
  RegisterHandler(eMsgWebBrowserSetDraggables, &IWebBrowser::SetDraggables);
  RegisterHandler(eMsgWebBrowserRefresh, &IWebBrowser::RefreshWebBrowser);
  RegisterHandler(eMsgWebBrowserLoadContent, &IWebBrowser::LoadContent);
  RegisterHandler(eMsgWebBrowserOpenWebSaved, &IWebBrowser::OpenWebSaved);
  RegisterHandler(eMsgWebBrowserEnableElements, &IWebBrowser::EnableElements);
  RegisterHandler(eMsgWebBrowserSetPlaceHolder, &IWebBrowser::SetPlaceHolder);
  RegisterHandler(eMsgWebBrowserFakeClick, &IWebBrowser::FakeClick);
  // The platform class's part does not exist yet at this point, so the installation must not call
  // any of the pure virtual operations.
  InstallEditorFolder();
}

// Every start begins with the shipped editor folder, whatever an earlier
// run left in the working copy.
void IWebBrowser::InstallEditorFolder() {
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  const std::string resources = WorkingPaths::PathOf(Router(), ePathBundleResources);
  // Both folders are checked before anything is removed: with only the working one usable, the old
  // copy would be deleted and nothing could take its place.
  if (!WorkingPaths::IsUsableFolder(working) || !WorkingPaths::IsUsableFolder(resources)) {
    LogError("The working or resources folder is unknown; the editor folder was not installed");
    return;
  }
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir,
       JsonHelper::WriteMember("path", working + "/editor"));
  Json::Value copy(Json::objectValue);
  copy["source"] = resources + "/editor";
  copy["target"] = working + "/editor";
  Send(eInterfaceFileSystem, eMsgFileSystemCopyDir, JsonHelper::WriteJsonToString(copy));
}

std::string IWebBrowser::SetDraggables(const std::string&) {
  const std::string resources = WorkingPaths::PathOf(Router(), ePathBundleResources);
  const Json::Value listing = JsonHelper::ReadStringToJson(
      Send(eInterfaceFileSystem, eMsgFileSystemGetDirListing,
           JsonHelper::WriteMember("path", resources + "/draggable_snippets")));
  const Json::Value paths = JsonHelper::GetMember(listing, "paths");
  // Without a list of paths the page gets no call at all.
  if (!paths.isArray()) return {};
  for (const Json::Value& path : paths) {
    if (!path.isString()) continue;
    const Json::Value file = JsonHelper::ReadStringToJson(Send(
        eInterfaceFileSystem, eMsgFileSystemGetFileContents, JsonHelper::WriteMember("path", path)));
    const Json::Value content = JsonHelper::GetMember(file, "content");
    Json::Value call(Json::objectValue);
    call["method"] = eScriptSetDraggables;
    // The file's text goes as it is, without the "type" wrapper of PageCall. A file whose content
    // is not a string still makes a call, with empty params.
    call["params"] = content.isString() ? content.asString() : std::string();
    Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(call));
  }
  return {};
}

// These three messages are answered with an empty string unless the platform class overrides them.
std::string IWebBrowser::EnableElements(const std::string&) { return {}; }
std::string IWebBrowser::SetPlaceHolder(const std::string&) { return {}; }
std::string IWebBrowser::FakeClick(const std::string&) { return {}; }
