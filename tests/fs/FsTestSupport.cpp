/*
 * Supplies the file-system tests with set-up, inspection and fault helpers. Set-up helpers throw
 * when the system refuses, so a test does not go on with a half-built tree, and inspection helpers
 * turn a tree into sorted names, contents or modes that compare directly. The fault helpers fork
 * first, because a lowered limit would otherwise stay with the test process.
 */
#include "FsTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

namespace gf::test {

namespace fs = boost::filesystem;

void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFileBytes(path, content);
}

std::string readFile(const std::string& path) { return ReadFileBytes(path); }

void makeFolder(const std::string& path) { fs::create_directories(path); }

// The target is stored as given and need not exist; an existing entry at link makes this throw.
void makeLink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0)
    throw std::runtime_error("symlink failed: " + link);
}

void makeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Files filesBelow(const std::string& root) {
  Files files;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink),
       end;
       it != end; ++it) {
    // Skips folders and also pipes, on which a read could block for good.
    if (!fs::is_regular_file(it->path())) continue;
    const std::string full = it->path().string();
    // root must come without a trailing slash: for "/t/a" the path "/t/a/b/c" gives "b/c", whereas
    // "/t/a/" would lose the first letter.
    files[full.substr(root.size() + 1)] = readFile(full);
  }
  return files;
}

std::string differences(const Files& expected, const Files& actual) {
  std::string report;
  for (const auto& [name, content] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end())
      report += "missing: " + name + "\n";
    else if (it->second != content)
      report += "other content: " + name + "\n";
  }
  for (const auto& [name, content] : actual)
    if (!expected.count(name)) report += "extra: " + name + "\n";
  return report;
}

std::vector<std::string> namesBelow(const std::string& root) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    names.push_back(it->path().string().substr(root.size() + 1));
  // Directory order is unspecified, so the names are sorted to make comparisons with a fixed list
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

// The umask belongs to the whole process, so files created by other threads meanwhile are affected
// too.
UmaskScope::UmaskScope(unsigned mask) : before_(::umask(static_cast<mode_t>(mask))) {}

UmaskScope::~UmaskScope() { ::umask(static_cast<mode_t>(before_)); }

std::string octalMode(unsigned mode) {
  char text[16];
  // The mask drops the file type bits: 040755 becomes "0755", while a sticky 041777 keeps its bit
  // as "1777".
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

std::map<std::string, std::string> folderModes(const std::string& root) {
  std::map<std::string, std::string> modes;
  struct stat st {};
  if (::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) modes[""] = octalMode(st.st_mode);
  for (const auto& name : namesBelow(root)) {
    if (::lstat((root + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) modes[name] = octalMode(st.st_mode);
  }
  return modes;
}

RunResult runPython(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, {"PYTHONIOENCODING=utf-8"});
}

int runWithFileSizeLimit(long limit, const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child.
    // _exit then skips exit handlers and the flushing of buffers copied from the parent.
    const rlimit cap{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    ::_exit(fn());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  // An exit status carries just eight bits, so fn should return 0 to 255: 256 would arrive as 0.
  return WEXITSTATUS(status);
}

namespace {

// The descriptors open in this process.
std::vector<int> openDescriptors() {
  std::vector<int> open;
  boost::system::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
    open.push_back(std::atoi(it->path().filename().string().c_str()));
  // The listing's own descriptor is closed again by now.
  open.erase(std::remove_if(open.begin(), open.end(),
                            [](int fd) { return ::fcntl(fd, F_GETFD) == -1; }),
             open.end());
  return open;
}

}  // namespace

int runWithFreeDescriptors(int freeSlots, const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A new descriptor takes the lowest free number below the limit: find
    // the limit that leaves exactly freeSlots of them.
    const std::vector<int> open = openDescriptors();
    // With 0, 1, 2 and 5 open and freeSlots 2, the loop passes the used 0 to 2, counts 3 and 4 as
    // free and stops at limit 5. Descriptor 5 stays open above the limit.
    int limit = 0;
    for (int free = 0; free < freeSlots; ++limit)
      if (!std::count(open.begin(), open.end(), limit)) ++free;
    const rlimit cap{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    // 99 reports that the limit could not be set, so fn should not use it as a result.
    if (::setrlimit(RLIMIT_NOFILE, &cap) != 0) ::_exit(99);
    ::_exit(fn());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace gf::test
