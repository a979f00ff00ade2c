#include "Utils/StagingFolder.h"

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Utils/ConfinedPath.h"

namespace gf {
namespace {

namespace fs = boost::filesystem;

bool isUsableParent(const std::string& parent) {
  return !parent.empty() && parent.front() == '/' && parent.find('\0') == std::string::npos &&
         !isRootFolder(parent);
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
  std::string templ = parent + "/" + prefix + "XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
  return StagingFolder(std::string(name.data()));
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

}  // namespace gf
