/*
 * Decides whether paths stay inside a folder. Spelling and a few lstat calls settle the common
 * case; links, ".." segments and odd errors go to a full resolution through boost. A failed
 * resolution becomes "", which the containment test answers with no and the root test with yes, so
 * both lead callers to refuse. confinedPath puts the name check and the folder check together for
 * names that come from outside.
 */
#include "Utils/ConfinedPath.h"

#include <sys/stat.h>

#include <cerrno>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace gf {
namespace {

namespace fs = boost::filesystem;

bool isControlByte(char c) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and pass for
  // control characters.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Compares whole segments: "a/../b" and ".." match, "a..b" and "..." do not.
bool hasDotDotSegment(const std::string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// The path with every existing link resolved; "" when that fails.
std::string resolved(const std::string& path) {
  boost::system::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return {};
  // Only the existing part must resolve; the rest is appended, so a file still to be created has
  // an answer too.
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) return {};
  return canonical.lexically_normal().generic_string();
}

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// "/", "/.", "//" or "/a/.." with no disk access.
bool isLexicallyRoot(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  size_t depth = 0;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      // A ".." at the top stays there, as on disk: "/a/../.." counts 1, 0, 0 and is the root,
      // "/a/../b" ends at 1 and is not.
      if (depth > 0) --depth;
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth == 0;
}

// The answer for a path spelled as root + "/" + rest, when the disk gives
// it cheaply: nothing in rest is "..", and no component of rest is a link
// (up to the first one missing, below which nothing can be a link). Only
// rest is looked at, one lstat per component, whatever the depth of root:
// unpacking a package asks this for every entry. Nothing when a full
// resolution must decide.
std::optional<bool> insideBySpelling(const std::string& path, const std::string& root) {
  const std::string base = withoutTrailingSlashes(root);
  // The closing slash keeps "/work/ab" from matching the root "/work/a".
  const std::string prefix = base == "/" ? base : base + "/";
  // Another spelling is no proof of being outside, since a link may still lead in; the full
  // resolution decides.
  if (path != base && path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string rest = path.size() > prefix.size() ? path.substr(prefix.size()) : std::string();
  if (hasDotDotSegment(rest)) return std::nullopt;
  std::string current = base;
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string segment = rest.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    current += current == "/" ? segment : "/" + segment;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) return std::nullopt;
  }
  return true;
}

}  // namespace

bool isRootFolder(const std::string& path) {
  // Empty is not the root here, so callers test for it themselves, as IsUsableFolder does.
  if (path.empty()) return false;
  if (isLexicallyRoot(path)) return true;
  const std::string target = resolved(path);
  return target.empty() || isLexicallyRoot(target);
}

bool isSafeRelativeName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const char c : name) {
    if (isControlByte(c)) return false;
  }
  return !hasDotDotSegment(name);
}

std::string resolvedPath(const std::string& path) { return resolved(path); }

std::string resolvedChild(const std::string& resolvedParent, const std::string& parent,
                          const std::string& name) {
  const std::string path = parent.empty() || parent.back() == '/' ? parent + name : parent + "/" + name;
  // A NUL would end c_str() early, and lstat would look at a shorter name than the one returned.
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
  if (!plain || resolvedParent.empty()) return resolved(path);
  struct stat st {};
  // A name that does not exist yet cannot be a link and takes the short way; any other lstat error
  // takes the long one.
  if (::lstat(path.c_str(), &st) != 0 ? errno != ENOENT : S_ISLNK(st.st_mode)) return resolved(path);
  const std::string base = withoutTrailingSlashes(resolvedParent);
  return base == "/" ? base + name : base + "/" + name;
}

bool isResolvedInside(const std::string& resolvedPath, const std::string& resolvedRoot) {
  const std::string base = withoutTrailingSlashes(resolvedRoot);
  const std::string target = withoutTrailingSlashes(resolvedPath);
  if (base.empty() || target.empty()) return false;
  if (target == base) return true;
  // For the base "/" another slash would give "//", which no resolved path starts with.
  const std::string prefix = base == "/" ? base : base + "/";
  return target.compare(0, prefix.size(), prefix) == 0;
}

bool isInsideFolder(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  // The quick check answers yes or nothing, never no; a refusal comes from comparing the resolved
  // paths.
  if (const auto inside = insideBySpelling(path, root)) return *inside;
  return isResolvedInside(resolved(path), resolved(root));
}

std::optional<std::string> confinedPath(const std::string& folder,
                                        const std::string& name) {
  if (folder.empty() || !isSafeRelativeName(name)) return std::nullopt;
  std::string relative = name;
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  if (relative.empty()) return std::nullopt;

  const std::string joined =
      folder.back() == '/' ? folder + relative : folder + "/" + relative;
  // With folder "/w" and name "a/b/", joined is "/w/a/b" and parent "/w/a". With folder "/" and
  // name "a", parent is empty and stands for "/".
  const std::string parent = joined.substr(0, joined.rfind('/'));
  if (!isInsideFolder(parent.empty() ? "/" : parent, folder)) return std::nullopt;
  return joined;
}

}  // namespace gf
