#include "Utils/StagingFolder.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <utility>
#include <vector>

#include "Utils/ConfinedPath.h"
#include "Utils/SafeFileIO.h"

namespace gf {
namespace {

namespace fs = boost::filesystem;

bool isUsableParent(const std::string& parent) {
  return !parent.empty() && parent.front() == '/' && parent.find('\0') == std::string::npos &&
         !isRootFolder(parent);
}

// A folder itself, not a link to one.
bool isOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPresent(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The names are taken before anything moves out of the folder.
bool namesIn(const std::string& folder, std::vector<std::string>& names) {
  boost::system::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return !ec;
}

// Whatever stands at target gives way to source. Only two folders merge:
// a link to a folder is replaced, never written through.
bool moveOver(const std::string& source, const std::string& target) {
  if (isOwnFolder(source) && isOwnFolder(target)) {
    std::vector<std::string> names;
    if (!namesIn(source, names)) return false;
    for (const auto& name : names)
      if (!moveOver(source + "/" + name, target + "/" + name)) return false;
    return true;
  }
  // rename replaces a file or a link, but neither puts a folder in the
  // place of something else nor a file in the place of a folder.
  if (isOwnFolder(source) ? isPresent(target) : isOwnFolder(target)) {
    boost::system::error_code ec;
    fs::remove_all(target, ec);  // a link goes, its target stays
  }
  return std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace

std::optional<StagingFolder> StagingFolder::Create(const std::string& parent,
                                                   const std::string& prefix) {
  if (!isUsableParent(parent) || !isSafeRelativeName(prefix) ||
      prefix.find('/') != std::string::npos)
    return std::nullopt;
  boost::system::error_code ec;
  fs::create_directories(parent, ec);
  if (!fs::is_directory(parent, ec)) return std::nullopt;
  // Not mkdtemp: its folder is the owner's alone, a mode the folder would
  // take into the working copy when it is moved there.
  const auto made = makeUniqueFolder(parent + "/" + prefix);
  if (!made) return std::nullopt;
  return StagingFolder(*made);
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  boost::system::error_code ignored;
  fs::remove_all(path_, ignored);  // a link inside goes, its target stays
}

bool StagingFolder::MoveTo(const std::string& target) {
  if (path_.empty() || target.empty()) return false;
  if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
  path_.clear();
  return true;
}

bool StagingFolder::MergeInto(const std::string& target) {
  if (path_.empty() || target.empty()) return false;
  if (isOwnFolder(target)) return moveOver(path_, target);
  boost::system::error_code ec;
  fs::remove_all(target, ec);  // a file or a link in the way; a link's target stays
  return MoveTo(target);
}

}  // namespace gf
