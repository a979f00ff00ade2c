/*
 * Implements the settings file operations with POSIX calls. Copying goes through a temporary file
 * that is written, synced and closed before it takes its final name, so a partial copy does not
 * appear there. The path helpers work on text alone, except that tilde expansion looks up home
 * folders.
 */
#include "FSLinux.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../Utf8Text.h"

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Clears fd_ before closing, so the destructor cannot close the number again after it has been
  // reused. The result matters because a write error may surface only here.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// write may accept fewer bytes than asked, so the loop advances by what was taken: 100 bytes with
// 60 accepted leaves 40 for the next round. An interrupted call is repeated.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContents(int in, int out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) return false;
  }
}

// Publishes the finished file under its name unless something is there.
bool PublishNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the flag or the call is unsupported; others, such as an existing
  // target, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Syncing the file does not cover its name, so the folder entry is flushed too. This is best
// effort: a failure is not reported.
void SyncFolder(const std::string& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

std::string HomeOf(const std::string& user) {
  // A relative $HOME would resolve against whatever the working folder is.
  if (user.empty()) {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
  }
  // pw_dir points into this buffer, so the path is returned as a string copy before the buffer
  // goes away.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  const int rc = user.empty() ? getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found)
                              : getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || !found || !found->pw_dir) return "";
  return found->pw_dir;
}

}  // namespace

bool FSLinux::FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Returns -1 when the file cannot be examined and caps sizes above INT_MAX, so a large file does
// not turn negative.
int FSLinux::FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
}

bool FSLinux::CopyFile(const std::string& source, const std::string& destination) {
  if (FileExists(destination)) return false;
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  // The copy is private (0600) whatever the source's mode, and only appears
  // under its name once it is complete and on disk.
  std::string temp = destination + ".XXXXXX";
  // mkostemp replaces the six X characters in place, so temp then holds the real name. It lies
  // beside the destination because rename and link do not work across file systems.
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return false;
  bool ok = ::fchmod(out.get(), 0600) == 0 && CopyContents(in.get(), out.get()) &&
            ::fsync(out.get()) == 0;
  // close comes first so that it runs even after an earlier failure.
  ok = out.close() && ok;
  ok = ok && PublishNoReplace(temp, destination);
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(DeleteLastPathComponent(destination));
  return true;
}

bool FSLinux::ExpandTilde(std::string& path) {
  if (path.empty() || path[0] != '~') return true;
  const size_t slash = path.find('/');
  // "~bob/x" has its slash at 4, so three characters from 1 give "bob"; "~" and "~/x" give an
  // empty name, meaning the current user.
  const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string home = HomeOf(user);
  if (home.empty()) return true;
  path = home + (slash == std::string::npos ? "" : path.substr(slash));
  return true;
}

// "/a/b/" gives "/a", "/a" gives "/", and "a" gives an empty string.
std::string FSLinux::DeleteLastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  p.resize(slash);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Creates missing parents first by recursion, which ends at an existing folder, an empty parent or
// the root.
bool FSLinux::CreateDirectory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = DeleteLastPathComponent(path);
  if (!parent.empty() && parent != path && !CreateDirectory(parent)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Another process may have created the folder since the first check, which is a success if it is
  // a directory.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FSLinux::GetFileContents(const std::string& path, std::string& contents) {
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  // Assigned only after a complete read, so a failure leaves the caller's string unchanged.
  contents = Utf8Text::FromBytes(std::move(bytes));
  return true;
}

bool FSLinux::RemoveEmptyFile(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is refused below; a file already absent
  // counts as removed.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_size != 0) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}
