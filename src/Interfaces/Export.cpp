#include "Interfaces/Export.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/MainWindow.h"
#include "Platform/AppPaths.h"
#include "JsonHelper.h"
#include "Utils/StringUtils.h"

namespace {

constexpr int kConfirmed = 0;  // panels: 0 confirms; alerts: the first button

// A stray empty attribute the page's markup may carry.
const char* const kStrayAttribute = "\"=\"\"";

}  // namespace

const char* const Export::kResultWindow = "export_result";
const char* const Export::kHelpWindow = "export_help";
const char* const Export::kSuccessWindow = "export_success";

Export::Export(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IExport(router), toolkit_(toolkit), alive_(std::make_shared<bool>(true)) {}

Export::~Export() { alive_.reset(); }

gf::platform::DialogCallback Export::Guarded(
    void (Export::*handler)(const gf::platform::DialogAnswer&)) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, handler](const gf::platform::DialogAnswer& answer) {
    if (!alive.expired()) (this->*handler)(answer);
  };
}

std::string Export::HeadSnippet(const std::string& layoutName) {
  return "<!-- Start of the headers for Quillfern Glintforge -->\n"
         "<link rel='stylesheet' type='text/css' href ='" +
         layoutName + "/stylesheets/" + "button-style.css" +
         "'>\n"
         "<!-- End of the headers for Quillfern Glintforge -->";
}

void Export::showExportDirDialog() {
  toolkit_.ShowWindow(MainWindow::kWindow);
  ShowFolderPanel();
}

void Export::ShowFolderPanel() {
  gf::platform::DialogRequest panel;
  panel.kind = gf::platform::DialogRequest::Kind::FolderPanel;
  panel.sheet = true;
  panel.prompt = "Export";
  panel.canCreateFolders = true;
  toolkit_.ShowDialog(panel, Guarded(&Export::OnFolderChosen));
}

// The folder goes on exactly as chosen: the existence check and the export
// must name the same folder.
void Export::OnFolderChosen(const gf::platform::DialogAnswer& answer) {
  if (answer.button != kConfirmed || answer.path.empty()) {
    Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
    return;
  }
  const std::string reply =
      Send(eInterfaceExport, eMsgExportCheckExists, JsonHelper::WriteMember("path", answer.path));
  if (JsonHelper::GetBool(JsonHelper::ReadStringToJson(reply), "exists")) {
    AskOverwrite(answer.path);
    return;
  }
  Send(eControllerApp, eMsgAppDoContinueProjectAction, JsonHelper::WriteMember("path", answer.path));
}

void Export::AskOverwrite(const std::string& folder) {
  pendingFolder_ = folder;
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.sheet = true;
  alert.message = "Do you want to overwrite existing files?";
  alert.informative = "Any changes made to a previous export will be lost";
  alert.buttons = {"OK", "Cancel"};
  alert.icon = gf::platform::resourcesDir() + "/alert_64.png";
  toolkit_.ShowDialog(alert, Guarded(&Export::OnOverwriteAnswer));
}

// Cancel keeps the chooser open for another folder.
void Export::OnOverwriteAnswer(const gf::platform::DialogAnswer& answer) {
  if (answer.button != kConfirmed) {
    ShowFolderPanel();
    return;
  }
  Send(eControllerApp, eMsgAppDoContinueProjectAction, JsonHelper::WriteMember("path", pendingFolder_));
}

std::string Export::ShowExportDialog(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  toolkit_.ShowWindow(kResultWindow);
  const std::string menu =
      StringUtils::RemoveExistStringInString(JsonHelper::GetString(value, "contentMenu"), kStrayAttribute);
  toolkit_.SetControlValue(kResultWindow, "menu", menu);
  toolkit_.SetControlValue(kResultWindow, "path", JsonHelper::GetString(value, "path"));
  toolkit_.SetControlValue(kResultWindow, "head", HeadSnippet(LayoutName()));
  return {};
}

std::string Export::ExportShowHelpDialog(const std::string&) {
  toolkit_.SetControlValue(kHelpWindow, "heading", kHelpHeading);
  toolkit_.SetControlValue(kHelpWindow, "message", kHelpMessage);
  toolkit_.SetControlValue(kHelpWindow, "link", kHelpLinkText);
  toolkit_.ShowWindow(kHelpWindow);
  return {};
}

void Export::showSuccessExport(const std::string& path) {
  toolkit_.SetControlValue(kSuccessWindow, "path", path);
  toolkit_.ShowWindow(kSuccessWindow);
}
