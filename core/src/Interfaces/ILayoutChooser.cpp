/*
 * Links the package store with the chooser window. At start-up each shipped package goes through
 * AddLayout, which records a model and then adds it to the window. Opening a chosen layout asks
 * the project controller for the data of a new project and hands the result to the app controller.
 */
#include "Interfaces/ILayoutChooser.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace {

ChooserPackages::Kind layoutPackages() {
  return {"/layouts", ".vnt", "AddLayout", {"layout_image", "project"}};
}

}  // namespace

ILayoutChooser::ILayoutChooser(DispatcherManager* router)
    : MessageReceiver(router), packages_(router, layoutPackages()) {
  RegisterHandler(eMsgLayoutChooserInit, &ILayoutChooser::InitLayoutChooser);
  RegisterHandler(eMsgLayoutChooserOpen, &ILayoutChooser::OpenLayoutChooser);
  RegisterHandler(eMsgLayoutChooserDoOpen, &ILayoutChooser::DoOpenLayoutChooser);
  RegisterHandler(eMsgLayoutChooserAdd, &ILayoutChooser::AddLayout);
  RegisterHandler(eMsgLayoutChooserGetModels, &ILayoutChooser::GetLayoutModels);
}

std::string ILayoutChooser::InitLayoutChooser(const std::string&) {
  // AddRequest turns the bare path into the request AddLayout expects, so shipped packages are
  // added exactly like those that arrive by message.
  for (const auto& path : packages_.InstallShipped()) AddLayout(ChooserPackages::AddRequest(path));
  return {};
}

std::string ILayoutChooser::OpenLayoutChooser(const std::string&) {
  showOpenLayoutChooser(packages_.InstalledFolder());
  return {};
}

std::string ILayoutChooser::DoOpenLayoutChooser(const std::string& request) {
  const Json::Value path = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "path");
  if (!path.isString()) {
    LogError("Missing \"path\" param on DoOpenLayoutChooser");
    return {};
  }
  // The layout's own project file gives the new project its design.
  Json::Value apply =
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectNewFromLayoutData, request));
  // A reply that is not an object is replaced by an empty one, because a member cannot be set on,
  // say, an array. The layout is then applied with project_file alone.
  if (!apply.isObject()) apply = Json::Value(Json::objectValue);
  apply["project_file"] = path;
  Send(eControllerApp, eMsgAppApplyProject, JsonHelper::WriteJsonToString(apply));
  Send(eInterfaceMainWindow, eMsgMainWindowUpdateWindowTitle,
       JsonHelper::WriteMember("title", "new_button"));
  return {};
}

std::string ILayoutChooser::GetLayoutModels(const std::string&) {
  Json::Value layouts(Json::arrayValue);
  for (const auto& model : models_) layouts.append(model.ToJson());
  return JsonHelper::WriteMember("layouts", layouts);
}

std::string ILayoutChooser::AddLayout(const std::string& request) {
  const auto package = packages_.Add(request);
  // A package that could not be added leaves both the model list and the window unchanged.
  if (!package) return {};
  models_.emplace_back(package->Text("layout_name"), package->Text("layout_description"),
                       package->PathOf("layout_image"), package->PathOf("project"));
  // Refers to the vector's own element, which a later emplace_back may move: an implementation
  // must not keep the reference after the call.
  addLayoutToDialog(models_.back());
  return {};
}
