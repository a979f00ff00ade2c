#include "FuzzSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <boost/filesystem.hpp>
#include <wx/init.h>

namespace gf::fuzz {
namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::_Exit(2);
}

std::string g_folder;

void removeFolder() {
  // Only the folder this process made.
  if (g_folder.empty()) return;
  boost::system::error_code ec;
  boost::filesystem::remove_all(g_folder, ec);
}

std::vector<std::string> g_kept;

bool isInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

std::string realPath(const std::string& name) {
  char resolved[PATH_MAX];
  return ::realpath(name.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The process's arguments as it was started.
std::vector<std::string> commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::istringstream split(all);
  for (std::string arg; std::getline(split, arg, '\0');) args.push_back(arg);
  return args;
}

// What the run itself reads and writes of the machine, as real paths: the
// absolute names on the command line (corpus and findings folders,
// dictionary; a name that is not there yet stands for its folder), the
// program (its reports are symbolised from it) and the sanitizers'
// suppression files.
std::vector<std::string> pathsOfTheRun() {
  std::vector<std::string> names;
  const std::vector<std::string> args = commandLine();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t equals = arg.find('=');
    names.push_back(arg[0] == '-' && equals != std::string::npos ? arg.substr(equals + 1) : arg);
  }
  names.push_back(realPath("/proc/self/exe"));
  for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* options = std::getenv(variable);
    std::istringstream split(options != nullptr ? options : "");
    for (std::string option; std::getline(split, option, ':');)
      if (option.rfind("suppressions=", 0) == 0) names.push_back(option.substr(13));
  }
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    if (name.empty() || name[0] != '/') continue;  // the sandbox changes the working directory
    std::string path = realPath(name);
    if (path.empty()) path = realPath(name.substr(0, name.find_last_of('/') + 1));
    if (!path.empty()) paths.push_back(path);
  }
  return paths;
}

// A path of the machine shown again at its own name below a private
// scratch folder, opened before the folder is covered.
struct KeptPath {
  std::string path;
  int fd = -1;
  bool folder = false;
};

// The paths of the run below `scratch`, leaving out those inside another;
// never the scratch folder itself.
std::vector<KeptPath> openKept(const std::string& scratch, const std::vector<std::string>& paths) {
  std::vector<std::string> below;
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(below),
               [&](const std::string& path) { return path != scratch && isInside(path, scratch); });
  std::vector<KeptPath> kept;
  for (const std::string& path : below) {
    const bool covered = std::any_of(below.begin(), below.end(), [&](const std::string& other) {
      return other != path && isInside(path, other);
    });
    const bool twice = std::any_of(kept.begin(), kept.end(),
                                   [&](const KeptPath& k) { return k.path == path; });
    if (covered || twice) continue;
    KeptPath k{path, ::open(path.c_str(), O_PATH | O_CLOEXEC), false};
    struct stat st {};
    if (k.fd < 0 || ::fstat(k.fd, &st) != 0) fail("fuzz: opening a folder of the run");
    k.folder = S_ISDIR(st.st_mode);
    kept.push_back(k);
  }
  return kept;
}

// Makes the place of `k` in the fresh scratch folder and binds the
// machine's path there.
void bindKept(const std::string& scratch, const KeptPath& k) {
  for (std::size_t slash = k.path.find('/', scratch.size() + 1); slash != std::string::npos;
       slash = k.path.find('/', slash + 1)) {
    if (::mkdir(k.path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST)
      fail("fuzz: a folder on the way to a folder of the run");
  }
  if (k.folder) {
    if (::mkdir(k.path.c_str(), 0755) != 0 && errno != EEXIST) fail("fuzz: a mount point");
  } else {
    const int fd = ::open(k.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fail("fuzz: a mount point");
    ::close(fd);
  }
  const std::string source = "/proc/self/fd/" + std::to_string(k.fd);
  if (::mount(source.c_str(), k.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
    fail("fuzz: showing a folder of the run in the private scratch folder");
  ::close(k.fd);
  g_kept.push_back(k.path);
}

// Root gets private, empty writable scratch places as well: whatever the
// code under test writes there vanishes with the process. What the run
// itself needs there (a checkout under /tmp: its corpus, findings,
// dictionary, program) is bound back in at its own name.
void isolate() {
  if (::geteuid() != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      fail("fuzz: unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    return;
  }
  const std::vector<std::string> paths = pathsOfTheRun();
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) fail("fuzz: unshare(CLONE_NEWNET | CLONE_NEWNS)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    fail("fuzz: making the mounts private");
  for (const char* name : {"/tmp", "/var/tmp", "/dev/shm", "/run/lock"}) {
    struct stat st {};
    if (::stat(name, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const std::string scratch = realPath(name);
    const std::vector<KeptPath> kept = openKept(scratch, paths);
    if (::mount("gf-fuzz", scratch.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
      fail("fuzz: a private scratch folder");
    for (const KeptPath& k : kept) bindKept(scratch, k);
  }
}

void dropRoot(const std::string& folder) {
  if (::geteuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) fail("fuzz: no user nobody");
  if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) fail("fuzz: chown");
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
      ::setuid(nobody->pw_uid) != 0)
    fail("fuzz: dropping root");
  if (::setuid(0) == 0) fail("fuzz: root could be regained");
  // A changed identity makes the process undumpable, and the leak checker
  // must still be able to stop its own threads.
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

}  // namespace

void InitProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) fail("fuzz: setlocale C.UTF-8");
  static wxInitializer wx;
  if (!wx.IsOk()) fail("fuzz: wxInitializer");
}

const std::string& EnterSandbox(const char* name) {
  if (!g_folder.empty()) return g_folder;
  isolate();
  std::string pattern = std::string("/tmp/gf-fuzz-") + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("fuzz: mkdtemp");
  g_folder = pattern;
  std::atexit(removeFolder);
  dropRoot(g_folder);
  if (::chdir(g_folder.c_str()) != 0) fail("fuzz: chdir");
  const std::pair<const char*, const char*> homes[] = {
      {"HOME", ""}, {"XDG_CACHE_HOME", "/cache"}, {"XDG_DATA_HOME", "/data"},
      {"XDG_CONFIG_HOME", "/config"}, {"TMPDIR", "/tmp"}};
  for (const auto& [variable, sub] : homes) {
    const std::string path = g_folder + sub;
    boost::system::error_code ec;
    boost::filesystem::create_directories(path, ec);
    ::setenv(variable, path.c_str(), 1);
  }
  return g_folder;
}

const std::vector<std::string>& KeptPaths() { return g_kept; }

std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  return parts;
}

}  // namespace gf::fuzz

// Targets with nothing else to set up take this one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  return 0;
}
