/*
 * Works out where the shipped resources and the user's folders are. The resources are found from
 * the running executable's own path, the home from the environment, then the password database,
 * then a fixed default. The cache and data folders come from their own variables or lie under the
 * home. unusableUserFolders goes through the same sources again, keeping the origin of each folder
 * for its message.
 */
#include "Platform/AppPaths.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "JsonHelper.h"

namespace gf::platform {

std::string executableDir() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string resourcesDir() {
  const std::string dir = executableDir();
  if (dir.empty()) return {};
  // Drops the last folder: "/opt/x/bin" gives "/opt/x/share/glintforge".
  const auto slash = dir.rfind('/');
  const std::string prefix = slash == std::string::npos ? dir : dir.substr(0, slash);
  return prefix + "/share/glintforge";
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Joined with "/" + name later: trailing separators go ("/" becomes "").
std::string withoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// A relative value counts as unset, so the callers fall back to their defaults.
std::string absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? withoutTrailingSlash(value) : std::string();
}

// A folder and where it was found, for the user to change it there.
struct Found {
  std::string path;
  std::string from;
};

Found findHome() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return {withoutTrailingSlash(home), "$HOME"};
  // Holds the texts that entry points to; pw_dir is copied into the result before this goes.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return {withoutTrailingSlash(found->pw_dir), "the password database"};
  return {"/tmp", "the default"};
}

}  // namespace

std::string homeDir() { return findHome().path; }

std::string userCacheDir() {
  const std::string dir = absoluteEnv("XDG_CACHE_HOME");
  return dir.empty() ? homeDir() + "/.cache" : dir;
}

std::string userDataDir() {
  const std::string dir = absoluteEnv("XDG_DATA_HOME");
  return dir.empty() ? homeDir() + "/.local/share" : dir;
}

// The home is always looked at: the export folder's default lies in it
// even when both XDG folders are set elsewhere.
std::string unusableUserFolders() {
  std::vector<Found> folders = {findHome()};
  for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const std::string dir = absoluteEnv(variable);
    // An unset variable adds nothing: its default lies under the home, which is already in the
    // list.
    if (!dir.empty()) folders.push_back({dir, std::string("$") + variable});
  }
  std::string problems;
  for (const Found& folder : folders) {
    if (JsonHelper::IsValidUtf8(folder.path)) continue;
    // The break goes before each line but the first, so the text never ends in one.
    if (!problems.empty()) problems += "\n";
    problems += "The folder \"" + JsonHelper::ToValidUtf8(folder.path) + "\" (from " + folder.from +
                ") is not a UTF-8 path; Glintforge cannot use it.";
  }
  return problems;
}

}  // namespace gf::platform
