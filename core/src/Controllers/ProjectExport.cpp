// 10109: the project turned into a self-contained site in a target folder,
// from the working preview folder (full export) or from the project's page
// and the editor's layout assets (preview mode).
#include <vector>

#include "Controllers/ProjectController.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"
#include "Models/WorkingPaths.h"
#include "JsonHelper.h"
#include "Utils/FileReplies.h"
#include "Utils/StringUtils.h"

namespace {

// What the full export removes from the target after copying: folders
// with everything in them, then stock files. inLayout names a path below
// the layout folder. A folder beside the layout folder that bears the
// layout's own name ("images", "themes"...) is the layout folder and stays.
struct Removal {
  const char* relative;
  bool inLayout;
  bool folder;
};

const Removal kRemovals[] = {
    {"images", false, true},
    {"js", false, true},
    {"stylesheets", false, true},
    {"default", true, true},
    {"javascript", true, true},
    {"images/uploads", true, true},
    {"themes", true, true},
    {"images/arrow_down.png", true, false},
    {"images/checkbox_off_16.png", true, false},
    {"images/checkbox_on_16.png", true, false},
    {"stylesheets/google_fonts.css", true, false},
    {"stylesheets/icons.css", true, false},
    {"stylesheets/theme.css", true, false},
    {"stylesheets/saved_style.css", true, false},
    {"stylesheets/win_ui.css", true, false},
    {"stylesheets/style.css", true, false},
    {"stylesheets/layout.css", true, false},
};

// The editor's layout assets of the preview mode, below the working folder
// and below the target.
const char* const kLayoutAssets[][2] = {
    {"/editor/layout/js", "/js"},
    {"/editor/layout/stylesheets", "/stylesheets"},
    {"/editor/layout/images", "/images"},
    {"/editor/layout/wireframe", "/wireframe"},
};

const char* const kImageSeparator = "**";
const char* const kThemesFolder = "themes";

Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value value(Json::objectValue);
  for (const auto& member : members) value[member.first] = member.second;
  return value;
}

std::string text(const Json::Value& value) { return JsonHelper::WriteJsonToString(value); }

}  // namespace

std::string ProjectController::ExportProjectData(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "path")) {
    LogError("Missing \"path\" param on ExportProjectData");
    return {};
  }
  const std::string layout = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectGetData, text(object({{"title", ""}})))),
      "layout_name");
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  const std::string target = JsonHelper::GetString(value, "path");
  // Names are joined to both and folders removed below the target.
  if (!WorkingPaths::IsUsableFolder(working) || !WorkingPaths::IsUsableFolder(target)) {
    LogError("ExportProjectData: \"" + target + "\" cannot take an export; nothing was written");
    return {};
  }
  if (JsonHelper::HasMember(value, "is_preview_mode")) return ExportPreviewMode(working, target);
  if (!StringUtils::isValidLayoutName(layout)) {
    LogError("ExportProjectData: " + StringUtils::layoutNameRefusal(layout) + " Nothing was exported");
    return {};
  }
  ExportFull(working, target, layout);
  return {};
}

// A preview cut short (a full disk, an unwritable folder) must not pass for
// the current one: its index.html, the page a browser is shown, goes, so
// no launcher opens what is left, and the sender hears of the failure. An
// asset folder the editor does not have (no wireframe applied) is no
// failure.
std::string ProjectController::ExportPreviewMode(const std::string& working, const std::string& target) {
  std::string html;
  {
    std::lock_guard<std::mutex> guard(lock_);
    html = currentModel_.html;
  }
  const std::string page = target + "/index.html";
  bool whole = FileReplies::Succeeded(
      Send(eInterfaceFileSystem, eMsgFileSystemSetFileContents,
           text(object({{"path", page}, {"content", JsonHelper::ToValidUtf8(html)}}))));
  for (const auto& asset : kLayoutAssets) {
    if (!whole) break;
    const std::string source = working + asset[0];
    const Json::Value present = JsonHelper::ReadStringToJson(
        Send(eInterfaceFileSystem, eMsgFileSystemFileExists, text(object({{"path", source}}))));
    if (!JsonHelper::GetBool(present, "exists")) continue;
    whole = FileReplies::Succeeded(Send(eInterfaceFileSystem, eMsgFileSystemCopyDir,
                                        text(object({{"source", source}, {"target", target + asset[1]}}))));
  }
  if (whole) return {};
  Send(eInterfaceFileSystem, eMsgFileSystemDeleteFileWithPath, text(object({{"path", page}})));
  LogError("ExportProjectData: the preview could not be written in full into " + target +
           "; its index.html was removed");
  return JsonHelper::WriteMember("success", false);
}

void ProjectController::ExportFull(const std::string& working, const std::string& target,
                                   const std::string& layout) {
  const std::string preview = working + "/preview";
  const std::string copied = Send(eInterfaceFileSystem, eMsgFileSystemCopyTemplateToExport,
                                  text(object({{"source", preview}, {"target", target}})));
  if (!JsonHelper::GetBool(JsonHelper::ReadStringToJson(copied), "success")) {
    LogError("Preview folder does not exist or does not have right permission!!!!!!");
    return;
  }
  if (layout != kThemesFolder)
    Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, text(object({{"path", target + "/" + kThemesFolder}})));
  Send(eInterfaceFileSystem, eMsgFileSystemCopyFile,
       text(object({{"source", preview + "/" + layout + ".html"}, {"target", target + "/" + layout + ".html"}})));
  for (const Removal& removal : kRemovals) {
    if (!removal.inLayout && layout == removal.relative) continue;
    const std::string path =
        target + "/" + (removal.inLayout ? layout + "/" : std::string()) + removal.relative;
    Send(eInterfaceFileSystem, removal.folder ? eMsgFileSystemRemoveDir : eMsgFileSystemDeleteFileWithPath,
         text(object({{"path", path}})));
  }
  RemoveUnusedImages(target + "/" + layout + "/images");
}

// The page names the images its menu uses; a page that names none keeps
// them all (an empty list still counts as naming none used).
void ProjectController::RemoveUnusedImages(const std::string& images) {
  const Json::Value answer = JsonHelper::ReadStringToJson(
      Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, text(object({{"method", eScriptExportDone}}))));
  const Json::Value list = JsonHelper::GetMember(answer, "list_images");
  if (!list.isString()) {
    Send(eControllerLogger, eMsgLoggerWarn,
         text(object({{"message", "The page named no used images; the export keeps all images"}})));
    return;
  }
  const std::string used = list.asString();
  const std::string names = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Send(eInterfaceFileSystem, eMsgFileSystemGetListFileName,
                                        text(object({{"path", images}, {"separator", kImageSeparator}})))),
      "result");
  std::vector<std::string> pieces;
  StringUtils::tokenise_string(names, kImageSeparator, pieces, true);
  // A substring test: an empty piece is always named. A file in a
  // sub-folder is named without its folder, so it is missed and stays.
  for (const std::string& piece : pieces) {
    if (used.find(piece) != std::string::npos || !StringUtils::isPlainName(piece)) continue;
    Send(eInterfaceFileSystem, eMsgFileSystemDeleteFileWithPath, text(object({{"path", images + "/" + piece}})));
  }
}
