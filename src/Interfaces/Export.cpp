/*
 * Takes an export from the choice of a folder to the windows that show its result. While the
 * folder panel is open, its check asks whether the folder already holds an export and, if so, puts
 * the overwrite question over the panel. An accepted folder is remembered and sent on so that the
 * project action continues; any other outcome finishes the action. The result and success windows
 * keep their texts in their own controls, and the button handlers read them back from there. Panel
 * callbacks can arrive late, so they test alive_ before they touch the object.
 */
#include "Interfaces/Export.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ChosenPath.h"
#include "Interfaces/MainWindow.h"
#include "Platform/AppPaths.h"
#include "JsonHelper.h"
#include "Utils/EncodeHelper.h"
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
    : IExport(router), toolkit_(toolkit), alive_(std::make_shared<bool>(true)) {
  toolkit_.SetWindowHandler(kResultWindow, [this](const gf::platform::WindowEvent& event) {
    OnResultWindow(event);
  });
  toolkit_.SetWindowHandler(kHelpWindow, [this](const gf::platform::WindowEvent& event) {
    if (event.kind == "action" && event.control == "close") toolkit_.HideWindow(kHelpWindow);
  });
  toolkit_.SetWindowHandler(kSuccessWindow, [this](const gf::platform::WindowEvent& event) {
    OnSuccessWindow(event);
  });
}

// The windows' handlers point here.
Export::~Export() {
  // Dropping the one strong reference makes the weak copies held by open dialogs expire, so their
  // late answers do nothing.
  alive_.reset();
  for (const char* window : {kResultWindow, kHelpWindow, kSuccessWindow})
    toolkit_.SetWindowHandler(window, nullptr);
}

void Export::OpenFolder(const std::string& window) const {
  Send(eInterfaceFileSystem, eMsgFileSystemOpenFile,
       JsonHelper::WriteMember("path", toolkit_.ControlValue(window, "path")));
}

void Export::OnResultWindow(const gf::platform::WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == "copy_head")
    toolkit_.SetClipboardText(toolkit_.ControlValue(kResultWindow, "head"));
  else if (event.control == "copy_menu")
    toolkit_.SetClipboardText(toolkit_.ControlValue(kResultWindow, "menu"));
  else if (event.control == "open_folder")
    OpenFolder(kResultWindow);
  else if (event.control == "help")
    Send(eInterfaceExport, eMsgExportShowHelpDialog, "");
}

void Export::OnSuccessWindow(const gf::platform::WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == "open_folder")
    OpenFolder(kSuccessWindow);
  else if (event.control == "help")
    Send(eInterfaceExport, eMsgExportShowHelpDialog, "");
}

gf::platform::DialogCallback Export::Guarded(
    void (Export::*handler)(const gf::platform::DialogAnswer&)) {
  // The closure holds a weak copy: a strong one would keep the flag alive by itself, and the test
  // would never fail.
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, handler](const gf::platform::DialogAnswer& answer) {
    if (!alive.expired()) (this->*handler)(answer);
  };
}

// A layout named "a#b" links to "a%23b/stylesheets/button-style.css". The link is relative, so it
// resolves against the page that carries it.
std::string Export::HeadSnippet(const std::string& layoutName) {
  return "<!-- Start of the headers for Quillfern Glintforge -->\n"
         "<link rel='stylesheet' type='text/css' href ='" +
         EncodeHelper::encodeUrlChars(layoutName) + "/stylesheets/" + "button-style.css" +
         "'>\n"
         "<!-- End of the headers for Quillfern Glintforge -->";
}

void Export::showExportDirDialog() {
  // The folder panel is asked for as a sheet, so the main window is brought up first.
  toolkit_.ShowWindow(MainWindow::kWindow);
  ShowFolderPanel();
}

void Export::ShowFolderPanel() {
  gf::platform::DialogRequest panel;
  panel.kind = gf::platform::DialogRequest::Kind::FolderPanel;
  panel.sheet = true;
  panel.title = "Choose the Export Folder";
  panel.prompt = "Export";
  panel.canCreateFolders = true;
  // Where the last export went, else beside the project's file.
  panel.directory = StartFolder(
      toolkit_, {StoredFolder(Send(eControllerPreferences, eMsgPrefsGetLastExportLocation, ""),
                              "last_export_path"),
                 ProjectFolder(Send(eControllerProject, eMsgProjectIsAlreadySaved, ""))});
  // The check takes a folder and a decision function, not a DialogAnswer, so it cannot go through
  // Guarded and carries its own weak copy of the flag.
  std::weak_ptr<bool> alive = alive_;
  panel.check = [this, alive](const std::string& folder, std::function<void(bool)> decide) {
    if (!alive.expired()) CheckFolder(folder, std::move(decide));
  };
  toolkit_.ShowDialog(panel, Guarded(&Export::OnFolderChosen));
}

// Before the chooser closes: an earlier export in the folder is only
// overwritten when the user says so over the chooser.
void Export::CheckFolder(const std::string& folder, std::function<void(bool)> decide) {
  // Refused once the chooser has closed.
  if (!JsonHelper::IsValidUtf8(folder)) {
    // Asking about this folder would put its path into a JSON message, where replacement
    // characters would make it name another folder. Accepting it lets the panel close, and
    // OnFolderChosen then tells the user and ends the action.
    decide(true);
    return;
  }
  const std::string reply =
      Send(eInterfaceExport, eMsgExportCheckExists, JsonHelper::WriteMember("path", folder));
  // Only an "exists" that reads as true brings up the question; otherwise the panel closes
  // straight away.
  if (!JsonHelper::GetBool(JsonHelper::ReadStringToJson(reply), "exists")) {
    decide(true);
    return;
  }
  // The decision is now left to the alert's answer, so this returns with the panel still open.
  AskOverwrite(std::move(decide));
}

// The folder goes on exactly as chosen: the existence check and the export
// must name the same folder.
void Export::OnFolderChosen(const gf::platform::DialogAnswer& answer) {
  // The order matters: RefuseNonUtf8Path shows an alert, so it is reached only for a confirmed
  // answer with a path, not after a cancel.
  if (answer.button != kConfirmed || answer.path.empty() ||
      RefuseNonUtf8Path(toolkit_, answer.path)) {
    // Cancel, an empty path and a refused path end the same way, so the waiting project action is
    // finished in each case.
    Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
    return;
  }
  // Only an accepted folder is remembered. ShowFolderPanel offers it first next time, provided it
  // is still a folder.
  Send(eControllerPreferences, eMsgPrefsSetLastExportLocation, JsonHelper::WriteMember("path", answer.path));
  Send(eControllerApp, eMsgAppDoContinueProjectAction, JsonHelper::WriteMember("path", answer.path));
}

void Export::AskOverwrite(std::function<void(bool)> decide) {
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.sheet = true;
  alert.message = "Do you want to overwrite existing files?";
  alert.informative = "Any changes made to a previous export will be lost";
  alert.buttons = {"OK", "Cancel"};
  alert.icon = gf::platform::resourcesDir() + "/alert_64.png";
  // OK takes the folder; Cancel keeps the chooser open as it was.
  toolkit_.ShowDialog(alert, [decide = std::move(decide)](const gf::platform::DialogAnswer& answer) {
    // Any answer but the first button counts as no. The closure owns decide and does not use this,
    // so it needs no alive_ test.
    decide(answer.button == kConfirmed);
  });
}

// The request supplies the menu markup and the path; the head text is built here from the current
// layout name.
std::string Export::ShowExportDialog(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const std::string menu =
      StringUtils::RemoveExistStringInString(JsonHelper::GetString(value, "contentMenu"), kStrayAttribute);
  // Filled before it shows: new text in a shown window is laid out twice.
  toolkit_.SetControlValue(kResultWindow, "menu", menu);
  toolkit_.SetControlValue(kResultWindow, "path", JsonHelper::GetString(value, "path"));
  toolkit_.SetControlValue(kResultWindow, "head", HeadSnippet(LayoutName()));
  toolkit_.ShowWindow(kResultWindow);
  return {};
}

std::string Export::ExportShowHelpDialog(const std::string&) {
  toolkit_.SetControlValue(kHelpWindow, "heading", kHelpHeading);
  toolkit_.SetControlValue(kHelpWindow, "message", kHelpMessage);
  toolkit_.ShowWindow(kHelpWindow);
  return {};
}

void Export::showSuccessExport(const std::string& path) {
  // Set before the window shows; OpenFolder later reads the path back from this control.
  toolkit_.SetControlValue(kSuccessWindow, "path", path);
  toolkit_.ShowWindow(kSuccessWindow);
}
