#pragma once

#include <string>

namespace gf::test {

// A private folder below the system's temporary folder ($TMPDIR, else
// /tmp), removed with everything below it at the end of the scope, read-only
// sub-folders included. Nothing outside it is ever touched. With an inner
// name the path handed out is that sub-folder (its parent is removed too),
// for suites that want a blank or a non-ASCII letter in every path.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "gf-test", const std::string& inner = "");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }
  std::string below(const std::string& relative) const { return file(relative); }
  std::string operator/(const std::string& relative) const { return file(relative); }

  // Writes bytes to a file below the folder (its parent must exist) and
  // returns the file's path; a failed write throws.
  std::string write(const std::string& relative, const std::string& bytes) const;
  // Makes one sub-folder; one that is there already, or a failure, throws.
  void makeFolder(const std::string& relative) const;

 private:
  std::string base_;
  std::string path_;
};

// The whole content of a file; "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Replaces a file's content (its folder must exist); a failed write throws.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Copies a file over any earlier one; a failure throws. Works across file
// systems, which Boost 1.74's copy_file does not on newer kernels (EXDEV
// from copy_file_range), as when the checkout and /tmp are apart.
void CopyFile(const std::string& from, const std::string& to);

}  // namespace gf::test
