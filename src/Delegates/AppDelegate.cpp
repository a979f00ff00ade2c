/*
 * Turns menu commands and window events into messages for the core's receivers, calls on the
 * toolkit, or callbacks for quitting, closing and the splash. The menu bar asks Validate whether
 * an item is enabled and Command to run it. Questions such as unsaved changes are put to the
 * receivers each time through Route and not remembered here. A file to open before Start is held
 * back and opened once the core runs. Quitting or closing with unsaved changes is refused at first
 * and can be completed later through Exit or SendToDock.
 */
#include "Delegates/AppDelegate.h"

#include <map>

#include "Delegates/DevelopDelegate.h"
#include "Delegates/MyWebViewDelegate.h"
#include "Delegates/PreferencesDelegate.h"
#include "Delegates/SettingsDelegate.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ChosenPath.h"
#include "Interfaces/IWebBrowser.h"
#include "Models/WorkingPaths.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

namespace {

// Header bar commands that only route a message with an empty text.
const std::map<std::string, std::pair<int, int>> kProjectCommands = {
    {"new", {eControllerApp, eMsgAppNewProject}},
    {"newFromLayout", {eControllerApp, eMsgAppOpenLayoutProject}},
    {"open", {eControllerApp, eMsgAppOpenProject}},
    {"save", {eControllerApp, eMsgAppSaveProject}},
    {"saveAs", {eControllerApp, eMsgAppSaveAsProject}},
    {"revert", {eControllerApp, eMsgAppRevertProject}},
    {"publish", {eControllerApp, eMsgAppPublishToKorvo}},
    {"export", {eControllerApp, eMsgAppExport}},
    {"wireframes", {eInterfaceWireframeChooser, eMsgWireframeChooserOpen}},
    {"guide", {eControllerQSG, eMsgQSGOpen}},
};

const char* const kMainWindow = "main";

// Edit items go through the page first, as their keys do.
bool isEditCommand(const std::string& command) {
  return command == "undo" || command == "redo" || command == "cut" || command == "copy" ||
         command == "paste" || command == "delete";
}

}  // namespace

// The second string of an item is the command that Validate and Command compare; a renamed one has
// to change there and in kProjectCommands too.
std::vector<gf::platform::MenuBarMenu> AppDelegate::MenuBar() {
  using Item = gf::platform::MenuBarItem;
  const Item separator{};
  return {
      {"_File",
       {Item{"New", "new", "<Control>n", ""}, Item{"New from Layout…", "newFromLayout", "", ""},
        Item{"Open…", "open", "<Control>o", ""}, Item{"Open Recent", "recent", "", "recent"},
        separator, Item{"Save", "save", "<Control>s", ""},
        Item{"Save As…", "saveAs", "<Shift><Control>s", ""},
        Item{"Revert to Saved", "revert", "", ""}, separator,
        Item{"Export…", "export", "<Control>e", ""}, Item{"Publish…", "publish", "", ""},
        Item{"Settings…", "settings", "", ""}, separator, Item{"Quit", "quit", "<Control>q", ""}}},
      {"_Edit",
       {Item{"Undo", "undo", "<Control>z", ""}, Item{"Redo", "redo", "<Shift><Control>z", ""},
        separator, Item{"Cut", "cut", "<Control>x", ""}, Item{"Copy", "copy", "<Control>c", ""},
        Item{"Paste", "paste", "<Control>v", ""},
        // Without a key: the Delete key stays the text fields' own.
        Item{"Delete", "delete", "", ""}, separator,
        Item{"Preferences…", "preferences", "<Control>comma", ""}}},
      {"_View",
       {Item{"Elements", "elements", "", ""}, Item{"Design", "design", "", ""},
        Item{"Apply Theme", "theme", "", ""}, Item{"Wireframes…", "wireframes", "", ""}, separator,
        Item{"Preview", "preview", "<Control>p", ""},
        Item{"Preview in", "browsers", "", "browsers"}}},
      {"_Window",
       {Item{"Minimise", "minimise", "<Control>m", ""}, Item{"Zoom", "zoom", "", ""},
        Item{"Maximise", "maximise", "", ""}, separator, Item{"Close", "close", "", ""}}},
      {"_Help",
       {Item{"Quick Start Guide", "guide", "", ""},
        Item{"Getting Started", "gettingStarted", "", ""},
        Item{"Developer Tools…", "develop", "", ""}, separator,
        Item{"About Glintforge", "showSplashWindow", "", ""}}},
  };
}

AppDelegate::AppDelegate(gf::platform::Toolkit& toolkit) : toolkit_(toolkit), core_(toolkit) {
  core_.SetBrowserMenuClick([this](const std::string& title) { BrowserMenuClick(title); });
  gf::platform::MenuBarHandlers handlers;
  handlers.validate = [this](const std::string& command) { return Validate(command); };
  handlers.choose = [this](const std::string& command) { Command(command); };
  toolkit_.SetMenuBar(MenuBar(), std::move(handlers));
}

// The core ends first, while this object is whole; then the empty bar drops the two handlers that
// hold this pointer.
AppDelegate::~AppDelegate() {
  Terminate();
  toolkit_.SetMenuBar({}, {});
}

// Copies the text because the receiver writes its reply into the string it is given. When no
// receiver is reached, the request itself comes back; HasChanges and PendingAction then parse an
// empty text.
std::string AppDelegate::Route(int receiver, int message, const std::string& text) {
  std::string body = text;
  core_.RouteMessage(receiver, message, body);
  return body;
}

bool AppDelegate::HasChanges() {
  return JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Route(eControllerProject, eMsgProjectIsThereChanges)), "changes");
}

int AppDelegate::PendingAction() {
  return JsonHelper::GetInt(
      JsonHelper::ReadStringToJson(Route(eControllerApp, eMsgAppGetCurrentAction)), "enum");
}

void AppDelegate::Start() {
  if (loaded_) return;
  core_.Start();
  // Only now are the receivers there to take the path. A refused path is dropped all the same, as
  // the clear below is unconditional.
  if (!openFileDeferred_.empty() && !RefuseNonUtf8Path(toolkit_, openFileDeferred_)) {
    Json::Value request(Json::objectValue);
    request["path"] = openFileDeferred_;
    request["open_web_saved"] = "";
    Route(eInterfaceOpenProject, eMsgOpenProjectApply, JsonHelper::WriteJsonToString(request));
  }
  openFileDeferred_.clear();
  loaded_ = true;
}

// Only the first path counts: {a, b} opens a. Before Start a later call replaces the path held
// back by an earlier one.
void AppDelegate::OpenFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (loaded_)
    OpenDocFromFinder(paths.front());
  else
    openFileDeferred_ = paths.front();
}

void AppDelegate::OpenDocFromFinder(const std::string& path) {
  // Checked before the path is put into JSON, whose text has to be valid UTF-8.
  if (RefuseNonUtf8Path(toolkit_, path)) return;
  Route(eControllerApp, eMsgAppOpenFinderProject, JsonHelper::WriteMember("path", path));
  toolkit_.ShowWindow("main");
}

// False means not yet: the save-and-exit exchange has been started, and the quit then comes
// through Exit.
bool AppDelegate::ShouldTerminate() {
  if (!HasChanges()) return true;
  Route(eControllerApp, eMsgAppSaveProjectAndExit);
  return false;
}

void AppDelegate::Exit() {
  // Without the matching pending action the call does nothing, so an ordinary save cannot end the
  // program.
  if (PendingAction() == eActionSaveAndExit && quit_) quit_();
}

// True lets the window go. Without changes, or when the save-and-dock action is already pending, a
// fresh project is applied on the way; otherwise that action is started and the window stays for
// now.
bool AppDelegate::WindowShouldClose() {
  if (!HasChanges()) {
    HideSettings();
    Route(eControllerNewProject, eMsgNewProjectApply);
    return true;
  }
  if (PendingAction() == eActionSaveAndDock) {
    Route(eControllerNewProject, eMsgNewProjectApply);
    return true;
  }
  Route(eControllerApp, eMsgAppSaveProjectAndDock);
  return false;
}

void AppDelegate::SendToDock() {
  HideSettings();
  if (closeWindow_) closeWindow_();
}

// The params go as JSON text inside a string member, not as a nested object, so the page request
// holds JSON within JSON. A null type leaves params out.
void AppDelegate::AskPage(int code, const char* type) {
  Json::Value request(Json::objectValue);
  request["method"] = code;
  if (type != nullptr) request["params"] = JsonHelper::WriteMember("type", type);
  Route(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(request));
}

// Tried in this order: the table, the edit commands, then the single names. An unknown name falls
// through without effect, as does a command whose window does not exist yet.
void AppDelegate::Command(const std::string& command) {
  const auto simple = kProjectCommands.find(command);
  if (simple != kProjectCommands.end()) {
    Route(simple->second.first, simple->second.second);
    // Validate allows New while the main window is hidden, so it is brought up here.
    if (command == "new") toolkit_.ShowWindow("main");
    return;
  }
  if (isEditCommand(command)) {
    if (MyWebViewDelegate* page = core_.PageBridge())
      page->HandlePageEvent({gf::platform::PageEvent::Kind::EditCommand, command});
    return;
  }
  if (command == "quit") {
    if (ShouldTerminate() && quit_) quit_();
  } else if (command == "settings") {
    if (SettingsDelegate* window = core_.SettingsWindow()) window->showWindow();
  } else if (command == "preferences") {
    if (PreferencesDelegate* window = core_.PreferencesWindow()) window->ShowWindow();
  } else if (command == "develop") {
    if (DevelopDelegate* window = core_.DevelopWindow()) window->ShowWindow();
  } else if (command == "close") {
    // Hidden as it is: no save question, no fresh project.
    toolkit_.HideWindow(kMainWindow);
  } else if (command == "minimise") {
    toolkit_.MinimiseWindow(kMainWindow);
  } else if (command == "zoom") {
    Zoom();
  } else if (command == "maximise") {
    Maximise();
  } else if (command == "preview") {
    AskPage(eScriptPreview, "Preview");
  } else if (command == "elements") {
    AskPage(eScriptMenuCommand, "Elements");
  } else if (command == "design") {
    AskPage(eScriptMenuCommand, "Design");
  } else if (command == "theme") {
    ApplyTheme();
  } else if (command == "Command+1" || command == "Command+2") {
    CommandPress(command);
  } else if (command == "showSplashWindow") {
    // To QFSplashWindow::ShowSplash a 0 means no timer and a visible close button.
    if (showSplash_) showSplash_(0);
  } else if (command == "gettingStarted") {
    Route(eInterfaceFileSystem, eMsgFileSystemOpenURL,
          JsonHelper::WriteMember("url", MyWebViewDelegate::kGettingStartedUrl));
  }
}

// These requests carry params as an empty string, where AskPage would fill the member or leave it
// out. Any other press sends nothing.
void AppDelegate::CommandPress(const std::string& press) {
  int method = 0;
  if (press == "Command+1")
    method = eScriptCommand1;
  else if (press == "Command+2")
    method = eScriptCommand2;
  else
    return;
  Json::Value request(Json::objectValue);
  request["method"] = method;
  request["params"] = "";
  Route(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(request));
}

void AppDelegate::RemovePreviewFolder() {
  Json::Value where(Json::objectValue);
  where["path_id"] = ePathWorkingFolder;
  const std::string working = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Route(eInterfaceFileSystem, eMsgFileSystemPathTo,
                                         JsonHelper::WriteJsonToString(where))),
      "path");
  // Stops before the removal when no usable folder came back: an empty path would turn the target
  // into /preview at the root of the disk.
  if (!WorkingPaths::IsUsableFolder(working)) return;
  Route(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", working + "/preview"));
}

void AppDelegate::ApplyTheme() {
  RemovePreviewFolder();
  AskPage(eScriptMenuCommand, "Theme");
}

// The earlier preview goes first, as before an export: a page that builds
// nothing (it gave no answer) must not have it opened as this one.
void AppDelegate::BrowserMenuClick(const std::string& title) {
  RemovePreviewFolder();
  AskPage(eScriptBuildPreview, "Preview");
  // The browser request follows the build request, so the page is asked to build the preview
  // before a browser is asked to open it.
  Json::Value request(Json::objectValue);
  request["title"] = title;
  request["allready"] = "";
  Route(eInterfacePreview, eMsgPreviewRunInBrowser, JsonHelper::WriteJsonToString(request));
}

void AppDelegate::HideSettings() {
  if (SettingsDelegate* window = core_.SettingsWindow()) window->hideSettingsWindow();
}

// Until then the page cannot take the work these items hand it: a save
// would find no snapshot, a preview no page.
bool AppDelegate::PageSetUp() const {
  const MyWebViewDelegate* page = core_.PageBridge();
  return page != nullptr && page->PageSetUp();
}

bool AppDelegate::MainWindowIsKey() { return toolkit_.IsWindowActive(kMainWindow); }

// First match wins. Revert, Publish and Settings are reached through the
// toolbar only.
bool AppDelegate::Validate(const std::string& command) {
  if (command == "undo" || command == "redo") return !welcomePage_;
  // Enabled with the main window in front or hidden, but not while it is visible behind another
  // window.
  if (command == "new" || command == "open")
    return MainWindowIsKey() || !toolkit_.IsWindowVisible(kMainWindow);
  if (command == "save") return HasChanges();
  if (command == "recent" || command == "showSplashWindow") return true;
  if (command == "revert") return false;
  if (command == "export" || command == "saveAs") return !welcomePage_ && PageSetUp();
  if (command == "publish" || command == "settings") return false;
  if (command == "browsers" || command == "theme") return !welcomePage_ && PageSetUp();
  // What is left, such as cut, preview, zoom or quit, needs the main window active; so does a name
  // not known here.
  return MainWindowIsKey();
}

// Only the widths are compared: a window as wide as the work area goes
// back to the frame it had before.
void AppDelegate::Zoom() {
  const gf::platform::Frame area = toolkit_.WorkArea(kMainWindow);
  const gf::platform::Frame frame = toolkit_.WindowFrame(kMainWindow);
  // On a 1920 wide area a 1200 wide frame is remembered and the area filled; the next call finds
  // 1920 against 1920 and restores the 1200.
  if (area.width > frame.width) {
    zoomedFrom_ = frame;
    toolkit_.SetWindowFrame(kMainWindow, area);
  } else if (zoomedFrom_.width > 0 && zoomedFrom_.height > 0) {
    // Never zoomed before: nothing to go back to, and an empty frame
    // would leave no window.
    toolkit_.SetWindowFrame(kMainWindow, zoomedFrom_);
  }
}

// Fills the work area whatever the present frame, and replaces the frame Zoom had remembered.
void AppDelegate::Maximise() {
  const gf::platform::Frame area = toolkit_.WorkArea(kMainWindow);
  toolkit_.SetWindowFrame(kMainWindow, area);
  zoomedFrom_ = area;
}

// May be called ahead of the destructor, which calls it again; the core's own guard ends the
// second call.
void AppDelegate::Terminate() { core_.Terminate(); }
