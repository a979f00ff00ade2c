/*
 * Answers the calls an editor page makes to its native host and reacts to the events its web view
 * reports. A page call arrives by name at HandlePageRequest, is looked up in the Methods table and
 * runs one member function, which usually sends JSON messages through the dispatcher and returns a
 * string to the page. File work, project data and logging go out through Route, while dialogs, the
 * clipboard and scripts run in the page go straight to the toolkit. Page events enter at
 * HandlePageEvent, which keeps the load and change flags that decide how an editor whose web
 * process ended is brought back.
 */
#include "Delegates/MyWebViewDelegate.h"

#include <cstdlib>
#include <fstream>

#include "CustomControls/ImageFile.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ChosenPath.h"
#include "Interfaces/IWebBrowser.h"
#include "Platform/AppPaths.h"
#include "Utils/ConfinedPath.h"
#include "Utils/EncodeHelper.h"
#include "JsonHelper.h"

namespace {

// Both folders are appended directly to WorkingFolder(), which is why they begin with a slash and
// end without one.
const char* const kTemplates = "/editor/users/templates";
const char* const kDefaultTemplate = "/editor/users/templates/default";

Json::Value object() { return Json::Value(Json::objectValue); }

// Builds the {"path": ...} body that the file system messages for reading, deleting, listing and
// checking a file take here.
Json::Value pathRequest(const std::string& path) {
  Json::Value request = object();
  request["path"] = path;
  return request;
}

// $XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
std::string documentsDir() {
  const std::string home = gf::platform::homeDir();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as is an unset one. With home /home/u and no variable,
  // the folder is /home/u/.config.
  const std::string configDir =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  // A missing or unreadable file needs no check of its own: the first getline fails, the loop
  // never runs and ~/Documents is returned.
  std::ifstream dirs(configDir + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(dirs, line)) {
    // The prefix is compared first, so an empty line is skipped before back() is called on it;
    // back() on an empty string is undefined. Commented lines fail the same comparison.
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    // Takes the text between the quotes. The key is 19 characters with its opening quote, so
    // XDG_DOCUMENTS_DIR="$HOME/Docs", 30 characters long, gives substr(19, 10), which is
    // $HOME/Docs. The next line turns that into /home/u/Docs for the home folder /home/u.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // Only an absolute path is accepted. An empty or relative value is passed over and the search
    // goes on with the following lines.
    if (!value.empty() && value[0] == '/') return value;
  }
  return home + "/Documents";
}

// Drops each double quote wherever it stands, not just an enclosing pair.
std::string withoutQuotes(std::string text) {
  std::string out;
  for (const char c : text)
    if (c != '"') out.push_back(c);
  return out;
}

// A JSON string literal, so the text can stand in a script as it is.
std::string scriptString(const std::string& text) {
  // JSON escapes line breaks inside the text, so newlines at the very end can only come from the
  // writer and can be cut without losing any of the text.
  std::string literal = JsonHelper::WriteJsonToString(Json::Value(text));
  while (!literal.empty() && literal.back() == '\n') literal.pop_back();
  return literal;
}

}  // namespace

// Prefers GF.recover and falls back to GF.menu.markDirty. Each step tests that the object exists
// first, so a page that has neither runs this without a script error.
const char* const MyWebViewDelegate::kMarkChangedScript =
    "if (window.GF && typeof GF.recover === 'function') GF.recover();"
    " else if (window.GF && GF.menu && typeof GF.menu.markDirty === 'function') GF.menu.markDirty();";

const char* const MyWebViewDelegate::kGettingStartedUrl =
    "https://www.quillfern.com/glintforge/getting-started/";

// Registers this object as the toolkit's only source of answers for page requests and events. Both
// handlers capture this, so the destructor has to take them back, and the toolkit must outlive the
// delegate because the destructor still calls it.
MyWebViewDelegate::MyWebViewDelegate(gf::platform::Toolkit& toolkit,
                                     DispatcherManager* dispatcher)
    : toolkit_(toolkit), dispatcher_(dispatcher) {
  toolkit_.SetPageRequestHandler([this](const std::string& method, const std::string& argument) {
    return HandlePageRequest(method, argument);
  });
  toolkit_.SetPageEventHandler(
      [this](const gf::platform::PageEvent& event) { HandlePageEvent(event); });
}

// Clears both handlers so that the toolkit holds no callback into a destroyed object.
MyWebViewDelegate::~MyWebViewDelegate() {
  toolkit_.SetPageRequestHandler(nullptr);
  toolkit_.SetPageEventHandler(nullptr);
}

// The table of script names and the members that serve them, built at the first call and shared by
// all instances. The names are the contract with the page: renaming a key breaks the script that
// calls it, while renaming a member does not. A new page method needs an entry here, or
// HandlePageRequest answers it with an empty string.
const std::map<std::string, MyWebViewDelegate::Method>& MyWebViewDelegate::Methods() {
  using D = MyWebViewDelegate;
  static const std::map<std::string, Method> methods = {
      {"messageDispatch_", &D::MessageDispatch},
      // The headless driver's scripted page names it without the underscore.
      {"messageDispatch", &D::MessageDispatch},
      {"openFileSelector_", &D::OpenFileSelector},
      {"deleteFile_", &D::DeleteFile},
      {"applyTemplates_", &D::ApplyTemplates},
      {"getListThemes_", &D::GetListThemes},
      {"logMessage_", &D::LogMessage},
      {"getLinkCss_", &D::GetLinkCss},
      {"getLinkHtml_", &D::GetLinkHtml},
      {"isBrowserMode", &D::IsBrowserMode},
      {"copyData_", &D::CopyData},
      {"openHelpExport_", &D::OpenHelpExport},
      {"getPathExport_", &D::GetPathExport},
      {"copyCss_", &D::CopyCss},
      {"openExportPath_", &D::OpenExportPath},
      {"exportAction_", &D::ExportAction},
      {"alert_", &D::Alert},
      {"createFileBackup_", &D::CreateFileBackup},
      {"restoreBackup_", &D::RestoreBackup},
      {"removeBreakPoint_", &D::RemoveBreakPoint},
      {"moveBreakPoint_", &D::MoveBreakPoint},
      {"deleteFileCss_", &D::DeleteFileCss},
      {"showSpinner_", &D::Nothing},
      {"hideSpinner_", &D::Nothing},
      {"createJsonBackup_", &D::CreateJsonBackup},
      {"deleteCss_", &D::DeleteCss},
      {"deleteCssStyle_", &D::DeleteCssStyle},
      {"restoreDefaultTemplate_", &D::RestoreDefaultTemplate},
      {"getMenuType_", &D::GetMenuType},
      {"openUrl_", &D::OpenUrl},
      {"loadStyle_", &D::LoadStyle},
      {"disableAction_", &D::DisableAction},
      {"getLisFileName_", &D::GetLisFileName},
      {"setBackgroundImage_", &D::SetBackgroundImage},
  };
  return methods;
}

bool MyWebViewDelegate::HasMethod(const std::string& method) {
  return Methods().count(method) != 0;
}

// Finds the member by exact name, trailing underscore included, and calls it through the member
// pointer. The page cannot tell an unknown name from a method without a result, as both give an
// empty string.
std::string MyWebViewDelegate::HandlePageRequest(const std::string& method,
                                                 const std::string& argument) {
  const auto found = Methods().find(method);
  if (found == Methods().end()) return {};
  return (this->*(found->second))(argument);
}

// --- helpers ---------------------------------------------------------------

std::string MyWebViewDelegate::Route(int receiver, int message, std::string text) const {
  // The request and the reply share one string: text is a copy of the caller's body, RouteMessage
  // gets it, and what it holds afterwards is returned. Without a dispatcher, or when a receiver
  // leaves it alone, the caller gets its own request back, so a reply should be read by a member
  // that the request does not also carry.
  if (dispatcher_ != nullptr) dispatcher_->RouteMessage(receiver, message, text);
  return text;
}

std::string MyWebViewDelegate::RouteForMember(int receiver, int message, const std::string& text,
                                              const char* member) const {
  // Sends the message, parses the reply as JSON and takes out one string member, which is how most
  // page methods here obtain their result.
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(Route(receiver, message, text)),
                               member);
}

// Asks the file system interface on each call and stores nothing, so a change of working folder is
// seen at the next call. Each use costs a dispatcher round trip; a method that needs the folder
// several times should keep it in a local, as GetLisFileName does.
std::string MyWebViewDelegate::WorkingFolder() const {
  Json::Value request = object();
  request["path_id"] = ePathWorkingFolder;
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemPathTo,
                        JsonHelper::WriteJsonToString(request), "path");
}

std::string MyWebViewDelegate::LayoutName() const {
  Json::Value request = object();
  request["title"] = "";
  return RouteForMember(eControllerProject, eMsgProjectGetData,
                        JsonHelper::WriteJsonToString(request), "layout_name");
}

void MyWebViewDelegate::LogError(const std::string& message) const {
  Route(eControllerLogger, eMsgLoggerError, JsonHelper::WriteMember("message", message));
}

void MyWebViewDelegate::LogWarning(const std::string& message) const {
  Route(eControllerLogger, eMsgLoggerWarn, JsonHelper::WriteMember("message", message));
}

// --- page methods ----------------------------------------------------------

std::string MyWebViewDelegate::MessageDispatch(const std::string& argument) {
  // The page's general way to the dispatcher. For {"controller": 3, "method": 7, "params": {"a":
  // 1}} message 7 goes to receiver 3 with the body {"a": 1}, and the whole reply, made valid
  // UTF-8, goes back to the page. The numbers must match the codes in MessageTypes.h.
  const Json::Value request = JsonHelper::ReadStringToJson(argument);
  const std::string body = JsonHelper::WriteJsonToString(JsonHelper::GetMember(request, "params"));
  const int receiver = JsonHelper::GetInt(request, "controller");
  const int message = JsonHelper::GetInt(request, "method");
  const std::string reply = JsonHelper::ToValidUtf8(Route(receiver, message, body));
  // The snippets are the page's last start-up step.
  if (receiver == eInterfaceWebBrowser && message == eMsgWebBrowserSetDraggables) pageSetUp_ = true;
  return reply;
}

// Returns to the page at once with an empty string; the chosen file is handled later, in the
// dialog's callback. The kind is copied into a local because the argument is a reference that need
// not exist any more when the callback runs.
std::string MyWebViewDelegate::OpenFileSelector(const std::string& argument) {
  gf::platform::DialogRequest panel;
  panel.kind = gf::platform::DialogRequest::Kind::OpenPanel;
  panel.fileTypes = {"gif", "pjpeg", "png", "ico", "x-png", "jpg"};
  const std::string kind = argument;
  toolkit_.ShowDialog(panel, [this, kind](const gf::platform::DialogAnswer& answer) {
    // Only button 0 with a path goes on. The encoding is checked before the path is put into JSON,
    // and the picture is decoded last, as that is the costly test.
    if (answer.button != 0 || answer.path.empty() || RefuseNonUtf8Path(toolkit_, answer.path)) return;
    if (!IsPicture(answer.path, kind)) return;
    Json::Value request = object();
    request["file"] = answer.path;
    request["type"] = kind;
    Route(eControllerApp, eMsgAppUploadFile, JsonHelper::WriteJsonToString(request));
  });
  return {};
}

// The panel filters by name only: a file that does not decode is refused
// before anything is copied, and the page says so next to its control.
bool MyWebViewDelegate::IsPicture(const std::string& path, const std::string& kind) const {
  // The file is decoded only for its error text; the picture itself is thrown away.
  const std::string error = gf::controls::DecodeImageFile(path).error;
  if (error.empty()) return true;
  LogWarning("Upload refused, " + JsonHelper::ToValidUtf8(path) + " is no picture: " + error);
  // Cuts the path down to the file name for display: in /home/u/a.png the last slash is at index
  // 7, so the name starts at 8 and is a.png. A path without a slash is used whole.
  const auto slash = path.rfind('/');
  const std::string name = JsonHelper::ToValidUtf8(path.substr(slash == std::string::npos ? 0 : slash + 1));
  // Both values go in as JSON literals, so a quote or backslash in a file name cannot end the
  // string early and break the script. A page without GF.refuseUpload ignores the call.
  toolkit_.EvaluateInPage("if (window.GF && typeof GF.refuseUpload === 'function') GF.refuseUpload(" +
                          scriptString(kind) + ", " + scriptString(name) + ");");
  return false;
}

// The type decides what the name is relative to: "isFileName" means the templates' images folder,
// anything else the editor folder. The page gets an empty string whether or not the name was
// accepted, so a refusal shows only in the log.
std::string MyWebViewDelegate::DeleteFile(const std::string& argument) {
  const Json::Value request = JsonHelper::ReadStringToJson(argument);
  const bool fileName = JsonHelper::GetString(request, "type") == "isFileName";
  const std::string folder =
      WorkingFolder() + (fileName ? std::string(kTemplates) + "/images" : std::string("/editor"));
  const std::string name = JsonHelper::GetString(request, "path");
  // Yields no value for a name that would lead out of the folder, and the delete message is then
  // not sent.
  const auto path = gf::confinedPath(folder, name);
  if (!path) {
    LogError("deleteFile_ refused a name outside its folder: " + JsonHelper::ToValidUtf8(name));
    return {};
  }
  Route(eInterfaceFileSystem, eMsgFileSystemDeleteFileWithPath,
        JsonHelper::WriteJsonToString(pathRequest(*path)));
  return {};
}

std::string MyWebViewDelegate::ApplyTemplates(const std::string& argument) {
  Route(eControllerApp, eMsgAppApplyTemplate, argument);
  return {};
}

// Sends the same message as ApplyTemplates, so a change to the body that message takes concerns
// both.
void MyWebViewDelegate::ApplyTheme(const std::string& text) {
  Route(eControllerApp, eMsgAppApplyTemplate, text);
}

std::string MyWebViewDelegate::GetListThemes(const std::string&) {
  const std::string themes = WorkingFolder() + kDefaultTemplate + "/themes";
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemGetDirListingTheme,
                        JsonHelper::WriteJsonToString(pathRequest(themes)), "html");
}

// The argument is logged as plain text and not parsed, so the page may pass any string here,
// unlike the methods that expect JSON.
std::string MyWebViewDelegate::LogMessage(const std::string& argument) {
  Route(eControllerLogger, eMsgLoggerInfo, JsonHelper::WriteMember("message", argument));
  return {};
}

// Encoded as the exported page's own link has it: the name may hold "#",
// "?", "%" or a quote.
std::string MyWebViewDelegate::GetLinkCss(const std::string&) {
  return "<!-- Start of the headers for Quillfern Glintforge -->\n"
         "<link rel='stylesheet' type='text/css' href ='" +
         EncodeHelper::encodeUrlChars(LayoutName()) + "/stylesheets/style.css'/>\n" +
         "<!-- End of the headers for Quillfern Glintforge -->";
}

// Parsing and writing the argument again gives the receiver JSON in the writer's own form. The
// reply is dropped.
std::string MyWebViewDelegate::GetLinkHtml(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemGetPathToFileHtml,
        JsonHelper::WriteJsonToString(JsonHelper::ReadStringToJson(argument)));
  return {};
}

std::string MyWebViewDelegate::IsBrowserMode(const std::string&) { return "902"; }

std::string MyWebViewDelegate::CopyData(const std::string& argument) {
  toolkit_.SetClipboardText(
      JsonHelper::GetString(JsonHelper::ReadStringToJson(argument), "params"));
  return {};
}

std::string MyWebViewDelegate::OpenHelpExport(const std::string&) {
  Route(eInterfaceExport, eMsgExportShowHelpDialog, "");
  return {};
}

// Only puts the path together and creates nothing. With documents in /home/u/Documents and the
// layout Shop, it is /home/u/Documents/My Menus/Shop_exported.
std::string MyWebViewDelegate::ExportPathFor(const std::string& layoutName) {
  return documentsDir() + "/My Menus/" + layoutName + "_exported";
}

std::string MyWebViewDelegate::GetPathExport(const std::string&) {
  return ExportPathFor(LayoutName());
}

// Copies a theme's stylesheet into the default template under the same name and returns the text
// now in the target. The page names both the theme and the file, so each name is confined
// separately.
std::string MyWebViewDelegate::CopyCss(const std::string& argument) {
  const Json::Value request = JsonHelper::ReadStringToJson(argument);
  const std::string theme = JsonHelper::GetString(request, "id_theme");
  const std::string css = JsonHelper::GetString(request, "css_apply");
  const std::string templateFolder = WorkingFolder() + kDefaultTemplate;
  const auto themeFolder = gf::confinedPath(templateFolder + "/themes", theme);
  // The file is confined to the theme's own folder, not merely to the themes folder. The test of
  // themeFolder also keeps an empty optional from being dereferenced when the theme name was
  // refused.
  const auto source = themeFolder ? gf::confinedPath(*themeFolder, css) : std::nullopt;
  const auto target = gf::confinedPath(templateFolder + "/stylesheets", css);
  if (!source || !target) {
    LogError("copyCss_ refused a theme or stylesheet name outside its folder");
    return {};
  }
  Json::Value copy = object();
  copy["source"] = *source;
  copy["target"] = *target;
  Route(eInterfaceFileSystem, eMsgFileSystemCopyFile, JsonHelper::WriteJsonToString(copy));
  // Has to come after the copy: it reads the target, not the source, so the page shows what the
  // template really holds.
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemGetFileContents,
                        JsonHelper::WriteJsonToString(pathRequest(*target)), "content");
}

std::string MyWebViewDelegate::OpenExportPath(const std::string& argument) {
  const std::string path = JsonHelper::GetString(JsonHelper::ReadStringToJson(argument), "params");
  Route(eInterfaceFileSystem, eMsgFileSystemOpenFile,
        JsonHelper::WriteJsonToString(pathRequest(path)));
  return {};
}

std::string MyWebViewDelegate::ExportAction(const std::string&) {
  Route(eInterfaceMainWindow, eMsgMainWindowDoExportAction, "");
  return {};
}

// Shows params of whatever JSON type the page sent. It is written out as JSON and loses its
// quotes, so the string "Done" appears as Done and the number 5 as 5.
std::string MyWebViewDelegate::Alert(const std::string& argument) {
  const Json::Value params = JsonHelper::GetMember(JsonHelper::ReadStringToJson(argument), "params");
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.message = withoutQuotes(JsonHelper::WriteJsonToString(params));
  alert.buttons = {"OK"};
  toolkit_.ShowDialog(alert, [](const gf::platform::DialogAnswer&) {});
  return {};
}

// The argument goes on as it came, without being parsed, as in the break point, JSON backup and
// CSS deletion methods below. The format of the body is therefore settled between the page and the
// receiver alone.
std::string MyWebViewDelegate::CreateFileBackup(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemCreateBackUpSource, argument);
  return {};
}

std::string MyWebViewDelegate::RestoreBackup(const std::string& argument) {
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemRestoreBackUpSource, argument, "css");
}

std::string MyWebViewDelegate::RemoveBreakPoint(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemRemoveBreakPoint, argument);
  return {};
}

std::string MyWebViewDelegate::MoveBreakPoint(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemMoveBreakPoint, argument);
  return {};
}

std::string MyWebViewDelegate::DeleteFileCss(const std::string&) {
  const std::string saved = WorkingFolder() + kDefaultTemplate + "/stylesheets/saved_style.css";
  Route(eInterfaceFileSystem, eMsgFileSystemDeleteFileWithPath,
        JsonHelper::WriteJsonToString(pathRequest(saved)));
  return {};
}

// Serves names the page calls but that need no native work. Being in the table, they still count
// as existing for HasMethod.
std::string MyWebViewDelegate::Nothing(const std::string&) { return {}; }

std::string MyWebViewDelegate::CreateJsonBackup(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemCreateJsonBackup, argument);
  return {};
}

std::string MyWebViewDelegate::DeleteCss(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemDeleteCss, argument);
  return {};
}

std::string MyWebViewDelegate::DeleteCssStyle(const std::string& argument) {
  Route(eInterfaceFileSystem, eMsgFileSystemDeleteCssStyle, argument);
  return {};
}

std::string MyWebViewDelegate::RestoreDefaultTemplate(const std::string& argument) {
  Route(eControllerApp, eMsgAppRestoreDefaultTemplate, argument);
  return {};
}

// Returns the content of the default template's template.css, the same file PushOrientation reads
// after a load.
std::string MyWebViewDelegate::GetMenuType(const std::string&) {
  const std::string marker = WorkingFolder() + kDefaultTemplate + "/stylesheets/template.css";
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemGetFileContents,
                        JsonHelper::WriteJsonToString(pathRequest(marker)), "content");
}

// Ignores the argument: the page can open only the fixed getting-started address through this
// method.
std::string MyWebViewDelegate::OpenUrl(const std::string&) {
  Route(eInterfaceFileSystem, eMsgFileSystemOpenURL,
        JsonHelper::WriteMember("url", kGettingStartedUrl));
  return {};
}

std::string MyWebViewDelegate::LoadStyle(const std::string&) {
  const std::string stylesheets = WorkingFolder() + kTemplates + "/stylesheets";
  const std::string saved = stylesheets + "/saved_style.css";
  const bool exists = JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Route(eInterfaceFileSystem, eMsgFileSystemFileExists,
                                         JsonHelper::WriteJsonToString(pathRequest(saved)))),
      "exists");
  const std::string file = exists ? saved : stylesheets + "/style.css";
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemGetFileContents,
                        JsonHelper::WriteJsonToString(pathRequest(file)), "content");
}

// The page enables Save at its first change after a load or a save.
std::string MyWebViewDelegate::DisableAction(const std::string& argument) {
  // Only a real JSON false, meaning Save is to be enabled, marks the page as changed. The type is
  // tested first, so a missing value or a number such as 0 does not count. A true leaves the flag
  // alone, which stays set until the next load starts.
  const Json::Value disable = JsonHelper::GetMember(JsonHelper::ReadStringToJson(argument), "value");
  if (disable.isBool() && !disable.asBool()) pageChanged_ = true;
  Route(eInterfaceMainWindow, eMsgMainWindowDisableAction, argument);
  return {};
}

// Maps the type to a folder and asks for its file names joined by the page's separator. The types
// exclude each other; with "iconUpload" the folder is /editor/users/templates/images/uploads/icons
// below the working folder. An unknown type sends the request without a path.
std::string MyWebViewDelegate::GetLisFileName(const std::string& argument) {
  const Json::Value request = JsonHelper::ReadStringToJson(argument);
  const std::string type = JsonHelper::GetString(request, "type");
  Json::Value listing = object();
  const std::string working = WorkingFolder();
  if (type == "bgDefault") listing["path"] = working + "/editor/images/backgrounds";
  if (type == "bgUpload") listing["path"] = working + kTemplates + "/images/uploads/backgrounds";
  if (type == "iconUpload") listing["path"] = working + kTemplates + "/images/uploads/icons";
  listing["separator"] = JsonHelper::GetString(request, "separator");
  return RouteForMember(eInterfaceFileSystem, eMsgFileSystemGetListFileName,
                        JsonHelper::WriteJsonToString(listing), "result");
}

// Unlike the methods around it, this hands the page the receiver's whole reply and not a single
// member.
std::string MyWebViewDelegate::SetBackgroundImage(const std::string& argument) {
  return Route(eInterfaceFileSystem, eMsgFileSystemSetBackgroundImage, argument);
}

// --- web view events -------------------------------------------------------

std::string MyWebViewDelegate::OrientationScript(const std::string& marker) {
  // The marker is the content of a file and may hold quotes or line breaks, so it is written as a
  // script literal before it becomes the preview's alt text.
  return "$('#preview').attr('alt', " + scriptString(marker) + ");";
}

void MyWebViewDelegate::PushOrientation() {
  const std::string marker = WorkingFolder() + kDefaultTemplate + "/stylesheets/template.css";
  const std::string request = JsonHelper::WriteJsonToString(pathRequest(marker));
  const bool exists = JsonHelper::GetBool(
      JsonHelper::ReadStringToJson(Route(eInterfaceFileSystem, eMsgFileSystemFileExists, request)),
      "exists");
  // Without the file nothing is sent to the page, and strTemplate_ keeps the value from an earlier
  // load.
  if (!exists) return;
  strTemplate_ =
      RouteForMember(eInterfaceFileSystem, eMsgFileSystemGetFileContents, request, "content");
  toolkit_.EvaluateInPage(OrientationScript(strTemplate_));
}

// Offers an Edit command to the page's script first and falls back to the web view's own command
// when the page answers with nothing. Names other than the six handled here are ignored.
void MyWebViewDelegate::RelayEdit(const std::string& command) {
  auto askPage = [this](int code, const std::string* params) {
    Json::Value request = object();
    request["method"] = code;
    // A null pointer leaves params out altogether, which is different from sending an empty
    // string: the delete command below relies on it.
    if (params != nullptr) request["params"] = *params;
    return JsonHelper::GetString(
        JsonHelper::ReadStringToJson(Route(eInterfaceWebBrowser, eMsgWebBrowserSendMessage,
                                           JsonHelper::WriteJsonToString(request))),
        "response");
  };
  if (command == "copy" || command == "cut") {
    const std::string text = askPage(command == "copy" ? eScriptCopy : eScriptCut, nullptr);
    // The view copies, never cuts, when the page has nothing to give.
    if (text.empty())
      toolkit_.RunPageEditingCommand("Copy");
    else
      toolkit_.SetClipboardText(text);
  } else if (command == "paste") {
    const std::string clipboard = toolkit_.ClipboardText();
    // With an empty clipboard neither the page nor the view is asked, so the paste leaves the
    // content as it is.
    if (clipboard.empty()) return;
    if (askPage(eScriptPaste, &clipboard).empty()) toolkit_.RunPageEditingCommand("Paste");
  } else if (command == "delete") {
    // Delete has no code of its own: it is the paste code sent without params.
    if (askPage(eScriptPaste, nullptr).empty()) toolkit_.RunPageEditingCommand("Delete");
  } else if (command == "undo") {
    // Undo and redo ignore the page's answer and have no fallback in the view.
    askPage(eScriptUndo, nullptr);
  } else if (command == "redo") {
    askPage(eScriptRedo, nullptr);
  }
}

// The orientation is pushed after every load, whereas the rest applies only to a reload begun by
// OnProcessEnded. Clearing reloading_ here ends the span in which another process end counts as a
// failed reload. The script makes up for LoadStarted, which cleared the changed state of the old
// page.
void MyWebViewDelegate::OnLoadFinished() {
  PushOrientation();
  if (!reloading_) return;
  reloading_ = false;
  if (keepChanged_) toolkit_.EvaluateInPage(kMarkChangedScript);
}

// The page reads the project as it does at start; a page that had changes
// takes back the unsaved state the old one kept a moment after each change,
// and counts as changed again. A page that cannot come back is not
// reloaded over and over.
void MyWebViewDelegate::OnProcessEnded(const std::string& how) {
  pageSetUp_ = false;
  const auto now = std::chrono::steady_clock::now();
  // Gives up if the reload has not finished yet, however long it took, or if it began under 10
  // seconds ago. With a reload begun at 0 s and finished, an end at 4 s stops here and one at 12 s
  // reloads again. The first time, lastReload_ is empty and no times are compared.
  const bool tooSoon = reloading_ || (lastReload_ && now - *lastReload_ < kReloadInterval);
  if (tooSoon) {
    // Both flags are reset so that the next load, of a project the user opens, is not taken for
    // the end of this reload. lastReload_ stays as it was, so giving up does not lengthen the
    // interval.
    reloading_ = false;
    keepChanged_ = false;
    LogError("The editor page's web process " + how +
             " again right after it was loaded again; it stays empty until a project is "
             "created or opened");
    ShowProcessNotice("Its web process " + how +
                      " again right after the editor was loaded again. Create or open a "
                      "project to load the editor.");
    return;
  }
  LogError("The editor page's web process " + how +
           "; the editor page is loaded again from the working folder");
  reloading_ = true;
  lastReload_ = now;
  // The flags have to be set before the refresh is sent: the new load's start clears pageChanged_,
  // so its value must be saved by then, and OnLoadFinished needs reloading_ to recognise the
  // reload.
  keepChanged_ = pageChanged_;
  ShowProcessNotice("Its web process " + how +
                    ". The editor has been loaded again" +
                    (keepChanged_ ? " with the changes it had kept; a change made just before "
                                    "may be missing. The project stays marked as unsaved."
                                  : " from the project's last backup."));
  Route(eInterfaceWebBrowser, eMsgWebBrowserRefresh, "");
}

void MyWebViewDelegate::ShowProcessNotice(const std::string& informative) {
  // One notice at a time: another that comes while the first is open is dropped, not queued.
  // OnProcessEnded has already logged the event by then.
  if (*noticeOpen_) return;
  *noticeOpen_ = true;
  gf::platform::DialogRequest notice;
  notice.kind = gf::platform::DialogRequest::Kind::Alert;
  notice.message = "The editor stopped unexpectedly";
  notice.informative = informative;
  notice.buttons = {"OK"};
  std::shared_ptr<bool> open = noticeOpen_;
  toolkit_.ShowDialog(notice, [open](const gf::platform::DialogAnswer&) { *open = false; });
}

void MyWebViewDelegate::ShowPasteError() {
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.title = "Paste Error";
  alert.message = "Paste Error";
  alert.informative = "Sorry, but the past operation failed";
  alert.buttons = {"OK"};
  toolkit_.ShowDialog(alert, [](const gf::platform::DialogAnswer&) {});
}

// Hands each event from the web view to its handler. A normal load sends LoadStarted, which clears
// what was known of the old page, and later LoadFinished.
void MyWebViewDelegate::HandlePageEvent(const gf::platform::PageEvent& event) {
  using Kind = gf::platform::PageEvent::Kind;
  switch (event.kind) {
    case Kind::LoadStarted:
      // What the old page held goes with it.
      pageChanged_ = false;
      pageSetUp_ = false;
      return;
    // A finished load does not set pageSetUp_; that waits until the page has sent its snippets
    // through MessageDispatch.
    case Kind::LoadFinished:
      OnLoadFinished();
      return;
    case Kind::ExternalAddress:
      Route(eInterfaceFileSystem, eMsgFileSystemOpenURL, JsonHelper::WriteMember("url", event.text));
      return;
    case Kind::ProjectFile:
      // The path is about to be put into a JSON message, so one that is not valid UTF-8 stops
      // here.
      if (RefuseNonUtf8Path(toolkit_, event.text)) return;
      Route(eInterfaceMainWindow, eMsgMainWindowOpenFromDrag,
            JsonHelper::WriteJsonToString(pathRequest(event.text)));
      return;
    case Kind::DropWithoutFiles:
      ShowPasteError();
      return;
    case Kind::EditCommand:
      RelayEdit(event.text);
      return;
    case Kind::Warning:
      LogWarning(event.text);
      return;
    case Kind::Error:
      LogError(event.text);
      return;
    case Kind::ProcessEnded:
      OnProcessEnded(event.text);
      return;
  }
}
