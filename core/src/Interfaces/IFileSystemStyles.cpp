// The handlers of receiver 13000 that work on the edited template's
// stylesheets and pages: the preview's button stylesheet and page, template
// copies for export, the saved-style snapshot, breakpoint and property
// edits, template backups and background images.
#include "Interfaces/IFileSystem.h"

#include <optional>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "Dispatcher/MessageTypes.h"
#include "Utils/ConfinedPath.h"
#include "Utils/EncodeHelper.h"
#include "Utils/FileReplies.h"
#include "Utils/SafeFileIO.h"
#include "JsonHelper.h"
#include "Utils/StringUtils.h"

namespace {

namespace fs = boost::filesystem;

// The folder parts begin with a slash and end without one, so they are appended straight to the
// working folder: W + kTemplateFolder + kSavedStyles gives
// W/editor/users/templates/stylesheets/saved_style.css.
const char* const kTemplateFolder = "/editor/users/templates";
const char* const kPreviewFolder = "/preview";
const char* const kSavedStyles = "/stylesheets/saved_style.css";
// Ends with a slash, unlike the folders above, because a bare file name is appended to it.
const char* const kImagesAddress = "/editor/users/templates/images/";

// Style sources that never leave the template.
const char* const kUncopiedFolders[] = {"less", "sass", "MenuSlider"};

// Builds the JSON object for a request. A key given twice keeps its last value, and an empty list
// gives {} rather than null.
Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value value(Json::objectValue);
  for (const auto& member : members) value[member.first] = member.second;
  return value;
}

std::string text(const Json::Value& value) { return JsonHelper::WriteJsonToString(value); }

// Unpacks one text member from a handler's reply, which is itself JSON text and has to be parsed
// first.
std::string member(const std::string& reply, const char* key) {
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(reply), key);
}

// A breakpoint width: the page sends some as text, some as JSON integers.
// A number beyond 64 bits reads as absent (asInt64 would throw on it).
std::string textOrInteger(const Json::Value& request, const char* key) {
  // The integer test comes first, so 768 and "768" both end as the text "768" and can be compared
  // with text from a stylesheet.
  const Json::Value value = JsonHelper::GetMember(request, key);
  if (value.isInt64()) return std::to_string(value.asInt64());
  return JsonHelper::GetString(request, key);
}

// The whole name must match, case included: "less" is held back, while "Less" or "less-old" is
// copied.
bool isUncopiedFolder(const std::string& name) {
  for (const char* uncopied : kUncopiedFolders)
    if (name == uncopied) return true;
  return false;
}

// The empty test must stay first, since front() on an empty string is undefined.
bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

// --- requests to this receiver ----------------------------------------------

std::string IFileSystem::ReadFileText(const std::string& path) {
  // Calls the virtual operation directly instead of sending a message, so an override still takes
  // part. The caller gets "" both for an empty file and for one that could not be read.
  return member(GetFileContents(text(object({{"path", path}}))), "content");
}

bool IFileSystem::WriteFileText(const std::string& path, const std::string& content) {
  // The outcome is taken from the handler's reply, so an override of SetFileContents must keep the
  // same success member for the callers here to notice a failed write.
  return FileReplies::Succeeded(SetFileContents(text(object({{"path", path}, {"content", content}}))));
}

bool IFileSystem::CopiedFile(const std::string& source, const std::string& target) {
  return FileReplies::Succeeded(CopyFile(text(object({{"source", source}, {"target", target}}))));
}

std::string IFileSystem::ResourcesFolder() const {
  // Goes through the dispatcher because PathTo is not const and so cannot be called from this
  // const method.
  return member(Send(eInterfaceFileSystem, eMsgFileSystemPathTo, text(object({{"path_id", ePathBundleResources}}))),
                "path");
}

std::string IFileSystem::LayoutName() const {
  return member(Send(eControllerProject, eMsgProjectGetData, text(object({{"title", ""}}))), "layout_name");
}

bool IFileSystem::AcceptLayoutName(const std::string& name, const char* operation) const {
  // An empty refusal means the name is accepted; otherwise it is the sentence that opens the log
  // line. Callers must ask before they build a path from the name, as it becomes a folder and a
  // page name in the preview.
  const std::string refusal = StringUtils::layoutNameRefusal(name);
  if (refusal.empty()) return true;
  LogError(std::string(operation) + ": " + refusal + " Nothing was written");
  return false;
}

std::optional<std::string> IFileSystem::TemplateFile(const std::string& workingFolder, const std::string& name,
                                                     const char* operation) const {
  // The name comes from the request, so it is resolved against the template folder before anything
  // is read or written. Callers skip the one file on an empty result and go on with the next.
  const std::optional<std::string> path = gf::confinedPath(workingFolder + kTemplateFolder, name);
  if (!path)
    LogError(std::string(operation) + ": skipped the stylesheet name \"" + EncodeHelper::encodeUrlChars(name) +
             "\", which leads outside the template folder");
  return path;
}

// --- 13117 to 13119: preview and export ---------------------------------------

std::string IFileSystem::GetPathToFileCSS(const std::string& request) {
  const Json::Value parsed = JsonHelper::ReadStringToJson(request);
  const std::string working = WorkingFolder();
  if (working.empty()) return "";

  ButtonStyleRequest style;
  style.listBreakpoint = JsonHelper::GetString(parsed, "list_breakpoint");
  style.listCss = JsonHelper::GetString(parsed, "list_css");
  style.states = JsonHelper::GetString(parsed, "states");
  style.reSelector = JsonHelper::GetString(parsed, "re_selector");
  style.googleFontCss = JsonHelper::GetString(parsed, "google_font_css");

  // If icons.css cannot be read this is "", and the stylesheet is still built, just without that
  // text.
  const std::string icons = ReadFileText(working + kTemplateFolder + "/stylesheets/icons.css");
  const std::string layout = LayoutName();
  // The layout name is part of the target path below, so a refused one ends the operation before
  // the write.
  if (!AcceptLayoutName(layout, "GetPathToFileCSS")) return "";

  std::vector<std::string> skipped;
  // Widths that are left out come back in skipped and get one error line each; the rest of the
  // stylesheet is still written.
  const std::string css = StringUtils::buildButtonStylesheet(style, working, icons, skipped);
  for (const std::string& width : skipped)
    LogError("GetPathToFileCSS: skipped the breakpoint \"" + width + "\", which is no width from 0 to 9999");

  // The result of the write does not reach the reply, which is "" either way. GetPathToFileHtml
  // therefore looks for this file on disk to learn whether the step worked.
  WriteFileText(working + kPreviewFolder + "/" + layout + "/stylesheets/button-style.css", css);
  return "";
}

// The export takes the preview's page named after the layout for the mark
// of a whole preview, so that page is written last and only when every part
// before it is in place: a preview cut short (a full disk) fails the export
// instead of being exported without what did not fit. Its index.html, the
// page a browser is shown, goes too, so no browser opens what is left. The
// earlier preview goes before anything else, a refused layout name too.
std::string IFileSystem::GetPathToFileHtml(const std::string& request) {
  std::string working = WorkingFolder();
  if (working.empty()) return "";
  const std::string preview = working + kPreviewFolder;
  // Must run before the copy below: CopyDir keeps files the source lacks, so leftovers of an
  // earlier preview would otherwise stay in the new one.
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, text(object({{"path", preview}})));
  const std::string layout = LayoutName();
  if (!AcceptLayoutName(layout, "GetPathToFileHtml")) return "";

  // With the layout "demo" the template's stylesheets folder lands in W/preview/demo/stylesheets.
  // A failure is remembered in complete and the later steps still run, but the closing page is
  // then withheld.
  bool complete = FileReplies::Succeeded(
      CopyTemplateToExport(text(object({{"source", working + kTemplateFolder}, {"target", preview + "/" + layout}}))));

  const std::string menu = JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "content_mainmenu");
  LogInfo(menu);
  // The same page text is written twice: now as index.html and at the end under the layout's name.
  const std::string page = StringUtils::prepareSubIndexFile(menu, layout);
  // The write stands left of && so that it runs even when complete is already false; swapped, it
  // would be skipped.
  complete = WriteFileText(preview + "/index.html", page) && complete;

  working = WorkingFolder();
  if (working.empty()) return "";
  // The stylesheet is written whole or not at all, into the preview emptied above.
  GetPathToFileCSS(request);
  boost::system::error_code ec;
  // GetPathToFileCSS replies "" on success and failure alike, so the file itself is the evidence.
  // With ec passed in, a missing or unreadable path reads as false instead of throwing.
  complete = fs::is_regular_file(fs::path(preview + "/" + layout + "/stylesheets/button-style.css"), ec) && complete;
  const std::string layoutPage = working + kPreviewFolder + "/" + layout + ".html";
  // The && keeps the page from being written after an earlier failure. A failed write of the page
  // itself falls through to the same clean-up.
  if (complete && WriteFileText(layoutPage, page)) return "";
  DeleteFileWithPath(text(object({{"path", preview + "/index.html"}})));
  LogError("GetPathToFileHtml: the preview could not be written in full; " + layoutPage + " was left out");
  return "";
}

std::string IFileSystem::CopyTemplateToExport(const std::string& request) {
  const Json::Value parsed = JsonHelper::ReadStringToJson(request);
  const std::string source = JsonHelper::GetString(parsed, "source");
  const std::string target = JsonHelper::GetString(parsed, "target");
  // One refusal reply, shared by the failure exits below.
  const std::string failed = JsonHelper::WriteMember("success", false);
  // A relative or empty target would put the folders below the process's
  // current folder or the root.
  if (!isAbsolute(source) || !isAbsolute(target) || source.find('\0') != std::string::npos) return failed;

  boost::system::error_code ec;
  if (!fs::is_directory(fs::path(source), ec)) return failed;
  // Names are gathered first and copied afterwards, so folders created by the copy cannot turn up
  // in the running listing, and a listing that breaks off leads to no copy at all.
  std::vector<std::string> folders;
  fs::directory_iterator it(fs::path(source), ec);
  // increment(ec) reports a read error through ec instead of throwing. Such an error also ends the
  // loop, which is why ec is tested again afterwards: a partial list must not pass for a full one.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A separate error code keeps one entry that cannot be examined from ending the listing; that
    // entry counts as no folder and is passed over.
    boost::system::error_code statError;
    if (!isUncopiedFolder(name) && fs::is_directory(it->path(), statError)) folders.push_back(name);
  }
  if (ec) return failed;

  // Stops at the first folder that fails and leaves those already copied in place; clearing them
  // away is up to the caller. Files lying directly in source are not copied, so CreateBackUpSource
  // fetches index.html and settings.json itself.
  for (const std::string& name : folders)
    if (!CopySubFolder(source + "/" + name, target + "/" + name, true)) return failed;
  // A source without sub-folders to copy also counts as success.
  return JsonHelper::WriteMember("success", true);
}

// --- 13120: the saved-style snapshot -----------------------------------------

// The save takes indexbackup.html for the mark of a whole snapshot, so it is
// written last and only when every part before it is in place: a snapshot
// cut short (a full disk) is removed, and the save fails instead of writing
// a project file that lacks the missing part.
std::string IFileSystem::CreateBackUpSource(const std::string& request) {
  const std::string working = WorkingFolder();
  if (working.empty()) return "";
  const std::string templates = working + kTemplateFolder;
  const std::string preview = working + kPreviewFolder;

  // Snapshot and preview share one folder, so making a snapshot discards the current preview.
  RemoveDir(text(object({{"path", preview}})));
  // The folders go first; if they fail, && skips the copy of index.html and complete starts out
  // false.
  bool complete =
      FileReplies::Succeeded(CopyTemplateToExport(text(object({{"source", templates}, {"target", preview}})))) &&
      CopiedFile(templates + "/index.html", preview + "/index.html");

  const Json::Value parsed = JsonHelper::ReadStringToJson(request);
  // Hides an element in the stored markup: <div id="plovane"></div> becomes <div id="plovane"
  // style="display:none"></div>. The trailing >< limits the match to a tag that ends with this id
  // and is followed directly by another tag.
  const std::string markup = StringUtils::ReplaceExistStringByString(
      JsonHelper::GetString(parsed, "content_index"), "id=\"plovane\"><", "id=\"plovane\" style=\"display:none\"><");
  const std::string stringSave = JsonHelper::GetString(parsed, "string_save");
  // The inner call runs first, and its result then has the image addresses shortened:
  // url("../images/a.png") becomes url("images/a.png"). Only addresses in double quotes match.
  const std::string pageText = StringUtils::ReplaceExistStringByString(
      StringUtils::formatBackgroundImage(stringSave, working), "url(\"../images/", "url(\"images/");
  const std::string widths = JsonHelper::GetString(parsed, "list_width");

  // Without the page's stylesheet there is nothing to merge: the saved
  // styles stay as they are.
  if (!stringSave.empty()) {
    // The old styles are read from the template, not from the snapshot, before the merged text
    // replaces them further down.
    const std::string oldSaved = ReadFileText(templates + kSavedStyles);
    const std::string saved = StringUtils::refreshSavedStyles(pageText, oldSaved, widths);
    // The merged text goes to the snapshot and back to the template, so the next merge starts from
    // it. complete follows the snapshot's copy.
    complete = WriteFileText(preview + kSavedStyles, saved) && complete;
    WriteFileText(templates + kSavedStyles, saved);
  }

  // A template that never had settings has none to copy.
  const std::string settings = templates + "/settings.json";
  // The test separates a template without settings, which is fine, from a copy that fails, which
  // spoils the snapshot.
  if (gf::isRegularFile(settings)) complete = CopiedFile(settings, preview + "/settings.json") && complete;

  const std::string resources = ResourcesFolder();
  const std::string horizontal = member(
      Send(eInterfaceFileSystem, eMsgFileSystemGetFileContents,
           text(object({{"path", resources + "/editor/templates/horizontal/index.html"}}))),
      "content");
  // What precedes <head> is kept and the page's markup follows on a new line: "<!DOCTYPE
  // html><html><head>..." gives "<!DOCTYPE html><html>", a line break, then the markup. If the tag
  // is not found, the whole text is put in front.
  const size_t head = horizontal.find("<head>");
  if (complete)
    complete = WriteFileText(preview + "/indexbackup.html",
                             (head == std::string::npos ? horizontal : horizontal.substr(0, head)) + "\n" + markup);
  if (!complete) {
    LogError("CreateBackUpSource: a part of the save snapshot could not be copied or written; the snapshot was removed");
    // Removes the folder as a whole, so that no half-filled snapshot stays behind.
    RemoveDir(text(object({{"path", preview}})));
  }
  return "";
}

// --- 13121, 13122, 13125, 13129: backups, cache and images --------------------

std::string IFileSystem::RestoreBackUpSource(const std::string& /*request*/) {
  // Without a working folder nothing is read, yet the reply keeps its form with an empty css
  // member, so the receiver can parse it the same way.
  const std::string working = WorkingFolder();
  std::string css;
  if (!working.empty())
    css = member(Send(eInterfaceFileSystem, eMsgFileSystemGetFileContents,
                      text(object({{"path", working + kTemplateFolder + kSavedStyles}}))),
                 "content");
  return JsonHelper::WriteMember("css", css);
}

std::string IFileSystem::CleanCache(const std::string& /*request*/) {
  const std::string working = WorkingFolder();
  if (working.empty()) return "";
  // This takes the saved styles and settings.json with it, as both live below the template folder.
  // The two removals are independent: the second runs whatever the first replied.
  RemoveDir(text(object({{"path", working + kTemplateFolder}})));
  RemoveDir(text(object({{"path", working + kPreviewFolder}})));
  return "";
}

std::string IFileSystem::CreateJsonBackup(const std::string& request) {
  const std::string working = WorkingFolder();
  if (working.empty()) return "";
  // CreateBackUpSource later copies this file into the snapshot, so the name must be the same in
  // both places.
  WriteFileText(working + kTemplateFolder + "/settings.json",
                JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "json"));
  return "";
}

std::string IFileSystem::SetBackgroundImage(const std::string& request) {
  const std::string working = WorkingFolder();
  // Not const, because the parsed request is extended with source and target and sent on as the
  // copy request.
  Json::Value parsed = JsonHelper::ReadStringToJson(request);
  const std::string imagePath = JsonHelper::GetString(parsed, "image_path");
  std::vector<std::string> pieces;
  StringUtils::tokenise_string(imagePath, "/", pieces, true);
  // The file name is the piece after the last slash: "a/b/c.png" gives "c.png". back() relies on
  // the split yielding at least one piece.
  const std::string name = pieces.back();
  // Fixed before any check or copy, so the page receives the same address whether or not the image
  // was copied.
  const std::string reply = kImagesAddress + name;
  if (working.empty()) return reply;

  const std::string images = working + kTemplateFolder + "/images";
  // The place to copy from depends on the path. "x/uploads/icons/star.png" keeps just star.png and
  // looks in the template's images/uploads/icons; a path with uploads/backgrounds does likewise in
  // that folder; other paths are taken whole below W/editor. Icons are tested first, so a path
  // containing both texts counts as an icon.
  std::optional<std::string> source;
  if (StringUtils::checkStringExistInString(imagePath, "uploads/icons"))
    source = gf::confinedPath(images + "/uploads/icons", name);
  else if (!StringUtils::checkStringExistInString(imagePath, "uploads/backgrounds"))
    source = gf::confinedPath(working + "/editor", imagePath);
  else
    source = gf::confinedPath(images + "/uploads/backgrounds", name);
  // The target is confined as well, since the name comes from the request too.
  const std::optional<std::string> target = gf::confinedPath(images, name);
  if (!source || !target) {
    LogError("SetBackgroundImage: nothing copied for the image path \"" + EncodeHelper::encodeUrlChars(imagePath) +
             "\", which names no file inside the editor folder");
    return reply;
  }

  // Members can be set by key on an object but not on an array or a plain value, so anything else
  // is replaced by an empty object first.
  if (!parsed.isObject()) parsed = Json::Value(Json::objectValue);
  parsed["source"] = *source;
  parsed["target"] = *target;
  Send(eInterfaceFileSystem, eMsgFileSystemCopyFile, text(parsed));
  return reply;
}

// --- 13123, 13124: breakpoints ------------------------------------------------

std::string IFileSystem::RemoveBreakPoint(const std::string& request) {
  const Json::Value parsed = JsonHelper::ReadStringToJson(request);
  const std::string width = textOrInteger(parsed, "breakpoint_removed");
  const std::string working = WorkingFolder();
  if (working.empty()) return "";

  for (const char* key : {"path_file_css_layout", "path_file_css_style", "path_saved"}) {
    const std::string name = JsonHelper::GetString(parsed, key);
    // An empty name or a single character such as "/" is passed over quietly, without the error
    // line TemplateFile would log.
    if (name.size() < 2) continue;
    const std::optional<std::string> path = TemplateFile(working, name, "RemoveBreakPoint");
    if (!path) continue;
    // Set by removeFramedBreakpoint. While it stays false the file is not rewritten, so a
    // stylesheet without this breakpoint is left untouched.
    bool found = false;
    const std::string css = StringUtils::removeFramedBreakpoint(ReadFileText(*path), width, found);
    if (found) WriteFileText(*path, css);
  }
  return "";
}

std::string IFileSystem::MoveBreakPoint(const std::string& request) {
  const Json::Value parsed = JsonHelper::ReadStringToJson(request);
  const std::string oldWidth = textOrInteger(parsed, "old_style");
  const std::string newWidth = textOrInteger(parsed, "newname");
  // Widths enter section headers: anything but digits would inject CSS.
  if (!StringUtils::isDecimalDigits(oldWidth) || !StringUtils::isDecimalDigits(newWidth)) {
    // Both widths are checked before any file is opened, so a bad one cannot leave the layout file
    // changed and the style file not.
    LogError("MoveBreakPoint: the widths \"" + EncodeHelper::encodeUrlChars(oldWidth) + "\" and \"" +
             EncodeHelper::encodeUrlChars(newWidth) + "\" must be decimal numbers; nothing was written");
    return "";
  }
  const std::string working = WorkingFolder();
  if (working.empty()) return "";

  for (const char* key : {"path_layout", "path_style"}) {
    // Cuts off a suffix that begins with "?t", which belongs to the address and not to the file:
    // "layout.css?t=5" becomes "layout.css".
    const std::string name = StringUtils::explode(JsonHelper::GetString(parsed, key), "?t", 2).front();
    const std::optional<std::string> path = TemplateFile(working, name, "MoveBreakPoint");
    if (!path) continue;
    WriteFileText(*path, StringUtils::moveBreakpoint(ReadFileText(*path), oldWidth, newWidth));
  }
  return "";
}

// --- 13126, 13127: property removal ------------------------------------------

std::string IFileSystem::DeleteCss(const std::string& request) {
  // DeleteCss and DeleteCssStyle share one routine; the flag picks saved_style.css here and
  // style.css below.
  return DeleteProperties(request, true);
}

std::string IFileSystem::DeleteCssStyle(const std::string& request) {
  return DeleteProperties(request, false);
}

std::string IFileSystem::DeleteProperties(const std::string& request, bool savedStyles) {
  const Json::Value parsed = JsonHelper::ReadStringToJson(request);
  const std::vector<std::string> selectors = StringUtils::splitDollarList(JsonHelper::GetString(parsed, "str_selector"));
  std::vector<std::string> properties;
  // Properties arrive as one text joined by "$$": "color$$margin" gives color and margin.
  StringUtils::tokenise_string(JsonHelper::GetString(parsed, "str_property"), "$$", properties, true);
  const std::string breakpoint = textOrInteger(parsed, "current_breakpoint");
  const std::string working = WorkingFolder();
  if (working.empty()) return "";

  // savedStyles chooses the file here and is also passed to deleteInBreakpoint, so the path and
  // the way of editing must stay matched.
  const std::string path =
      working + kTemplateFolder + (savedStyles ? kSavedStyles : "/stylesheets/style.css");
  std::string edited;
  // The edited text is written back only when deleteInBreakpoint returns true; otherwise the file
  // on disk is left as it was.
  if (StringUtils::deleteInBreakpoint(ReadFileText(path), breakpoint, selectors, properties, savedStyles, edited))
    WriteFileText(path, edited);
  return "";
}
