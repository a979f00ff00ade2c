#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

// File access that never blocks on a FIFO or device and never leaves a
// half-written user file behind.
namespace gf {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);
  // Closes now and tells whether the close worked (a late write error
  // can surface here).
  bool close();

 private:
  int fd_ = -1;
};

// True when path is a regular file or a link leading to one.
bool isRegularFile(const std::string& path);

// True when path is a folder or a link leading to one.
bool isFolder(const std::string& path);

// folder + "/" + name, without doubling a slash that ends folder.
std::string joinPath(const std::string& folder, const std::string& name);

// Opens path for reading when it is (or leads to) a regular file; a FIFO,
// device or folder is refused without being opened for blocking reads.
UniqueFd openRegularFile(const std::string& path);

// Reads a whole open file; false on a read error.
bool readAll(int fd, std::string& out);

// The whole content of a regular file, or nothing.
std::optional<std::string> readRegularFile(const std::string& path);

// At most limit bytes from the start of a regular file, or nothing.
std::optional<std::string> readRegularFileHead(const std::string& path, size_t limit);

// Writes every byte, retrying short writes; false on an error.
bool writeAll(int fd, const char* data, size_t size);

// A file written under a temporary name beside its target and renamed onto
// it by commit(); dropped without commit (or after a failure) the temporary
// file is removed and the target is as it was.
class AtomicFile {
 public:
  enum class AtLink { Follow, Replace };
  enum class Sync { Yes, No };

  // Follow: a link at target is resolved and its file replaced.
  // Replace: a link at target is itself replaced (for names from outside).
  // An existing target that is not a regular file is refused.
  explicit AtomicFile(const std::string& target, AtLink atLink = AtLink::Follow,
                      Sync sync = Sync::Yes);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool isOpen() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  const std::string& tempPath() const { return temp_; }
  const std::string& targetPath() const { return target_; }

  // A failed write is remembered: commit() then refuses.
  bool write(const char* data, size_t size);
  void markFailed() { failed_ = true; }
  bool commit();

 private:
  bool open(std::optional<mode_t> mode);

  std::string target_;
  std::string temp_;
  UniqueFd fd_;
  Sync sync_;
  bool failed_ = false;
  bool committed_ = false;
};

// Makes something new named prefix + a suffix no other run uses: make
// makes it under the name it is given, or fails with errno set (EEXIST
// tries another name). The name made, or nothing.
std::optional<std::string> makeUniquelyNamed(const std::string& prefix,
                                             const std::function<bool(const std::string&)>& make);

// A new folder prefix + a unique suffix, with the mode any new folder gets
// under the umask. The name made, or nothing.
std::optional<std::string> makeUniqueFolder(const std::string& prefix);

// Copies a regular file (links followed) onto target through AtomicFile.
// A source that is target itself leaves it untouched and counts as done.
bool copyRegularFile(const std::string& source, const std::string& target,
                     AtomicFile::Sync sync = AtomicFile::Sync::Yes);

}  // namespace gf
