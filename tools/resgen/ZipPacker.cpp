/*
 * Turns a folder tree into a zip archive through minizip, reporting problems as text, with an
 * empty string for success. packFolder checks the folder, then packInto creates the archive, lists
 * the files and loads them whole, one at a time, for addEntry. The first problem ends the run.
 */
#include "ZipPacker.h"

#include <boost/filesystem.hpp>
#include <minizip/zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace fs = boost::filesystem;

namespace gf::resgen {

namespace {

struct ZipCloser {
  // Runs only on early returns and exceptions, where the close result no longer matters.
  void operator()(void* handle) const { zipClose(handle, nullptr); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// Relative names of the regular files below root, "/"-separated and sorted.
std::vector<std::string> filesBelow(const fs::path& root) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    if (fs::is_regular_file(it->status())) {
      // With root "res", the file "res/a/b.txt" is listed as "a/b.txt".
      names.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool readWhole(const fs::path& file, std::string& bytes) {
  std::ifstream in(file.string(), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string addEntry(zipFile zip, const std::string& name, const std::string& bytes) {
  zip_fileinfo info{};
  info.tmz_date.tm_year = 2024;
  // Months count from 0, so this is 1 January 2024.
  info.tmz_date.tm_mon = 0;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK) {
    return "cannot add " + name;
  }
  // An empty file skips the write but still gets its entry, with zero length.
  const bool written = bytes.empty() ||
      zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
  const bool closed = zipCloseFileInZip(zip) == ZIP_OK;
  return written && closed ? "" : "cannot write " + name;
}

std::string packInto(const fs::path& root, const std::string& archive) {
  ZipHandle zip(zipOpen64(archive.c_str(), APPEND_STATUS_CREATE));
  if (!zip) return "cannot create " + archive;
  for (const auto& name : filesBelow(root)) {
    std::string bytes;
    if (!readWhole(root / name, bytes)) return "cannot read " + (root / name).string();
    const std::string problem = addEntry(zip.get(), name, bytes);
    if (!problem.empty()) return problem;
  }
  // Closing writes the central directory, so its result counts. release() gives up ownership
  // first, or ZipCloser would close the handle again.
  if (zipClose(zip.release(), nullptr) != ZIP_OK) return "cannot finish " + archive;
  return "";
}

}  // namespace

std::string packFolder(const std::string& folder, const std::string& archive) {
  boost::system::error_code error;
  if (!fs::is_directory(folder, error)) return "no folder " + folder;
  std::string problem;
  try {
    problem = packInto(fs::path(folder), archive);
  } catch (const fs::filesystem_error& e) {
    problem = e.what();
  }
  // packInto has closed the handle by now, even after a throw. The error_code overload doesn't
  // throw, so the first problem is what gets returned.
  if (!problem.empty()) fs::remove(archive, error);
  return problem;
}

}  // namespace gf::resgen
