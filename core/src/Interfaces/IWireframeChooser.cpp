/*
 * Keeps the unpacked wireframe packages in models_ and answers the messages that fill, list, show
 * and apply them. An add request goes through packages_, which checks and unpacks the archive; the
 * resulting model then enters both the map and the platform's dialog. Applying looks the package
 * up in that map, so a wireframe has to be added before it can be applied. The project data keeps
 * the chosen package file name, and opening the window reads it back to set the selection.
 */
#include "Interfaces/IWireframeChooser.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"
#include "JsonHelper.h"

namespace {

// The values follow the member order of Kind. Only the three members that are joined to a path are
// listed for checking; the name and the description are shown as text.
ChooserPackages::Kind wireframePackages() {
  return {"/wireframes",
          ".vnw",
          "AddWireframe",
          {"wireframe_image", "wireframe_css", "wireframe_resources"}};
}

// Joined to the working folder. Its last part, "wireframe", appears again in the path sent to the
// page in DoOpenWireframeChooser, so the two must change together.
const char* const kAppliedFolder = "/editor/layout/wireframe";

// The project data's "wireframe"; "" when absent.
std::string wireframeOf(const std::string& projectData) {
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(projectData), "wireframe");
}

std::string sourceAndTarget(const std::string& source, const std::string& target) {
  Json::Value request(Json::objectValue);
  request["source"] = source;
  request["target"] = target;
  return JsonHelper::WriteJsonToString(request);
}

}  // namespace

IWireframeChooser::IWireframeChooser(DispatcherManager* router)
    : MessageReceiver(router), packages_(router, wireframePackages()) {
  RegisterHandler(eMsgWireframeChooserInit, &IWireframeChooser::InitWireframeChooser);
  RegisterHandler(eMsgWireframeChooserOpen, &IWireframeChooser::OpenWireframeChooser);
  RegisterHandler(eMsgWireframeChooserDoOpen, &IWireframeChooser::DoOpenWireframeChooser);
  RegisterHandler(eMsgWireframeChooserAdd, &IWireframeChooser::AddWireframe);
  RegisterHandler(eMsgWireframeChooserGetModels, &IWireframeChooser::GetWireframeModels);
  RegisterHandler(eMsgWireframeChooserUpdateSelected, &IWireframeChooser::UpdateSelectedWireframe);
}

std::string IWireframeChooser::InitWireframeChooser(const std::string&) {
  // These files already lie in the installed folder, so AddRequest sets needs_copy to false. The
  // list may hold other files too; Add drops them by their extension.
  for (const auto& path : packages_.InstallShipped())
    AddWireframe(ChooserPackages::AddRequest(path));
  return {};
}

std::string IWireframeChooser::OpenWireframeChooser(const std::string&) {
  showOpenWireframeChooser(packages_.InstalledFolder());
  // Asked for at each opening, so the selection follows the current project data. Without a stored
  // wireframe this passes "", which equals no package file name, as those end in ".vnw".
  setSelectedWireframe(wireframeOf(Send(eControllerProject, eMsgProjectGetData, "")));
  return {};
}

std::string IWireframeChooser::DoOpenWireframeChooser(const std::string& request) {
  const Json::Value path = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "path");
  if (!path.isString()) {
    LogError("Missing \"path\" param on DoOpenWireframeChooser");
    return {};
  }
  const std::string fileName = path.asString();
  // The request's "path" is a package file name such as "blue.vnw", used only as a key here; the
  // paths to copy come from the stored model.
  const auto found = models_.find(fileName);
  if (found == models_.end()) {
    LogError("Couldn't find the path: " + fileName + "in the wireframes loaded.");
    return {};
  }
  const WireframeModel& model = found->second;
  const std::string working = packages_.FolderOf(ePathWorkingFolder);
  // With an empty working folder the removal below would aim at "/editor/layout/wireframe" under
  // the root.
  if (working.empty()) return {};
  const std::string applied = working + kAppliedFolder;

  // Removed first, so that files of the wireframe applied before do not mix with the new ones. A
  // stylesheet "css/a.css" in the package then lands directly in this folder as "a.css".
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", applied));
  Send(eInterfaceFileSystem, eMsgFileSystemCopyDir,
       sourceAndTarget(model.Resources(), applied + "/" + packages_.LastComponent(model.Resources())));
  const std::string css = packages_.LastComponent(model.Css());
  Send(eInterfaceFileSystem, eMsgFileSystemCopyFile, sourceAndTarget(model.Css(), applied + "/" + css));

  // Sent after the copies, because the page is given a path to the copied stylesheet, for example
  // "wireframe/a.css".
  Json::Value call(Json::objectValue);
  call["method"] = eScriptApplyWireframe;
  call["params"] = "wireframe/" + css;
  Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(call));
  Send(eControllerProject, eMsgProjectSetData, JsonHelper::WriteMember("wireframe", fileName));
  return {};
}

std::string IWireframeChooser::GetWireframeModels(const std::string&) {
  Json::Value wireframes(Json::arrayValue);
  for (const auto& [fileName, model] : models_) wireframes.append(model.ToJson(fileName));
  return JsonHelper::WriteMember("wireframes", wireframes);
}

std::string IWireframeChooser::AddWireframe(const std::string& request) {
  const auto package = packages_.Add(request);
  if (!package) return {};
  const WireframeModel model(package->Text("wireframe_name"), package->Text("wireframe_description"),
                             package->PathOf("wireframe_image"), package->PathOf("wireframe_css"),
                             package->PathOf("wireframe_resources"));
  // The file name is the identity used by the map, the dialog and the project data alike.
  models_[package->fileName] = model;
  addWireframeToDialog(model, package->fileName);
  return {};
}

std::string IWireframeChooser::UpdateSelectedWireframe(const std::string& request) {
  setSelectedWireframe(wireframeOf(request));
  return {};
}
