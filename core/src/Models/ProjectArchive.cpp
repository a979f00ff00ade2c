#include "Models/ProjectArchive.h"

#include <sys/stat.h>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Models/StagedArchive.h"
#include "Models/WorkingPaths.h"
#include "Utils/FileReplies.h"
#include "Utils/SafeFileIO.h"
#include "Utils/ZipUtils.h"
#include "JsonHelper.h"

namespace {

// A regular file itself, not a link or a folder of that name.
bool isPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* const kPage = "index.html";
const char* const kNoPage = "the archive holds no index.html";
constexpr char kHorizontal[] = "horizontal";

// The orientation a project's template.css names. Its content comes from
// outside and ends up in a path: only the two known words count, so no
// more than the longer one and a byte past it is read, however big the
// file.
std::string orientationIn(const std::string& path) {
  // sizeof counts the closing NUL: the word's length and one byte more.
  const auto head = gf::readRegularFileHead(path, sizeof kHorizontal);
  if (!head) return {};
  return *head == kHorizontal || *head == "vertical" ? *head : std::string();
}

}  // namespace

std::string ProjectArchive::Send(int receiverId, int messageId, const std::string& text) const {
  std::string reply = text;
  if (router_ != nullptr) router_->RouteMessage(receiverId, messageId, reply);
  return reply;
}

std::optional<gf::StagingFolder> ProjectArchive::Unpack(const std::string& path,
                                                        std::string& why) const {
  // A zip that is no project is told from its directory, before anything
  // of it is written.
  const auto holdsPage = ZipUtils::HoldsFile(path, kPage);
  if (holdsPage && !*holdsPage) {
    why = kNoPage;
    return std::nullopt;
  }
  auto folder = StagedArchive::Unpack(router_, path, "open-", why);
  if (!folder) return std::nullopt;
  // And on disk, where the editor will load it from.
  if (!isPlainFile(folder->Path() + "/" + kPage)) {
    why = kNoPage;
    return std::nullopt;
  }
  if (!ReplaceThemes(folder->Path(), why)) return std::nullopt;
  return folder;
}

bool ProjectArchive::ReplaceThemes(const std::string& folder, std::string& why) const {
  const std::string themes = folder + "/themes";
  const std::string resources = WorkingPaths::PathOf(router_, ePathBundleResources);
  if (!WorkingPaths::IsUsableFolder(resources)) {
    why = "the application's resources are unknown";
    return false;
  }
  const std::string orientation = orientationIn(folder + "/stylesheets/template.css");
  Json::Value copy(Json::objectValue);
  copy["source"] = resources + "/editor/themes/" + orientation;
  copy["target"] = themes + "/";
  const bool done = FileReplies::Succeeded(Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir,
                                                JsonHelper::WriteMember("path", themes))) &&
                    FileReplies::Succeeded(Send(eInterfaceFileSystem, eMsgFileSystemCreateDirectory,
                                                JsonHelper::WriteMember("path", themes))) &&
                    FileReplies::Succeeded(Send(eInterfaceFileSystem, eMsgFileSystemCopyDir,
                                                JsonHelper::WriteJsonToString(copy)));
  if (!done) why = "the application's themes could not be put in place";
  return done;
}

// The uploads folders are cleared before the move, so the project's own
// uploads stay.
bool ProjectArchive::Install(gf::StagingFolder& unpacked, const std::string& working,
                             std::string& why) const {
  Send(eInterfaceFileSystem, eMsgFileSystemCleanCache, "");
  Send(eControllerApp, eMsgAppRemoveUploadFolder, "");
  Send(eInterfaceFileSystem, eMsgFileSystemCreateDirectory,
       JsonHelper::WriteMember("path", working + "/editor/users"));
  if (unpacked.MoveTo(working + "/editor/users/templates")) return true;
  why = "it could not be moved into the working folder";
  return false;
}
