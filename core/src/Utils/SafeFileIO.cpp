/*
 * Reads regular files and replaces files by writing a hidden temporary one in the target's folder
 * and renaming it over the target. Reading starts at openRegularFile, which hands out a descriptor
 * after fstat has confirmed the type. An AtomicFile goes through open, write and commit in that
 * order, and its destructor unlinks a temporary file that was not committed. copyRegularFile joins
 * both halves, trying the kernel's copy first and a buffer second. I/O errors come back as false,
 * an empty UniqueFd or an empty optional.
 */
#include "Utils/SafeFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>

#include <boost/filesystem/operations.hpp>

namespace gf {
namespace {

// 64 KiB, small enough to sit on the stack as a read buffer.
constexpr size_t kChunk = 1 << 16;
// At most 1 GiB is asked for per call; copyInKernel loops, so a larger file takes several calls.
constexpr size_t kKernelChunk = 1 << 30;
// Counted in bytes: the dot, a stem of 200, ".tmp-" (5) and a suffix of at most 26 make 232, below
// the usual limit of 255.
constexpr size_t kMaxTempStem = 200;  // keeps the temporary name under NAME_MAX
// A try is used up when the name exists already; other errors end the search at once.
constexpr int kTempAttempts = 100;

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id separates running processes, the counter separates threads and calls, and the
// random part separates this run from leftovers of an earlier one with the same id. Three 8-digit
// hex numbers and two dashes fit the 32 bytes.
std::string uniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  char text[32];
  std::snprintf(text, sizeof text, "%x-%x-%x", static_cast<unsigned>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned>(random()));
  return text;
}

// Inode numbers are unique within one device, so both are compared. Hard links to one file count
// as the same.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class KernelCopy { Done, Failed, Unsupported };

// The whole of in (from its start) onto out without the bytes passing
// through this process. Unsupported, with nothing written, where the kernel
// or the file systems cannot: the caller then copies through a buffer.
KernelCopy copyInKernel(int in, int out) {
  bool wrote = false;
  for (;;) {
    // Null offsets make the kernel use and advance the positions of both descriptors, so the next
    // round goes on where this one stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelChunk, 0);
    // Nothing at all: an empty file, or one the kernel will not copy this
    // way (some pseudo files say they are empty): the buffer tells.
    if (n == 0) return wrote ? KernelCopy::Done : KernelCopy::Unsupported;
    if (n > 0) {
      wrote = true;
      continue;
    }
    if (errno == EINTR) continue;
    const bool unsupported = errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                             errno == EOPNOTSUPP || errno == EBADF;
    // Once bytes have been copied both positions have moved, so the caller could no longer start
    // over with a buffer: the error is final.
    return unsupported && !wrote ? KernelCopy::Unsupported : KernelCopy::Failed;
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Passing the descriptor already held would close it and then keep its number.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

// On Linux the descriptor is gone even when close reports EINTR, so that counts as closed and is
// not retried: the number may already belong to another thread. Holding nothing counts as success.
bool UniqueFd::close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 || errno == EINTR;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder gives name alone, so a relative name does not turn into one below the root.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

UniqueFd openRegularFile(const std::string& path) {
  if (path.empty()) return {};
  // O_NONBLOCK keeps a FIFO that slipped in from blocking the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  struct stat st {};
  // The type is asked of the open descriptor, so the answer holds for the very file that will be
  // read, even if the path is renamed meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Appends to out without clearing it; after an error the bytes read so far stay there.
bool readAll(int fd, std::string& out) {
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<std::string> readRegularFile(const std::string& path) {
  const UniqueFd fd = openRegularFile(path);
  if (!fd) return std::nullopt;
  std::string content;
  if (!readAll(fd.get(), content)) return std::nullopt;
  return content;
}

// Read in chunks: the limit may be far above what the file holds, and a
// buffer of the limit's size would be cleared for nothing.
std::optional<std::string> readRegularFileHead(const std::string& path, size_t limit) {
  const UniqueFd fd = openRegularFile(path);
  if (!fd) return std::nullopt;
  std::string head;
  char chunk[1 << 14];
  while (head.size() < limit) {
    // With a limit of 20000 the reads ask for at most 16384 and then 3616 bytes, so head cannot
    // grow past the limit.
    const ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, limit - head.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    head.append(chunk, static_cast<size_t>(n));
  }
  return head;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A constructor cannot return a failure: callers check isOpen() before they write.
AtomicFile::AtomicFile(const std::string& target, AtLink atLink, Sync sync)
    : target_(target), sync_(sync) {
  if (target.empty() || target.back() == '/') return;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      atLink == AtLink::Follow) {
    boost::system::error_code ec;
    // Renaming onto a link would replace the link, so the path it leads to becomes the target and
    // the temporary file goes beside that.
    const auto resolved = boost::filesystem::weakly_canonical(target, ec);
    if (ec) return;
    target_ = resolved.string();
  }
  std::optional<mode_t> mode;  // a new file gets 0666 less the umask
  const int found = atLink == AtLink::Follow ? ::stat(target_.c_str(), &st)
                                             : ::lstat(target_.c_str(), &st);
  if (found == 0) {
    if (S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;  // an existing file keeps its permissions
    } else if (!S_ISLNK(st.st_mode)) {
      return;  // a folder, FIFO or device is never replaced
    }
  }
  open(mode);
}

AtomicFile::~AtomicFile() {
  if (committed_ || temp_.empty()) return;
  fd_.reset();
  ::unlink(temp_.c_str());
}

// make must leave errno as its failing call set it, since it decides between another name and
// giving up.
std::optional<std::string> makeUniquelyNamed(const std::string& prefix,
                                             const std::function<bool(const std::string&)>& make) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const std::string candidate = prefix + uniqueSuffix();
    if (make(candidate)) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> makeUniqueFolder(const std::string& prefix) {
  return makeUniquelyNamed(prefix, [](const std::string& candidate) {
    return ::mkdir(candidate.c_str(), 0777) == 0;
  });
}

bool AtomicFile::open(std::optional<mode_t> mode) {
  std::string stem = baseOf(target_).substr(0, kMaxTempStem);
  // The same folder means the same file system, without which rename could not replace the target
  // in one step.
  const std::string prefix = folderOf(target_) + "/." + stem + ".tmp-";
  int fd = -1;
  const auto made = makeUniquelyNamed(prefix, [&fd](const std::string& candidate) {
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  if (!made) return false;
  fd_.reset(fd);
  temp_ = *made;
  // The mode given to open is cut by the umask; fchmod sets the old permissions in full.
  if (mode) ::fchmod(fd, *mode);
  return true;
}

bool AtomicFile::write(const char* data, size_t size) {
  if (!isOpen() || failed_) return false;
  if (!writeAll(fd_.get(), data, size)) failed_ = true;
  return !failed_;
}

// The order matters: fsync puts the content on disk before the name points to it, and close can
// still report a late write error while the target is untouched. On false the temporary file is
// left to the destructor.
bool AtomicFile::commit() {
  if (!isOpen() || failed_ || committed_) return false;
  if (sync_ == Sync::Yes && ::fsync(fd_.get()) != 0) return false;
  if (!fd_.close()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

bool copyRegularFile(const std::string& source, const std::string& target,
                     AtomicFile::Sync sync) {
  const UniqueFd in = openRegularFile(source);
  if (!in) return false;
  struct stat from {}, to {};
  if (::fstat(in.get(), &from) == 0 && ::stat(target.c_str(), &to) == 0 &&
      sameFile(from, to)) {
    return true;  // copying a file onto itself must not empty it
  }
  AtomicFile out(target, AtomicFile::AtLink::Follow, sync);
  if (!out.isOpen()) return false;
  switch (copyInKernel(in.get(), out.fd())) {
    case KernelCopy::Done:
      return out.commit();
    case KernelCopy::Failed:
      out.markFailed();
      return false;
    // Nothing was written and neither position has moved, so the buffered copy starts at the first
    // byte.
    case KernelCopy::Unsupported:
      break;
  }
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!out.write(buffer, static_cast<size_t>(n))) return false;
  }
  return out.commit();
}

}  // namespace gf
