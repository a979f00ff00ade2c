#include "Interfaces/IExport.h"

#include <boost/filesystem/operations.hpp>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"
#include "Models/WorkingPaths.h"
#include "JsonHelper.h"
#include "Utils/ConfinedPath.h"
#include "Utils/StringUtils.h"

namespace {

namespace fs = boost::filesystem;

// Enough names for any folder; a folder where every try is taken is no
// place to export to.
constexpr int kNameTries = 100;

// The text of the page's "response": scalars as text, anything else "".
std::string responseText(const Json::Value& answer) {
  const Json::Value response = JsonHelper::GetMember(answer, "response");
  if (response.isArray() || response.isObject()) return {};
  return response.asString();
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool existsAt(const std::string& path) {
  boost::system::error_code ec;
  return fs::exists(fs::symlink_status(fs::path(path), ec));
}

// stem + a random part that names nothing yet; made as a folder when
// makeFolder, else only chosen.
std::string freshName(const std::string& stem, bool makeFolder) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = stem + fs::unique_path("%%%%-%%%%-%%%%").string();
    boost::system::error_code ec;
    if (makeFolder) {
      if (fs::create_directory(fs::path(name), ec) && !ec) return name;
      if (ec && ec != boost::system::errc::file_exists) return {};
    } else if (!existsAt(name)) {
      return name;
    }
  }
  return {};
}

// Puts staging in target's place. An earlier target is moved aside first
// (its new name goes to aside, for the caller to remove) and put back when
// the move fails.
bool swapIn(const std::string& staging, const std::string& target, const std::string& asideStem,
            std::string& aside) {
  aside.clear();
  boost::system::error_code ec;
  if (existsAt(target)) {
    const std::string moved = freshName(asideStem, false);
    if (moved.empty()) return false;
    fs::rename(fs::path(target), fs::path(moved), ec);
    if (ec) return false;
    aside = moved;
  }
  fs::rename(fs::path(staging), fs::path(target), ec);
  if (!ec) return true;
  if (!aside.empty()) {
    boost::system::error_code back;
    fs::rename(fs::path(aside), fs::path(target), back);
    // Put back, or still aside: either way it is kept.
    aside.clear();
  }
  return false;
}

}  // namespace

const char* const IExport::kHelpHeading = "Export Help";
const char* const IExport::kHelpMessage =
    "Glintforge has exported all the form files to the folder you just specified. Now you just "
    "need to upload those files to your server.\n\nPlease ensure that you are uploading the "
    "contents of the folder and not the folder itself.";
const char* const IExport::kHelpLinkText = "Click here for more help with the manual export process";
const char* const IExport::kHelpUrl = "https://www.quillfern.com/support/glintforge/";

IExport::IExport(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgExportFiles, &IExport::ExportFiles);
  RegisterHandler(eMsgExportCheckExists, &IExport::CheckExportExists);
  RegisterHandler(eMsgExportSelectDirDialog, &IExport::ExportSelectDirExportDialog);
  RegisterHandler(eMsgExportShowHelpDialog, &IExport::ExportShowHelpDialog);
  RegisterHandler(eMsgExportShowExportDialog, &IExport::ShowExportDialog);
}

std::string IExport::LayoutName() const {
  const std::string reply =
      Send(eControllerProject, eMsgProjectGetData, JsonHelper::WriteMember("title", ""));
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(reply), "layout_name");
}

std::optional<std::string> IExport::UsableLayoutName() const {
  const std::string layout = LayoutName();
  const std::string refusal = StringUtils::layoutNameRefusal(layout);
  if (refusal.empty()) return layout;
  ShowAlert(refusal + " Change it in the project settings and export again.");
  return std::nullopt;
}

// The earlier export stays in place until the new one is complete: the
// project is exported into a hidden sibling, which then takes its place.
std::string IExport::ExportFiles(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "path")) {
    LogError("Missing \"path\" param on ExportFiles");
    return {};
  }
  if (!UsableLayoutName()) return {};

  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  const std::string folder = JsonHelper::GetString(value, "path");
  if (RefuseWorkingFolder(folder, working)) return {};
  if (WorkingPaths::IsUsableFolder(working))
    Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", working + "/preview"));
  // The page rebuilds the preview folder through the file system before it
  // answers; the answer itself says nothing.
  Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, PageCall(eScriptBuildPreview, "Preview"));

  const std::optional<std::string> layout = UsableLayoutName();
  if (!layout) return {};
  const std::string exportFolder = folder + "/" + *layout + "_exported";
  if (!WriteExport(folder, *layout, exportFolder)) {
    const std::string message = "The export to " + exportFolder + " failed; the folder was not changed.";
    LogError(message);
    ShowAlert(message);
    return {};
  }
  ShowResult(exportFolder);
  return {};
}

// The program removes and rebuilds the parts of its working folder as the
// user works (the preview at every export, the editor at every start, the
// template with every project opened) and saves the template into the
// project: an export there would vanish later, or be saved into the
// project and copied into every later export.
bool IExport::RefuseWorkingFolder(const std::string& folder, const std::string& working) const {
  if (!WorkingPaths::IsUsableFolder(working) || !isAbsolute(folder) || !gf::isInsideFolder(folder, working))
    return false;
  const std::string message = "The export cannot go into " + folder +
                              ": Glintforge keeps its working files there and removes them as you work. "
                              "Choose another folder and export again.";
  LogError(message);
  ShowAlert(message);
  return true;
}

bool IExport::WriteExport(const std::string& folder, const std::string& layout,
                          const std::string& exportFolder) {
  if (!isAbsolute(folder)) return false;
  const std::string staging = freshName(folder + "/." + layout + "_exported.part-", true);
  if (staging.empty()) return false;

  Send(eControllerProject, eMsgProjectExportData, JsonHelper::WriteMember("path", staging));
  const std::string page = Send(eInterfaceFileSystem, eMsgFileSystemFileExists,
                                JsonHelper::WriteMember("path", staging + "/" + layout + ".html"));
  const bool written = JsonHelper::GetBool(JsonHelper::ReadStringToJson(page), "exists");

  std::string aside;
  const bool replaced =
      written && swapIn(staging, exportFolder, folder + "/." + layout + "_exported.old-", aside);
  if (!aside.empty()) Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", aside));
  if (!replaced) Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", staging));
  return replaced;
}

// Asked only once the export folder is written.
void IExport::ShowResult(const std::string& exportFolder) {
  const std::string reply =
      Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, PageCall(eScriptGetExportCode, ""));
  Json::Value answer = JsonHelper::ReadStringToJson(reply);
  if (!answer.isObject()) answer = Json::Value(Json::objectValue);
  answer["contentMenu"] = responseText(answer);
  answer["path"] = JsonHelper::ToValidUtf8(exportFolder);
  Send(eInterfaceExport, eMsgExportShowExportDialog, JsonHelper::WriteJsonToString(answer));
}

std::string IExport::CheckExportExists(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "path")) {
    LogError("Missing \"path\" param on CheckExportExists");
    return {};
  }
  const std::string layout = LayoutName();
  if (!StringUtils::isValidLayoutName(layout)) return JsonHelper::WriteMember("exists", false);
  return Send(eInterfaceFileSystem, eMsgFileSystemFileExists,
              JsonHelper::WriteMember("path", JsonHelper::GetString(value, "path") + "/" + layout + "_exported"));
}

std::string IExport::ExportSelectDirExportDialog(const std::string&) {
  showExportDirDialog();
  return "{}";
}

std::string IExport::ExportShowHelpDialog(const std::string&) {
  Json::Value help(Json::objectValue);
  help["bold_message"] = kHelpHeading;
  help["message"] = kHelpMessage;
  help["helpURL"] = kHelpUrl;
  help["helpText"] = kHelpLinkText;
  help["okButton"] = "OK";
  Send(eInterfaceHelp, eMsgHelpDisplayHelpDialog, JsonHelper::WriteJsonToString(help));
  return {};
}
