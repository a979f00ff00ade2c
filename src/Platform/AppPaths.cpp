#include "Platform/AppPaths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gf::platform {

std::string executableDir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string resourcesDir() {
  const std::string dir = executableDir();
  if (dir.empty()) return {};
  const auto slash = dir.rfind('/');
  const std::string prefix = slash == std::string::npos ? dir : dir.substr(0, slash);
  return prefix + "/share/glintforge";
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace gf::platform
