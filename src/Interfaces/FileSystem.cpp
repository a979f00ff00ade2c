/*
 * Answers JSON requests to open a file, to open a web address, or to look up the path behind an
 * id. A request without its required member is logged and gets an empty reply. The two open
 * requests otherwise report success whatever the launcher did, and a launch failure reaches the
 * user through an alert on the main thread. Paths are put together afresh on each lookup from the
 * platform's cache, data and resource folders.
 */
#include "Interfaces/FileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "Dispatcher/MessageTypes.h"
#include "Platform/AppPaths.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

namespace {

// Both names start with a slash, so they can be appended directly to a folder path.
const char* const kMakerFolder = "/Quillfern Software";
const char* const kProductFolder = "/Glintforge";

std::string workingFolder() { return gf::platform::userCacheDir() + kMakerFolder + kProductFolder; }

std::string dataFolder() { return gf::platform::userDataDir() + kMakerFolder + kProductFolder; }

// A resource that does not ship answers "": its users handle a missing file.
std::string resource(const char* name) {
  const std::string path = gf::platform::resourcesDir() + "/" + name;
  struct stat st {};
  // Only a regular file counts: a folder of the same name also answers "". Since stat follows
  // links, a link to a file is accepted.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  // The length test must come first, because std::equal reads as many characters from text as
  // prefix has.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values other than EOF, and a plain char above
           // 127 may be negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool isWebAddress(const std::string& url) {
  return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

std::string lastComponent(const std::string& path) {
  // "/a/b.txt" gives "b.txt", a name without a slash comes back whole, and "/a/" gives "".
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileSystem::FileSystem(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IFileSystem(router), toolkit_(toolkit) {}

// Apart from the two shipped resources, paths are returned without a look at the disk, so the file
// or folder may not exist yet.
std::string FileSystem::PathForId(int pathId) {
  switch (pathId) {
    case ePathBundleResources: return gf::platform::resourcesDir();
    case ePathWorkingFolder: return workingFolder();
    case ePathCompressFolder: return workingFolder() + "/compress_folder";
    case ePathDecompressFolder: return workingFolder() + "/decompress_folder";
    case ePathAppSupportFolder: return dataFolder();
    case ePathLogFile: return dataFolder() + "/gflog.txt";
    case ePathBundleSettingsDb: return resource("SharedSettings.qfs");
    case ePathSharedSettingsDb:
      // This database sits next to the product folder, not inside it.
      return gf::platform::userDataDir() + kMakerFolder + "/Common/SharedSettings.qfs";
    case ePathQuickStartGuide: return resource("Plovane-QSG.pdf");
  }
  return {};
}

std::string FileSystem::PathTo(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasInt(value, "path_id")) {
    LogError("Missing \"path_id\" param on PathTo");
    return {};
  }
  const std::string path = PathForId(JsonHelper::GetInt(value, "path_id"));
  // An id without a path still gets a reply with an empty "path", unlike a request that lacks
  // "path_id". Bytes that are not UTF-8 are replaced, as JSON text must be valid.
  return JsonHelper::WriteMember("path", JsonHelper::ToValidUtf8(path));
}

// The reply does not tell whether anything opened: callers go on either way;
// a failure is told to the user in an alert.
std::string FileSystem::OpenFile(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "path")) {
    LogError("Missing \"path\" param on OpenFile");
    return {};
  }
  const std::string path = JsonHelper::GetString(value, "path");
  std::string reason;
  // "app" is optional, so its absence is not logged as an error.
  if (!toolkit_.OpenFile(path, JsonHelper::GetString(value, "app"), &reason))
    ShowLaunchFailure("\u201c" + lastComponent(path) + "\u201d could not be opened.", reason);
  return JsonHelper::WriteMember("success", true);
}

// Only web addresses are handed on: a page could otherwise start any
// scheme's handler (file:, a custom one) with text of its choosing.
std::string FileSystem::OpenURL(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "url")) {
    LogError("Missing \"url\" param on OpenURL");
    return {};
  }
  const std::string url = JsonHelper::GetString(value, "url");
  std::string reason;
  // Any other address skips both the launcher and the alert, yet gets the same reply.
  if (isWebAddress(url) && !toolkit_.OpenUrl(url, &reason))
    ShowLaunchFailure("The page could not be opened.", reason);
  return JsonHelper::WriteMember("success", true);
}

// The reply stays the same: only the user hears of the failure.
void FileSystem::ShowLaunchFailure(const std::string& message, const std::string& reason) {
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.message = message;
  alert.informative = reason;
  alert.buttons = {"OK"};
  // The alert is captured by reference, so RunOnMain must finish the work before it returns.
  // Nothing depends on the answer, hence the empty callback.
  toolkit_.RunOnMain([&] { toolkit_.ShowDialog(alert, [](const gf::platform::DialogAnswer&) {}); });
}
