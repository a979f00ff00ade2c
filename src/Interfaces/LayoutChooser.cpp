#include "Interfaces/LayoutChooser.h"

#include "Dispatcher/MessageTypes.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

const char* const LayoutChooser::kWindow = "layout_chooser";

namespace {

const char* const kApplyButton = "apply";
const char* const kCancelButton = "cancel";

}  // namespace

LayoutChooser::LayoutChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : ILayoutChooser(router), toolkit_(toolkit) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

LayoutChooser::~LayoutChooser() { toolkit_.SetWindowHandler(kWindow, nullptr); }

void LayoutChooser::OnWindowEvent(const gf::platform::WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kApplyButton) Apply();
  if (event.control == kCancelButton) Cancel();
}

void LayoutChooser::showOpenLayoutChooser(const std::string&) {
  toolkit_.SelectWindowItem(kWindow, -1);
  toolkit_.ShowWindow(kWindow);
}

void LayoutChooser::addLayoutToDialog(const LayoutModel& model) {
  toolkit_.AddWindowItem(kWindow, {model.Image(), model.Name(), model.Description(), model.Project()});
  identities_.push_back(model.Project());
}

void LayoutChooser::Apply() {
  const int index = toolkit_.SelectedWindowItem(kWindow);
  if (index < 0 || static_cast<size_t>(index) >= identities_.size()) {
    Json::Value alert(Json::objectValue);
    alert["message"] = "Please select a layout to apply...";
    alert["okButton"] = "OK";
    Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, JsonHelper::WriteJsonToString(alert));
    return;
  }
  const std::string project = identities_[static_cast<size_t>(index)];
  toolkit_.HideWindow(kWindow);
  Send(eInterfaceLayoutChooser, eMsgLayoutChooserDoOpen, JsonHelper::WriteMember("path", project));
  // The new project names its wireframe: the wireframe chooser shows it.
  Send(eInterfaceWireframeChooser, eMsgWireframeChooserUpdateSelected,
       Send(eControllerProject, eMsgProjectGetData, ""));
}

void LayoutChooser::Cancel() { toolkit_.HideWindow(kWindow); }
