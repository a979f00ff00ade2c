/*
 * Handles the application-level project commands and the template and upload requests of the
 * editor page by sending messages to other receivers and reading their JSON replies. A command
 * that needs a save or a question first records itself as the pending action and sends its opening
 * message. A later continue request looks that action up in a table, sends the next step and moves
 * the action on, while a finish request drops it. The pending action is thus the state that links
 * separate messages, and it decides what a shared dialog leads to. File work is done below the
 * working folder through file-system messages, after names and paths from outside have been
 * checked.
 */
#include "Controllers/AppController.h"

#include <algorithm>
#include <iterator>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IMainWindow.h"
#include "Interfaces/IWebBrowser.h"
#include "Models/ProjectArchive.h"
#include "Models/WorkingPaths.h"
#include "Utils/ConfinedPath.h"
#include "Utils/FileReplies.h"
#include "Utils/SafeFileIO.h"
#include "JsonHelper.h"
#include "Utils/StringUtils.h"

namespace {

// The path constants start with a slash because they are appended straight to a folder path that
// has none at its end.
const char* const kEditor = "/editor";
const char* const kTemplates = "/editor/users/templates";
// The same folder as the page sees it, relative to the editor folder. kEditor + kUploadsRel and
// kTemplates + kUploadsFolder + "/" must both give "/editor/users/templates/images/uploads/"; if
// one changes alone, uploads are stored in one place and kept during a template switch from
// another.
const char* const kUploadsRel = "/users/templates/images/uploads/";
const char* const kUploadsFolder = "/images/uploads";
// Each word is used three ways: as a folder name below templates and themes in the resources, as
// the content of the template.css marker, and as the value kept in currentTemplate_. Changing one
// makes markers in existing projects unknown to RestoreDefaultTemplate.
const char* const kHorizontal = "horizontal";
const char* const kVertical = "vertical";

// "(n)" names tried for an upload before giving up.
constexpr int kMaxNameTries = 1000;

// The orientation the page asks for, told by the length of its compact
// "params" text: "horizontal_menu" (18 bytes with quotes and newline) or
// "vertical_menu" (16).
const char* orientationOfLength(size_t length) {
  if (length == 18) return kHorizontal;
  if (length == 16) return kVertical;
  // Null means neither orientation; ApplyTemplateAction must test for it before the word becomes
  // part of a path.
  return nullptr;
}

bool hasControlByte(const std::string& text) {
  for (const char c : text) {
    // Without the cast, a platform with signed char would see the bytes of a UTF-8 letter (0x80
    // and up) as negative, so below 0x20, and a name such as "é.png" would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A name that stays one entry of the folder it is joined to.
bool isEntryName(const std::string& name) {
  // Only the exact names "." and ".." are special: "a..b" passes, "a/b" and an empty name do not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !hasControlByte(name);
}

// An upload kind names one folder below the uploads.
bool isPlainFolderName(const std::string& name) {
  return isEntryName(name) && name.find('\\') == std::string::npos;
}

// A page path ("/users/...") that names something strictly inside the
// editor folder, links on disk included.
bool isStrictlyInside(const std::string& editor, const std::string& relative) {
  // Leading slashes are skipped because the name check works on a relative name. An empty text or
  // "///" has nothing left and is refused here, before substr could be given npos.
  const auto start = relative.find_first_not_of('/');
  if (start == std::string::npos || !gf::isSafeRelativeName(relative.substr(start))) return false;
  const std::string path = editor + relative;
  // Containment is tested both ways: the path has to lie in the editor folder, and the editor
  // folder must not lie in the path. The second test turns down a path that leads back to the
  // editor folder itself, which a delete would otherwise take as its target.
  return gf::isInsideFolder(path, editor) && !gf::isInsideFolder(editor, path);
}

// "/a.png" with (n) before the extension: "/a(2).png"; no extension (none,
// or only a leading dot): at the end.
std::string numberedName(const std::string& name, int n) {
  // The slash is taken off first so that position 0 of the rest is the first character of the
  // name. Only then does dot == 0 mean a leading dot.
  const std::string base = name.substr(1);
  const std::string mark = "(" + std::to_string(n) + ")";
  // The last dot counts: "/a.tar.gz" with 2 becomes "/a.tar(2).gz", while "/.profile" becomes
  // "/.profile(2)".
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + mark;
  return "/" + base.substr(0, dot) + mark + base.substr(dot);
}

// What continuing each pending action does (11109). Where the next step
// may itself start an action (publish, export), the action is set before
// the message runs; where the message must still read it (quit, Dock), it
// is reset only afterwards; the others end with their apply step or 11108.
struct FollowUp {
  // Says when currentAction_ takes the value of next, relative to the message. With kSendOnly it
  // is not touched here at all.
  enum Order { kSetThenSend, kSendThenSet, kSendOnly };
  int action;
  Order order;
  int receiver;
  int message;  // 0: nothing is sent
  // True hands the text given to the continue request on to the receiver; false sends an empty
  // text.
  bool passesRequest;
  // Read for kSetThenSend and kSendThenSet only. The kSendOnly rows repeat their own action here,
  // which has no effect.
  int next;
};

// One row for each action, found by its action and not by position, so the order of rows is free.
// Publish and export take two continues: eActionPublishSave moves to eActionPublishSettings, whose
// own row then moves to eActionIdle. eActionIdle has no row, so continuing with nothing pending
// sends nothing.
const FollowUp kFollowUps[] = {
    {eActionOpen, FollowUp::kSendOnly, eInterfaceOpenProject, eMsgOpenProjectShowDialog, true, eActionOpen},
    {eActionOpenLayout, FollowUp::kSendThenSet, eInterfaceLayoutChooser, eMsgLayoutChooserOpen, false,
     eActionIdle},
    {eActionNew, FollowUp::kSendOnly, eControllerNewProject, eMsgNewProjectApply, true, eActionNew},
    {eActionSave, FollowUp::kSetThenSend, 0, 0, false, eActionIdle},
    {eActionSaveAs, FollowUp::kSetThenSend, 0, 0, false, eActionIdle},
    {eActionRevert, FollowUp::kSendOnly, eInterfaceSaveActions, eMsgSaveActionsRevertApply, true,
     eActionRevert},
    {eActionOpenRecent, FollowUp::kSendOnly, eInterfaceOpenProject, eMsgOpenRecentProjectApply, true,
     eActionOpenRecent},
    {eActionPublishSave, FollowUp::kSetThenSend, eInterfacePublish, eMsgPublishSettingsDialog, false,
     eActionPublishSettings},
    {eActionPublishSettings, FollowUp::kSetThenSend, eInterfacePublish, eMsgPublishCheckSettingsDialog,
     false, eActionIdle},
    {eActionExportSave, FollowUp::kSetThenSend, eInterfaceExport, eMsgExportSelectDirDialog, false,
     eActionExportFolder},
    {eActionExportFolder, FollowUp::kSetThenSend, eInterfaceExport, eMsgExportFiles, true, eActionIdle},
    {eActionSaveAndExit, FollowUp::kSendThenSet, eInterfaceMainWindow, eMsgMainWindowExitApp, false,
     eActionIdle},
    {eActionSaveAndDock, FollowUp::kSendThenSet, eInterfaceMainWindow, eMsgMainWindowSendToDockApp, false,
     eActionIdle},
    {eActionOpenFinder, FollowUp::kSendOnly, eInterfaceOpenProject, eMsgOpenFinderProjectApply, true,
     eActionOpenFinder},
};

Json::Value pair(const char* firstKey, const std::string& first, const char* secondKey,
                 const std::string& second) {
  Json::Value value(Json::objectValue);
  value[firstKey] = first;
  value[secondKey] = second;
  return value;
}

}  // namespace

// Starts idle, so a continue request that arrives before any command finds no row. Each message is
// tied to a method that takes the request text and returns the reply text; a new command needs its
// registration here to be reached.
AppController::AppController(DispatcherManager* router)
    : MessageReceiver(router), currentAction_(eActionIdle) {
  RegisterHandler(eMsgAppSaveProject, &AppController::SaveProjectAction);
  RegisterHandler(eMsgAppSaveAsProject, &AppController::SaveAsProjectAction);
  RegisterHandler(eMsgAppNewProject, &AppController::NewProjectAction);
  RegisterHandler(eMsgAppOpenProject, &AppController::OpenProjectAction);
  RegisterHandler(eMsgAppOpenLayoutProject, &AppController::OpenLayoutProjectAction);
  RegisterHandler(eMsgAppRevertProject, &AppController::RevertProjectAction);
  RegisterHandler(eMsgAppPublishToKorvo, &AppController::PublishToKorvoAction);
  RegisterHandler(eMsgAppExport, &AppController::ExportAction);
  RegisterHandler(eMsgAppDoFinishProjectAction, &AppController::DoFinishProjectAction);
  RegisterHandler(eMsgAppDoContinueProjectAction, &AppController::DoContinueProjectAction);
  RegisterHandler(eMsgAppUpdateProject, &AppController::UpdateProjectAction);
  RegisterHandler(eMsgAppGetCurrentAction, &AppController::GetCurrentAction);
  RegisterHandler(eMsgAppApplyProject, &AppController::ApplyProjectAction);
  RegisterHandler(eMsgAppOpenRecentProject, &AppController::OpenRecentProjectAction);
  RegisterHandler(eMsgAppSaveProjectAndExit, &AppController::SaveProjectAndExitAction);
  RegisterHandler(eMsgAppSaveProjectAndDock, &AppController::SaveProjectAndDockAction);
  RegisterHandler(eMsgAppOpenFinderProject, &AppController::OpenFinderProjectAction);
  RegisterHandler(eMsgAppUploadFile, &AppController::UploadFileAction);
  RegisterHandler(eMsgAppDeleteFile, &AppController::DeleteFileAction);
  RegisterHandler(eMsgAppApplyTemplate, &AppController::ApplyTemplateAction);
  RegisterHandler(eMsgAppRemoveUploadFolder, &AppController::RemoveUploadFolder);
  RegisterHandler(eMsgAppGetCurrentTemplate, &AppController::GetCurrentTemplate);
  RegisterHandler(eMsgAppRestoreDefaultTemplate, &AppController::RestoreDefaultTemplate);
  RegisterHandler(eMsgAppDeleteFileSaveCSS, &AppController::DeleteFileSaveCSS);
}

// ---- pending action ----------------------------------------------------------

std::string AppController::Begin(int action, int receiver, int message, const std::string& text) {
  // Set before the message goes out, so that a receiver which asks for the current action or
  // continues it while the message is still running meets the new action and not the earlier one.
  currentAction_ = action;
  return Send(receiver, message, text);
}

// The page's latest state goes into the model before the action is checked.
std::string AppController::RefreshAndBegin(int action, int receiver, int message,
                                           const std::string& text) {
  UpdateProjectAction("");
  return Begin(action, receiver, message, text);
}

std::string AppController::SaveProjectAction(const std::string&) {
  // The dialog's reply is dropped and the caller gets an empty text. Unlike new, open and revert,
  // saving does not call UpdateProjectAction at this point.
  Begin(eActionSave, eInterfaceSaveActions, eMsgSaveActionsSaveDialog, "");
  return {};
}

std::string AppController::SaveAsProjectAction(const std::string&) {
  Begin(eActionSaveAs, eInterfaceSaveActions, eMsgSaveActionsSaveAsDialog, "");
  return {};
}

std::string AppController::NewProjectAction(const std::string&) {
  return RefreshAndBegin(eActionNew, eControllerNewProject, eMsgNewProject, "");
}

std::string AppController::OpenProjectAction(const std::string&) {
  return RefreshAndBegin(eActionOpen, eInterfaceOpenProject, eMsgOpenProjectCheckState, "");
}

std::string AppController::OpenLayoutProjectAction(const std::string&) {
  // Sends the same check as OpenProjectAction. Only the pending action tells them apart
  // afterwards: continuing eActionOpen shows the open dialog, continuing eActionOpenLayout opens
  // the layout chooser.
  return RefreshAndBegin(eActionOpenLayout, eInterfaceOpenProject, eMsgOpenProjectCheckState, "");
}

std::string AppController::RevertProjectAction(const std::string&) {
  return RefreshAndBegin(eActionRevert, eInterfaceSaveActions, eMsgSaveActionsRevertShowDialog, "");
}

std::string AppController::PublishToKorvoAction(const std::string&) {
  // Publish and export share this save dialog; the pending action decides whether continuing leads
  // to the publish settings or to the choice of an export folder.
  return Begin(eActionPublishSave, eInterfaceSaveActions, eMsgSaveActionsPublishExportSaveDialog, "");
}

std::string AppController::ExportAction(const std::string&) {
  return Begin(eActionExportSave, eInterfaceSaveActions, eMsgSaveActionsPublishExportSaveDialog, "");
}

std::string AppController::OpenRecentProjectAction(const std::string& request) {
  // The request goes to the state check but is not kept in this class. The later apply step gets
  // whatever text the continue request carries, so that one has to bring the project along again.
  // The caller gets its own request back, not the reply of the check.
  RefreshAndBegin(eActionOpenRecent, eInterfaceOpenProject, eMsgOpenRecentProjectCheckState, request);
  return request;
}

std::string AppController::SaveProjectAndExitAction(const std::string&) {
  // Leaving and docking ask the same question as a new project, through eMsgNewProject. The
  // pending action makes the continue step quit or dock instead of clearing the project.
  Begin(eActionSaveAndExit, eControllerNewProject, eMsgNewProject, "");
  return {};
}

std::string AppController::SaveProjectAndDockAction(const std::string&) {
  Begin(eActionSaveAndDock, eControllerNewProject, eMsgNewProject, "");
  return {};
}

std::string AppController::OpenFinderProjectAction(const std::string& request) {
  RefreshAndBegin(eActionOpenFinder, eInterfaceOpenProject, eMsgOpenFinderProjectCheckState, request);
  return request;
}

std::string AppController::DoFinishProjectAction(const std::string&) {
  // Ends the pending action without sending anything; a continue request after this does nothing
  // until another command begins.
  currentAction_ = eActionIdle;
  return {};
}

std::string AppController::DoContinueProjectAction(const std::string& request) {
  // Read once into a local, because the message sent below may change currentAction_. The row that
  // was found stays the one that is carried out.
  const int action = currentAction_;
  const auto row = std::find_if(std::begin(kFollowUps), std::end(kFollowUps),
                                [action](const FollowUp& followUp) { return followUp.action == action; });
  if (row == std::end(kFollowUps)) return request;
  // For example, with eActionExportSave pending the action becomes eActionExportFolder before the
  // folder dialog is sent. If that dialog continues the action from within its own handling, it
  // then finds the export step and not the save step again.
  if (row->order == FollowUp::kSetThenSend) currentAction_ = row->next;
  // The save and save-as rows have message 0: continuing them only returns to idle.
  if (row->message != 0) Send(row->receiver, row->message, row->passesRequest ? request : "");
  // Here the receiver still sees the old action while the message runs, and the value set now
  // replaces whatever the message left behind.
  if (row->order == FollowUp::kSendThenSet) currentAction_ = row->next;
  return request;
}

std::string AppController::GetCurrentAction(const std::string&) {
  return JsonHelper::WriteMember("enum", currentAction_.load());
}

std::string AppController::UpdateProjectAction(const std::string&) {
  // The page is asked by a script call, and its reply goes into the model unchanged. The settings
  // follow as a second, separate update, so the model has taken both by the time the action that
  // called this begins.
  const std::string page = Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage,
                                JsonHelper::WriteMember("method", eScriptGetProjectData));
  Send(eControllerProject, eMsgProjectSetData, page);
  Send(eControllerProject, eMsgProjectSetData, Send(eInterfaceSettings, eMsgSettingsGetSettings, ""));
  return {};
}

// Installs the edited template and reloads the page. A layout's project
// file gives the template its design; without one, or when it cannot be
// used, the pristine templates are installed. No reply of the pristine
// copies is examined: a failed copy leaves the page whatever the folder
// holds.
std::string AppController::ApplyProjectAction(const std::string& request) {
  // Read before the template is replaced; the layout name and e-mail address sent to the settings
  // further down come from this copy.
  const Json::Value project = JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectGetData, ""));
  const Json::Value projectFile =
      JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "project_file");
  // Without a usable working folder the installation is skipped, but the page refresh, the
  // settings and the menu updates below still take place.
  if (const auto working = WorkingFolder()) {
    // InstallProjectFile is tried only for a text value. Both a missing file name and a failed
    // installation end in the pristine templates.
    if (!projectFile.isString() || !InstallProjectFile(projectFile.asString(), *working))
      InstallPristineTemplates(*working);
  }
  Send(eInterfaceWebBrowser, eMsgWebBrowserRefresh, JsonHelper::WriteJsonToString(Json::Value()));
  Json::Value settings(Json::objectValue);
  settings["layout_name"] = JsonHelper::GetMember(project, "layout_name");
  settings["user_email"] = JsonHelper::GetMember(project, "user_email");
  Send(eInterfaceSettings, eMsgSettingsSetSettings, JsonHelper::WriteJsonToString(settings));
  Send(eInterfaceMainWindow, eMsgMainWindowEnableMenuItems, "");
  Send(eInterfaceMainWindow, eMsgMainWindowDisableAction, IMainWindow::DisableSaveRequest());
  return {};
}

// The old template stays until the file has proved to be a project. When it
// has not, the old template is cleared all the same, so the pristine
// templates that follow do not mix with the earlier project's files.
bool AppController::InstallProjectFile(const std::string& path, const std::string& working) const {
  const ProjectArchive archive(Router());
  std::string why;
  // Install needs the unpacked result and runs only when there is one. Whichever step fails leaves
  // its reason in why for the log line.
  auto unpacked = archive.Unpack(path, why);
  if (unpacked && archive.Install(*unpacked, working, why)) return true;
  LogError("The layout's project file " + JsonHelper::ToValidUtf8(path) + " could not be used (" +
           why + "); the default templates are installed instead");
  Send(eInterfaceFileSystem, eMsgFileSystemCleanCache, "");
  // Sent as a message instead of a direct call; the constructor ties eMsgAppRemoveUploadFolder to
  // RemoveUploadFolder.
  Send(eControllerApp, eMsgAppRemoveUploadFolder, "");
  return false;
}

void AppController::InstallPristineTemplates(const std::string& working) const {
  // The target folder is created before the copies that go into it. The sources lie in the working
  // folder itself, whereas switching a template copies from the bundle's resources.
  Send(eInterfaceFileSystem, eMsgFileSystemCreateDirectory,
       JsonHelper::WriteMember("path", working + kTemplates));
  CopyFolder(working + "/editor/templates", working + kTemplates + "/");
  CopyFile(working + "/editor/javascript/settings.json", working + kTemplates + "/settings.json");
}

// ---- helpers -------------------------------------------------------------------

std::optional<std::string> AppController::UsableFolder(int pathId) const {
  // Paths are built by plain appending, so an empty folder would turn folder + kTemplates into
  // "/editor/users/templates" at the root of the disk. Callers get nullopt for an unusable folder
  // and must test it before they build a path.
  const std::string folder = WorkingPaths::PathOf(Router(), pathId);
  if (!WorkingPaths::IsUsableFolder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::string> AppController::WorkingFolder() const { return UsableFolder(ePathWorkingFolder); }

std::optional<std::string> AppController::ResourcesFolder() const {
  return UsableFolder(ePathBundleResources);
}

bool AppController::Exists(const std::string& path) const {
  const Json::Value reply = JsonHelper::ReadStringToJson(
      Send(eInterfaceFileSystem, eMsgFileSystemFileExists, JsonHelper::WriteMember("path", path)));
  const Json::Value exists = JsonHelper::GetMember(reply, "exists");
  // Only a real boolean true counts. A reply without "exists", or with another type there, is
  // taken as "not there".
  return exists.isBool() && exists.asBool();
}

void AppController::CopyFolder(const std::string& source, const std::string& target) const {
  // The reply is dropped, so callers cannot tell whether the copy worked. Where that matters, as
  // in SetUploadsAside, the message is sent directly and its reply examined.
  Send(eInterfaceFileSystem, eMsgFileSystemCopyDir,
       JsonHelper::WriteJsonToString(pair("source", source, "target", target)));
}

bool AppController::CopyFile(const std::string& source, const std::string& target) const {
  return FileReplies::Succeeded(Send(eInterfaceFileSystem, eMsgFileSystemCopyFile,
                                     JsonHelper::WriteJsonToString(pair("source", source, "target", target))));
}

void AppController::CopyEditorSettings(const std::string& resources, const std::string& working,
                                       const char* fileName) const {
  CopyFile(resources + "/editor/javascript/" + fileName, working + kTemplates + "/" + fileName);
}

std::optional<std::string> AppController::FreeName(const std::string& folder,
                                                   const std::string& name) const {
  // The name comes with its leading slash, so folder and name join without another one.
  if (!Exists(folder + name)) return name;
  // Numbering starts at 2, the unnumbered name being the first. With "/a.png" and "/a(2).png"
  // taken, the result is "/a(3).png"; the last try is "(1000)", after which nullopt makes the
  // upload stop.
  for (int n = 2; n <= kMaxNameTries; ++n) {
    const std::string candidate = numberedName(name, n);
    if (!Exists(folder + candidate)) return candidate;
  }
  return std::nullopt;
}

// ---- template, uploads and files -------------------------------------------

// The kind names the uploads folder and the file's own name comes along:
// both are checked before anything is written.
std::string AppController::UploadFileAction(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const Json::Value file = JsonHelper::GetMember(value, "file");
  const Json::Value kindText = JsonHelper::GetMember(value, "type");
  // "type" is a text that holds JSON of its own, such as {"type":"logo"}, so it is parsed a second
  // time to reach the kind. Anything but a text becomes an empty string here and is refused below.
  const std::string kindJson = kindText.isString() ? kindText.asString() : std::string();
  const Json::Value kind = JsonHelper::GetMember(JsonHelper::ReadStringToJson(kindJson), "type");
  const std::string source = file.isString() ? file.asString() : std::string();
  // A source without a slash gives an empty base name, which isEntryName refuses. The file
  // therefore has to come with its folder.
  const auto slash = source.rfind('/');
  const std::string baseName = slash == std::string::npos ? std::string() : source.substr(slash + 1);
  if (!kindText.isString() || !kind.isString() || !isPlainFolderName(kind.asString()) ||
      !isEntryName(baseName)) {
    LogError("Invalid \"type\" or \"file\" param on UploadFileAction");
    return {};
  }
  const auto working = WorkingFolder();
  if (!working) return {};
  // With kind "logo" and source "/home/u/my pic.png", relative is
  // "/users/templates/images/uploads/logo" and the wanted name "/my_pic.png". The file is stored
  // below the editor folder, and the page is told
  // "/users/templates/images/uploads/logo/my_pic.png".
  const std::string relative = kUploadsRel + kind.asString();
  const std::string folder = *working + kEditor + relative;
  Send(eInterfaceFileSystem, eMsgFileSystemCreateDirectory, JsonHelper::WriteMember("path", folder));

  const auto name = FreeName(folder, StringUtils::ReplaceExistStringByString("/" + baseName, " ", "_"));
  if (!name) {
    LogError("No free file name on UploadFileAction");
    return {};
  }
  if (!CopyFile(source, folder + *name)) {
    ReportUploadFailed(source);
    return {};
  }
  Json::Value uploaded(Json::objectValue);
  // The path on the page's side, without the working folder, because the page names files relative
  // to the editor folder, as DeleteFileAction expects.
  uploaded["path"] = relative + *name;
  // The text goes back just as the page sent it, not the kind taken out of it.
  uploaded["type"] = kindText;
  Json::Value call(Json::objectValue);
  call["method"] = eScriptFileUploaded;
  // "params" is JSON written as a text inside the outer JSON, so it is encoded twice.
  call["params"] = JsonHelper::WriteJsonToString(uploaded);
  Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(call));
  return {};
}

// The copy is made whole or not at all, so a failed one leaves nothing to
// clean; the page, which would show the picture at once, is not told.
void AppController::ReportUploadFailed(const std::string& source) const {
  const std::string file = JsonHelper::ToValidUtf8(source);
  LogError("The picture " + file + " could not be copied on UploadFileAction");
  // The alert shows only the part after the last slash; the log line above has the full path.
  ShowAlert("The picture \u201c" + file.substr(file.rfind('/') + 1) +
            "\u201d could not be added. Check that it is still there and readable, "
            "and that the disk is not full.");
}

// The page names the file relative to the editor folder; nothing outside
// it may go.
std::string AppController::DeleteFileAction(const std::string& request) {
  const Json::Value relative = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "params");
  const auto working = WorkingFolder();
  if (!working) return {};
  const std::string editor = *working + kEditor;
  // The type is tested first because asString throws on an object or array. "/" alone is refused
  // as well, since it names the editor folder and nothing inside it.
  if (!relative.isString() || !isStrictlyInside(editor, relative.asString())) {
    LogError("Invalid \"params\" param on DeleteFileAction");
    return {};
  }
  Send(eInterfaceFileSystem, eMsgFileSystemDeleteFileWithPath,
       JsonHelper::WriteMember("path", editor + relative.asString()));
  return {};
}

// The orientation is decided before anything is removed: an unknown one
// leaves the project as it is.
std::string AppController::ApplyTemplateAction(const std::string& request) {
  const std::string params =
      JsonHelper::WriteJsonToString(JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "params"));
  const char* orientation = orientationOfLength(params.size());
  if (orientation == nullptr) {
    LogError("Unknown template orientation on ApplyTemplateAction");
    return {};
  }
  // The user's uploads are not part of either template: they wait in a
  // folder of their own while the template is replaced. When they cannot
  // be kept, the template stays.
  const auto working = WorkingFolder();
  // False also when there is no working folder, which keeps *working from being read while empty.
  const bool hasUploads = working && gf::isFolder(*working + kTemplates + kUploadsFolder);
  // Has to come before the cache is cleaned and the template replaced, and the staging folder is
  // held in this local until the pictures have been copied back. An empty value has two meanings,
  // told apart by hasUploads: no pictures to keep, or keeping them failed.
  const std::optional<gf::StagingFolder> uploads =
      hasUploads ? SetUploadsAside(*working) : std::nullopt;
  if (hasUploads && !uploads) {
    LogError("The uploaded pictures could not be kept; the template was not switched");
    return {};
  }
  Send(eInterfaceFileSystem, eMsgFileSystemCleanCache, "");
  LogInfo(params);
  RemoveUploadFolder("");
  const auto resources = ResourcesFolder();
  if (!resources || !working) return {};
  // For "horizontal" the template comes from "/editor/templates/horizontal" in the resources and
  // its themes from "/editor/themes/horizontal".
  const std::string source = *resources + "/editor/templates/" + orientation;
  const std::string target = *working + kTemplates;
  LogInfo(source);
  LogInfo(target);
  CopyFolder(source, target);
  CopyFolder(*resources + "/editor/themes/" + orientation, target + "/themes");
  // The pictures return only after the new template is in place, to the folder they were taken
  // from.
  if (uploads) CopyFolder(uploads->Path(), target + kUploadsFolder);
  // Writes the bare orientation word as the marker that RestoreDefaultTemplate reads to choose
  // which template to copy.
  Send(eInterfaceFileSystem, eMsgFileSystemSetFileContents,
       JsonHelper::WriteJsonToString(
           pair("path", target + "/stylesheets/template.css", "content", orientation)));
  CopyEditorSettings(*resources, *working, "settings.json");
  CopyEditorSettings(*resources, *working, "defaultSettings.json");
  Send(eInterfaceWebBrowser, eMsgWebBrowserLoadContent, " ");
  // Reached only after the copies have been requested. Every earlier return leaves
  // GetCurrentTemplate answering with the value from before.
  currentTemplate_ = orientation;
  return {};
}

// The marker file comes inside opened projects: only the two known words
// may become part of a path.
std::string AppController::RestoreDefaultTemplate(const std::string&) {
  const auto working = WorkingFolder();
  if (!working) return {};
  const std::string marker = *working + kTemplates + "/stylesheets/template.css";
  // No marker means the orientation is not known, so nothing is copied and the project stays as it
  // is.
  if (!Exists(marker)) return {};
  const Json::Value content = JsonHelper::GetMember(
      JsonHelper::ReadStringToJson(Send(eInterfaceFileSystem, eMsgFileSystemGetFileContents,
                                        JsonHelper::WriteMember("path", marker))),
      "content");
  const std::string orientation = content.isString() ? content.asString() : std::string();
  // The content has to be exactly one of the words: "vertical" is accepted, "vertical" followed by
  // a newline is not, nor is "../x", which would lead the source path out of the templates folder.
  if (orientation != kHorizontal && orientation != kVertical) {
    LogError("Unknown template orientation on RestoreDefaultTemplate");
    return {};
  }
  const auto resources = ResourcesFolder();
  if (!resources) return {};
  CopyFolder(*resources + "/editor/templates/" + orientation, *working + kTemplates);
  CopyFolder(*resources + "/editor/themes/" + orientation, *working + kTemplates + "/themes");
  // Only settings.json is put back here; defaultSettings.json is copied when a template is
  // switched. currentTemplate_ is not changed either.
  CopyEditorSettings(*resources, *working, "settings.json");
  return {};
}

std::optional<gf::StagingFolder> AppController::SetUploadsAside(const std::string& working) const {
  // The pictures are copied and not moved, so when this fails the project still has them where
  // they were. On success the staging folder passes to the caller.
  auto aside =
      gf::StagingFolder::Create(WorkingPaths::PathOf(Router(), ePathDecompressFolder), "uploads-");
  if (!aside) return std::nullopt;
  Json::Value copy(Json::objectValue);
  copy["source"] = working + kTemplates + kUploadsFolder;
  copy["target"] = aside->Path();
  // Unlike in CopyFolder the reply counts, because the caller goes on to clear the originals once
  // it is told they are kept.
  if (!FileReplies::Succeeded(
          Send(eInterfaceFileSystem, eMsgFileSystemCopyDir, JsonHelper::WriteJsonToString(copy))))
    return std::nullopt;
  return aside;
}

std::string AppController::RemoveUploadFolder(const std::string&) {
  const auto working = WorkingFolder();
  if (!working) return {};
  // Each folder is removed by a message of its own, and neither reply is examined.
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir,
       JsonHelper::WriteMember("path", *working + kTemplates + "/uploads"));
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir,
       JsonHelper::WriteMember("path", *working + "/preview/uploads"));
  return {};
}

std::string AppController::GetCurrentTemplate(const std::string&) {
  return JsonHelper::WriteMember("var", currentTemplate_);
}

std::string AppController::DeleteFileSaveCSS(const std::string&) {
  const auto working = WorkingFolder();
  if (!working) return {};
  // The path is fixed apart from the working folder, so the check DeleteFileAction makes on the
  // page's path is not needed here.
  Send(eInterfaceFileSystem, eMsgFileSystemDeleteFileWithPath,
       JsonHelper::WriteMember("path", *working + kTemplates + "/stylesheets/saved_style.css"));
  return {};
}
