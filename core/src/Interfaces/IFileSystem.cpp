/*
 * Carries out file and folder requests: copying, removing, reading, writing, zipping and listing.
 * A handler takes JSON text, checks the members it needs and replies with a small JSON object;
 * when a required member is missing it logs that and replies with an empty string. Folder copies
 * recurse through CopyFolder, CopySubFolder and CopyDir, which share a per-thread chain of the
 * folders being copied. Paths travel as JSON text, so names that are not UTF-8 are copied without
 * a message or left out of listings and logged.
 */
#include "Interfaces/IFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "Dispatcher/MessageTypes.h"
#include "Utils/ConfinedPath.h"
#include "Utils/FileReplies.h"
#include "JsonHelper.h"
#include "Utils/SafeFileIO.h"
#include "Utils/ZipUtils.h"

namespace {

namespace fs = boost::filesystem;

// Where the theme list's last entry leads: the maker's online help articles.
const char* const kMoreThemesAddress = "https://www.quillfern.com/support/glintforge/";
// The folder among the themes that GetDirListingTheme passes over.
const char* const kImagesFolder = "images";

// Device and inode together identify a folder however its path is spelt or linked; an inode number
// alone is unique only within one file system.
struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId& other) const { return dev == other.dev && ino == other.ino; }
};

// A CopyDir call under way: its source folder's identity, and both paths
// as given and with their links resolved.
struct CopyDirFrame {
  FolderId id;
  std::string source;
  std::string target;
  // The inside test needs the resolved pair, because a link in the given path can hide that one
  // folder lies within the other.
  std::string resolvedSource;
  std::string resolvedTarget;
};

// The CopyDir calls under way on this thread, outermost first: meeting one
// of their sources again means a link cycle.
thread_local std::vector<CopyDirFrame> copyDirChain;

// Keeps a frame on copyDirChain while CopyFolder works on that folder. The destructor takes it off
// at every return, so the chain holds just the folders from the outermost to the current one. A
// copy of this object would pop a second frame, so copying is ruled out.
class CopyDirStep {
 public:
  explicit CopyDirStep(CopyDirFrame frame) { copyDirChain.push_back(std::move(frame)); }
  ~CopyDirStep() { copyDirChain.pop_back(); }
  CopyDirStep(const CopyDirStep&) = delete;
  CopyDirStep& operator=(const CopyDirStep&) = delete;
};

// A NUL would cut the path short at the system call.
bool isUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

// Removal is refused for "", relative paths and the root folder in any
// spelling ("/.", "//", "/tmp/..") or through a link.
bool isRemovablePath(const std::string& path) {
  // The order matters: front() needs a non-empty string, which isUsablePath has made sure of.
  return isUsablePath(path) && path.front() == '/' && !gf::isRootFolder(path);
}

// Follows links: a link to a folder gives the folder's data, a dangling link gives false. Read st
// only after a true result.
bool statOf(const std::string& path, struct stat& st) {
  return isUsablePath(path) && ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) { return isUsablePath(path) && gf::isFolder(path); }

// Works on the text alone: "/a/b.txt" gives "/a", and "b.txt" gives "", which SetFileContents
// takes as no folder to create.
std::string parentText(const std::string& path) { return fs::path(path).parent_path().string(); }

// The folder's entry names in the file system's order; false when listing
// failed (names read before that are kept).
bool listFolder(const std::string& folder, std::vector<std::string>& names) {
  if (!isUsablePath(folder)) return false;
  boost::system::error_code ec;
  // The error_code forms make an unreadable folder end the loop instead of throwing, and the loop
  // tests ec before it touches the iterator.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  return !ec;
}

// Goes through the text once, so the ampersand that begins an entity is not escaped again.
std::string htmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The name serves as link id, as part of the picture's address and as caption, so it is escaped
// once for all three; a quote in a folder name would otherwise end the attribute early.
std::string themeEntry(const std::string& name) {
  const std::string n = htmlEscaped(name);
  return "<div><a href=\"#\" id =\"" + n + "\"><img src=\"users/templates/themes/" + n +
         "/theme.png\"/></a><p>" + n + "</p></div>";
}

// Depth first in listing order; links to folders are not entered. A name
// that is not UTF-8 goes into leftOut instead: read as ISO-8859-1 it would
// name another file.
void appendFileNames(const std::string& folder, const std::string& separator,
                     std::string& result, std::vector<std::string>& leftOut) {
  std::vector<std::string> names;
  // The result of the listing is not checked: names read before a failure still count, and the
  // other folders are still visited.
  listFolder(folder, names);
  for (const auto& name : names) {
    const std::string path = gf::joinPath(folder, name);
    // lstat looks at the entry itself, so a link to a folder is not taken for a folder and cannot
    // lead the recursion into a cycle. An entry that vanished since the listing is skipped.
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) continue;
    if (S_ISDIR(own.st_mode)) {
      appendFileNames(path, separator, result, leftOut);
    } else if (!gf::isRegularFile(path)) {
      continue;
    } else if (JsonHelper::IsValidUtf8(name)) {
      // The separator follows every name, the last one too: a.css and b.css with "," give
      // "a.css,b.css,". Names come without their folder, so equal names in two sub-folders appear
      // twice.
      result += name + separator;
    } else {
      leftOut.push_back(path);
    }
  }
}

// Also reads the reply to eMsgFileSystemPathTo, which uses the same member name.
std::string pathMember(const Json::Value& request) {
  return JsonHelper::GetString(request, "path");
}

}  // namespace

// Ties each message id to its method. A new operation needs its id in eTypeMessage and a line
// here.
IFileSystem::IFileSystem(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgFileSystemFileExists, &IFileSystem::FileExists);
  RegisterHandler(eMsgFileSystemCopyFile, &IFileSystem::CopyFile);
  RegisterHandler(eMsgFileSystemCopyDir, &IFileSystem::CopyDir);
  RegisterHandler(eMsgFileSystemRemoveDir, &IFileSystem::RemoveDir);
  RegisterHandler(eMsgFileSystemDeleteLastPathComponent, &IFileSystem::DeleteLastPathComponent);
  RegisterHandler(eMsgFileSystemDeleteFileWithPath, &IFileSystem::DeleteFileWithPath);
  RegisterHandler(eMsgFileSystemGetLastPathComponent, &IFileSystem::GetLastPathComponent);
  RegisterHandler(eMsgFileSystemCreateDirectory, &IFileSystem::CreateDirectory);
  RegisterHandler(eMsgFileSystemGetFileContents, &IFileSystem::GetFileContents);
  RegisterHandler(eMsgFileSystemSetFileContents, &IFileSystem::SetFileContents);
  RegisterHandler(eMsgFileSystemUnZipToFolder, &IFileSystem::UnZipToFolder);
  RegisterHandler(eMsgFileSystemZipFolder, &IFileSystem::ZipFolder);
  RegisterHandler(eMsgFileSystemOpenFile, &IFileSystem::OpenFile);
  RegisterHandler(eMsgFileSystemOpenURL, &IFileSystem::OpenURL);
  RegisterHandler(eMsgFileSystemPathTo, &IFileSystem::PathTo);
  RegisterHandler(eMsgFileSystemGetDirListing, &IFileSystem::GetDirListing);
  RegisterHandler(eMsgFileSystemGetDirListingTheme, &IFileSystem::GetDirListingTheme);
  RegisterHandler(eMsgFileSystemGetPathToFileCSS, &IFileSystem::GetPathToFileCSS);
  RegisterHandler(eMsgFileSystemGetPathToFileHtml, &IFileSystem::GetPathToFileHtml);
  RegisterHandler(eMsgFileSystemCopyTemplateToExport, &IFileSystem::CopyTemplateToExport);
  RegisterHandler(eMsgFileSystemCreateBackUpSource, &IFileSystem::CreateBackUpSource);
  RegisterHandler(eMsgFileSystemRestoreBackUpSource, &IFileSystem::RestoreBackUpSource);
  RegisterHandler(eMsgFileSystemCleanCache, &IFileSystem::CleanCache);
  RegisterHandler(eMsgFileSystemRemoveBreakPoint, &IFileSystem::RemoveBreakPoint);
  RegisterHandler(eMsgFileSystemMoveBreakPoint, &IFileSystem::MoveBreakPoint);
  RegisterHandler(eMsgFileSystemCreateJsonBackup, &IFileSystem::CreateJsonBackup);
  RegisterHandler(eMsgFileSystemDeleteCss, &IFileSystem::DeleteCss);
  RegisterHandler(eMsgFileSystemDeleteCssStyle, &IFileSystem::DeleteCssStyle);
  RegisterHandler(eMsgFileSystemGetListFileName, &IFileSystem::GetListFileName);
  RegisterHandler(eMsgFileSystemSetBackgroundImage, &IFileSystem::SetBackgroundImage);
}

// True when every listed member is present as a string. Otherwise the one missingText is logged,
// whichever member was at fault, and callers reply with an empty string, which is not the same as
// a reply of "success": false.
bool IFileSystem::HasRequired(const Json::Value& request,
                              std::initializer_list<const char*> members,
                              const char* missingText) const {
  const bool complete = std::all_of(members.begin(), members.end(), [&](const char* member) {
    return JsonHelper::HasString(request, member);
  });
  if (!complete) LogError(missingText);
  return complete;
}

// Asks for the path through the router, as any other sender would, and checks the answer before
// use. An empty result means that the caller has to stop: a path built on it, such as "" +
// "/preview", would start at the root folder.
std::string IFileSystem::WorkingFolder() const {
  const std::string reply = Send(eInterfaceFileSystem, eMsgFileSystemPathTo,
                                 JsonHelper::WriteMember("path_id", ePathWorkingFolder));
  const std::string folder = pathMember(JsonHelper::ReadStringToJson(reply));
  if (!isRemovablePath(folder)) {
    LogError("The working folder \"" + JsonHelper::ToValidUtf8(folder) +
             "\" is not an absolute folder; nothing was done");
    return {};
  }
  return folder;
}

// Read as ISO-8859-1 such a name would lead to another entry: one that is
// not there, or a UTF-8 namesake listed twice.
bool IFileSystem::IsListable(const char* operation, const std::string& folder,
                             const std::string& name) const {
  // The joined path is tested, not just the name, because a folder that is not UTF-8 spoils the
  // path of everything in it. A false result has already been logged.
  if (JsonHelper::IsValidUtf8(gf::joinPath(folder, name))) return true;
  LogLeftOut(operation, folder, name);
  return false;
}

void IFileSystem::LogLeftOut(const char* operation, const std::string& folder,
                             const std::string& name) const {
  LogError(std::string(operation) + ": left out " +
           JsonHelper::ToShownPath(gf::joinPath(folder, name)) +
           " (shown as ISO-8859-1): its name is not UTF-8");
}

// Links are followed, so a dangling link does not exist here, while a folder does. A path that
// cannot be examined also gives false.
std::string IFileSystem::FileExists(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on FileExists")) return {};
  struct stat st {};
  return JsonHelper::WriteMember("exists", statOf(pathMember(value), st));
}

std::string IFileSystem::CopyFile(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"source", "target"},
                   "Missing \"source\" or \"target\" param on CopyFile"))
    return {};
  const std::string source = JsonHelper::GetString(value, "source");
  const std::string target = JsonHelper::GetString(value, "target");
  const bool copied =
      isUsablePath(source) && isUsablePath(target) && gf::copyRegularFile(source, target);
  return JsonHelper::WriteMember("success", copied);
}

std::string IFileSystem::CopyDir(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"source", "target"},
                   "Missing \"source\" or \"target\" param on CopyDir"))
    return {};
  const std::string source = JsonHelper::GetString(value, "source");
  const std::string target = JsonHelper::GetString(value, "target");
  return JsonHelper::WriteMember("success", CopyFolder(source, target));
}

namespace {

// Both paths resolved; a sub-folder of the copy under way on this thread
// from its parents' resolved paths, which spares resolving every folder of
// a big tree from the root down.
CopyDirFrame ResolvedFrame(const FolderId& id, const std::string& source, const std::string& target) {
  // Must run before the new frame is pushed, since it takes the last frame of the chain as the
  // parent. With "/a" being copied to "/b", the pair "/a/x" and "/b/x" yields the name "x", and
  // both paths match the parent's, so only that last step is resolved. A source ending in a slash
  // yields no name and is resolved in full.
  CopyDirFrame frame{id, source, target, {}, {}};
  const size_t slash = source.rfind('/');
  const std::string name = slash == std::string::npos ? std::string() : source.substr(slash + 1);
  if (!copyDirChain.empty()) {
    const CopyDirFrame& parent = copyDirChain.back();
    // Both paths must fit: a copy that starts inside another one but goes elsewhere may not borrow
    // the parent's resolved paths.
    if (!name.empty() && source == gf::joinPath(parent.source, name) &&
        target == gf::joinPath(parent.target, name)) {
      frame.resolvedSource = gf::resolvedChild(parent.resolvedSource, parent.source, name);
      frame.resolvedTarget = gf::resolvedChild(parent.resolvedTarget, parent.target, name);
      return frame;
    }
  }
  frame.resolvedSource = gf::resolvedPath(source);
  frame.resolvedTarget = gf::resolvedPath(target);
  return frame;
}

}  // namespace

// Merges source into target: entries that only target has are left alone. The first failure ends
// the copy with false, and what was copied by then stays.
bool IFileSystem::CopyFolder(const std::string& source, const std::string& target) {
  struct stat sourceStat {}, targetStat {};
  if (!statOf(source, sourceStat) || !S_ISDIR(sourceStat.st_mode) || !isUsablePath(target))
    return false;
  const FolderId id{sourceStat.st_dev, sourceStat.st_ino};
  // Compared by identity, so two spellings of one folder, or a link to it, count as the same
  // folder.
  if (statOf(target, targetStat) && FolderId{targetStat.st_dev, targetStat.st_ino} == id)
    return true;  // copying a folder onto itself leaves it as it is
  // A target inside its source would be copied into itself without end, as
  // would a link back to a folder being copied.
  CopyDirFrame frame = ResolvedFrame(id, source, target);
  // Tested before any folder is created, so a refused copy leaves nothing behind. Copying "/a" to
  // "/a/b" ends here.
  if (gf::isResolvedInside(frame.resolvedTarget, frame.resolvedSource)) return false;
  // With a link "/a/loop" to "/a", entering the link finds the id of "/a" in the chain, and the
  // whole copy fails. A folder reached twice side by side is no cycle: its frame is gone by the
  // second visit, and it is copied again.
  if (std::any_of(copyDirChain.begin(), copyDirChain.end(),
                  [&id](const CopyDirFrame& outer) { return outer.id == id; }))
    return false;
  // Pushed only after the cycle test, which would otherwise find this folder's own frame. The
  // frame is moved away here, so it must not be read below.
  const CopyDirStep step(std::move(frame));

  boost::system::error_code ec;
  if (!isFolder(target)) fs::create_directories(target, ec);
  // The folder itself decides, not ec: it may have been there before, and a file of that name
  // makes the copy fail.
  if (!isFolder(target)) return false;

  std::vector<std::string> names;
  // All names are read before the first one is copied, so a listing that fails copies no entry of
  // this folder.
  if (!listFolder(source, names)) return false;
  for (const auto& name : names) {
    const std::string from = gf::joinPath(source, name);
    const std::string to = gf::joinPath(target, name);
    struct stat st {};
    if (!statOf(from, st)) continue;  // a dangling link has nothing to copy
    if (S_ISDIR(st.st_mode)) {
      // Comes back to CopyFolder by way of CopyDir, one frame deeper on the same thread, which is
      // what lets the chain see link cycles.
      if (!CopySubFolder(from, to, false)) return false;
    } else if (S_ISREG(st.st_mode)) {
      if (!gf::copyRegularFile(from, to, gf::AtomicFile::Sync::No)) return false;
    }
    // FIFOs, sockets and devices are not copied: reading one could block.
  }
  return true;
}

// A path that is not UTF-8 would reach CopyDir as another path (JSON text
// cannot carry it): such a folder is copied here, without the message.
bool IFileSystem::CopySubFolder(const std::string& source, const std::string& target, bool routed) {
  // Both paths are tested, since either one would be changed on its way through the JSON text.
  if (!JsonHelper::IsValidUtf8(source) || !JsonHelper::IsValidUtf8(target))
    return CopyFolder(source, target);
  Json::Value request(Json::objectValue);
  request["source"] = source;
  request["target"] = target;
  const std::string text = JsonHelper::WriteJsonToString(request);
  // When routed is true the request goes through the router like anyone's message; otherwise
  // CopyDir is called directly. The reply has the same form either way, so one test reads both.
  return FileReplies::Succeeded(routed ? Send(eInterfaceFileSystem, eMsgFileSystemCopyDir, text)
                                       : CopyDir(text));
}

std::string IFileSystem::RemoveDir(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on RemoveDir")) return {};
  const std::string path = pathMember(value);
  if (!isRemovablePath(path)) return JsonHelper::WriteMember("success", false);
  boost::system::error_code ec;
  // A path that is not there gives no error and counts as removed, so callers need not check
  // first.
  fs::remove_all(path, ec);  // a link goes, its target stays
  return JsonHelper::WriteMember("success", !ec);
}

// Only the text is shortened; the disk is not touched.
std::string IFileSystem::DeleteLastPathComponent(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on DeleteLastPathComponent"))
    return {};
  return JsonHelper::WriteMember("path", parentText(pathMember(value)));
}

std::string IFileSystem::GetLastPathComponent(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on GetLastPathComponent")) return {};
  return JsonHelper::WriteMember("path", fs::path(pathMember(value)).filename().string());
}

std::string IFileSystem::CreateDirectory(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on CreateDirectory")) return {};
  const std::string path = pathMember(value);
  if (!isUsablePath(path)) return JsonHelper::WriteMember("success", false);
  boost::system::error_code ec;
  // Missing parents are created as well. The reply depends on whether a folder stands there
  // afterwards, so an existing folder is a success and a file of that name is not.
  if (!isFolder(path)) fs::create_directories(path, ec);
  return JsonHelper::WriteMember("success", isFolder(path));
}

// Needs no "path" check: without a readable file the content is "", the same reply as for an empty
// file. The content goes through ToValidUtf8, so bytes that are not UTF-8 do not come back
// unchanged; use CopyFile to duplicate a file.
std::string IFileSystem::GetFileContents(const std::string& request) {
  const std::string path = pathMember(JsonHelper::ReadStringToJson(request));
  const auto content = isUsablePath(path) ? gf::readRegularFile(path) : std::nullopt;
  return JsonHelper::WriteMember("content", JsonHelper::ToValidUtf8(content.value_or("")));
}

std::string IFileSystem::SetFileContents(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path", "content"},
                   "Missing \"path\" or \"content\" param on SetFileContents"))
    return {};
  const std::string path = pathMember(value);
  const std::string content = JsonHelper::GetString(value, "content");
  if (!isUsablePath(path)) return JsonHelper::WriteMember("success", false);

  const std::string parent = parentText(path);
  boost::system::error_code ec;
  // A bare file name has no parent and skips this step, which leaves ec clear for the test below.
  if (!parent.empty() && !isFolder(parent)) fs::create_directories(parent, ec);
  gf::AtomicFile out(path);
  // Evaluated from left to right: commit is reached only when the folder is there and all of the
  // content was written.
  const bool written = !ec && out.write(content.data(), content.size()) && out.commit();
  return JsonHelper::WriteMember("success", written);
}

std::string IFileSystem::UnZipToFolder(const std::string& request) {
  return ArchiveOperation(request, "Missing \"zipfile\" or \"path\" param on UnZipToFolder", true);
}

std::string IFileSystem::ZipFolder(const std::string& request) {
  return ArchiveOperation(request, "Missing \"zipfile\" or \"path\" param on ZipFolder", false);
}

// "zipfile" is the archive in both directions; "path" is the folder to fill when unpack is true
// and the folder to pack otherwise.
std::string IFileSystem::ArchiveOperation(const std::string& request, const char* missingText,
                                          bool unpack) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"zipfile", "path"}, missingText)) return {};
  const std::string archive = JsonHelper::GetString(value, "zipfile");
  const std::string folder = pathMember(value);
  const bool done =
      unpack ? ZipUtils().UnZipFolder(archive, folder) : ZipUtils().ZipFolder(archive, folder);
  return JsonHelper::WriteMember("success", done);
}

std::string IFileSystem::GetDirListing(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" on GetDirListing")) return {};
  const std::string folder = pathMember(value);
  Json::Value paths(Json::arrayValue);
  std::vector<std::string> names;
  // A missing folder, or a listing that breaks off, gives an empty array and not a partial one.
  if (isFolder(folder) && listFolder(folder, names)) {
    for (const auto& name : names) {
      const std::string path = gf::joinPath(folder, name);
      // Everything that is not a folder is listed, in the file system's order. IsListable comes
      // last, so a sub-folder is not logged as left out.
      if (!isFolder(path) && IsListable("GetDirListing", folder, name)) paths.append(path);
    }
  }
  return JsonHelper::WriteMember("paths", paths);
}

std::string IFileSystem::DeleteFileWithPath(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on DeleteFileWithPath")) return {};
  const std::string path = pathMember(value);
  LogError(path);  // every deletion request is on record, whatever follows
  struct stat own {};
  // lstat makes a link go itself and not the file it points to. FIFOs, sockets and devices match
  // neither branch and stay.
  if (isRemovablePath(path) && ::lstat(path.c_str(), &own) == 0) {
    if (S_ISDIR(own.st_mode))
      ::rmdir(path.c_str());  // only when empty
    else if (S_ISREG(own.st_mode) || S_ISLNK(own.st_mode))
      ::unlink(path.c_str());
  }
  // The parent is the reply whether or not something was deleted, so the caller cannot read
  // success from it.
  return JsonHelper::WriteMember("path", parentText(path));
}

std::string IFileSystem::GetDirListingTheme(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" on GetDirListingTheme")) return {};
  const std::string folder = pathMember(value);
  std::string themes;
  std::vector<std::string> names;
  if (listFolder(folder, names)) {
    for (const auto& name : names) {
      // IsListable is asked last, so the log names only themes that would have been shown.
      if (name != kImagesFolder && isFolder(gf::joinPath(folder, name)) &&
          IsListable("GetDirListingTheme", folder, name))
        themes += themeEntry(name);
    }
  }
  // The link to more themes is added even when the folder cannot be read, so the list is never
  // blank.
  const std::string html = "<div id=\"list_themes\">" + themes + "<div><a href=\"" +
                           kMoreThemesAddress +
                           "\" id=\"get_more\"><img src=\"images/add_more_theme.jpg\"/></a>"
                           "<p>Cool Designs & Helpful Resources</p></div></div>";
  return JsonHelper::WriteMember("html", html);
}

std::string IFileSystem::GetListFileName(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!HasRequired(value, {"path"}, "Missing \"path\" param on GetListFileName")) return {};
  const std::string folder = pathMember(value);
  std::string result;
  std::vector<std::string> leftOut;
  // A path that is not a folder leaves the result empty.
  if (isFolder(folder))
    appendFileNames(folder, JsonHelper::GetString(value, "separator"), result, leftOut);
  for (const std::string& path : leftOut) {
    // Split at the last slash because LogLeftOut joins folder and name again: "/t/css/x" becomes
    // "/t/css" and "x".
    const size_t slash = path.rfind('/');
    LogLeftOut("GetListFileName", path.substr(0, slash), path.substr(slash + 1));
  }
  return JsonHelper::WriteMember("result", result);
}
