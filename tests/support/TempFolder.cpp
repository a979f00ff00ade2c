/*
 * Makes a uniquely named folder and removes it when its object is destroyed, with helpers that
 * read, write and copy whole files. base_ is the folder made by mkdtemp and the one removed, while
 * path_, the same folder or one inside it, is where relative names are resolved.
 */
#include "TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace gf::test {

namespace {

std::string MakeUniqueFolder(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  return buffer.data();
}

// A test may leave folders it made read-only; they must not survive it.
void MakeFoldersWritable(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The root comes first, since the iterator cannot open a folder it may not read.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator yields a folder before it descends, so the rights are back by the time increment
  // opens it.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    // is_directory follows links; without the second test a link's target outside the root would
    // have its rights changed.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

}  // namespace

TempFolder::TempFolder(const std::string& stem, const std::string& inner)
    : base_(MakeUniqueFolder(stem)), path_(base_) {
  if (inner.empty()) return;
  // One plain name: the folder handed out, and all that is removed, stay
  // below the unique folder.
  if (inner.find('/') != std::string::npos || inner == "." || inner == "..")
    throw std::runtime_error("not a plain folder name: " + inner);
  path_ = base_ + "/" + inner;
  std::error_code ec;
  std::filesystem::create_directories(path_, ec);
  if (ec) throw std::runtime_error("cannot make " + path_);
}

TempFolder::~TempFolder() {
  // Must run before remove_all, which cannot delete entries from a folder that lacks write
  // permission.
  MakeFoldersWritable(base_);
  std::error_code ignored;
  std::filesystem::remove_all(base_, ignored);
}

std::string TempFolder::write(const std::string& relative, const std::string& bytes) const {
  const std::string target = file(relative);
  WriteFileBytes(target, bytes);
  return target;
}

void TempFolder::makeFolder(const std::string& relative) const {
  if (::mkdir(file(relative).c_str(), 0755) != 0) throw std::runtime_error("cannot make " + file(relative));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out errors, such as a full disk, that the stream's destructor would
  // swallow. A file that failed to open is caught here too.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace gf::test
