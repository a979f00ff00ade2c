/*
 * Loads the editor page into the toolkit's web view and passes method calls on to it. Each load
 * finds the working folder, reads editor/index.html through the file system receiver, assembles
 * the page and hands it over with its path. LoadContent does this after a delay, RefreshWebBrowser
 * at once, and OpenWebSaved after putting the project's saved page in place. Calls made off the
 * main thread are moved there and waited for.
 */
#include "Interfaces/WebBrowser.h"

#include <chrono>

#include "Delegates/PageAssembly.h"
#include "Dispatcher/MessageTypes.h"
#include "Models/WorkingPaths.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

// self_ holds this receiver's address for delayed work, which takes it weakly; once the destructor
// resets it, a load still waiting finds nothing to run on.
WebBrowser::WebBrowser(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IWebBrowser(router), toolkit_(toolkit), self_(std::make_shared<WebBrowser*>(this)) {}

WebBrowser::~WebBrowser() { self_.reset(); }

std::string WebBrowser::SendMessage(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::GetMember(value, "method").isInt()) {
    LogError("Missing \"method\" param on SendMessage");
    return {};
  }
  // The web view lives on the main thread; other callers wait for it.
  if (toolkit_.IsMainThread()) return CallPage(request);
  // Starts as the failure reply, so the caller gets a valid answer even if the work never sets
  // one. Capturing by reference relies on RunOnMain waiting.
  std::string reply = kPageFailReply;
  toolkit_.RunOnMain([&] { reply = CallPage(request); });
  return reply;
}

std::string WebBrowser::CallPage(const std::string& request) {
  const auto result = toolkit_.CallPage(request);
  return result ? *result : std::string(kPageFailReply);
}

// A reply without a text "content" gives an empty string, so callers cannot tell a failed read
// from an empty file.
std::string WebBrowser::ReadFile(const std::string& path) const {
  const Json::Value file = JsonHelper::ReadStringToJson(Send(
      eInterfaceFileSystem, eMsgFileSystemGetFileContents, JsonHelper::WriteMember("path", path)));
  const Json::Value content = JsonHelper::GetMember(file, "content");
  return content.isString() ? content.asString() : std::string();
}

// Loading a document drops the old page and its bridge; the new one is
// ready once the toolkit's web view has loaded it.
void WebBrowser::LoadEditorPage() {
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  // Without a usable folder the page already shown stays, since nothing is loaded.
  if (!WorkingPaths::IsUsableFolder(working)) return;
  const std::string index = working + "/editor/index.html";
  toolkit_.LoadPage(AssembleEditorPage(ReadFile(index)), index);
}

std::string WebBrowser::RefreshWebBrowser(const std::string&) {
  LoadEditorPage();
  return {};
}

std::string WebBrowser::LoadContent(const std::string&) {
  std::weak_ptr<WebBrowser*> self = self_;
  toolkit_.RunLater(std::chrono::milliseconds(kLoadDelayMs), [self] {
    if (const auto alive = self.lock()) (*alive)->LoadEditorPage();
  });
  return {};
}

// The opened project's page replaces the template's; a project without a
// saved page keeps the one it has.
void WebBrowser::RestoreSavedIndex(const std::string& workingFolder) {
  // With the working folder "/w", "/w/editor/users/templates/indexbackup.html" is copied over
  // "index.html" in the same folder.
  const std::string folder = workingFolder + "/editor/users/templates";
  const std::string backup = folder + "/indexbackup.html";
  const Json::Value exists = JsonHelper::ReadStringToJson(
      Send(eInterfaceFileSystem, eMsgFileSystemFileExists, JsonHelper::WriteMember("path", backup)));
  if (!JsonHelper::GetBool(exists, "exists")) return;
  Json::Value write(Json::objectValue);
  write["path"] = folder + "/index.html";
  write["content"] = ReadFile(backup);
  Send(eInterfaceFileSystem, eMsgFileSystemSetFileContents, JsonHelper::WriteJsonToString(write));
}

std::string WebBrowser::OpenWebSaved(const std::string&) {
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  // The restore comes before the load, so the template is already replaced when the editor page
  // starts. LoadEditorPage repeats the folder check for itself.
  if (WorkingPaths::IsUsableFolder(working)) RestoreSavedIndex(working);
  LoadEditorPage();
  return {};
}
