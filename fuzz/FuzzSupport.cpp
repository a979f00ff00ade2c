#include "FuzzSupport.h"

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

// Root gets private, empty writable scratch places as well: whatever the
// code under test writes there vanishes with the process.
void isolate() {
  if (::geteuid() != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      fail("fuzz: unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    return;
  }
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) fail("fuzz: unshare(CLONE_NEWNET | CLONE_NEWNS)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    fail("fuzz: making the mounts private");
  for (const char* scratch : {"/tmp", "/var/tmp", "/dev/shm", "/run/lock"}) {
    struct stat st {};
    if (::stat(scratch, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (::mount("gf-fuzz", scratch, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
      fail("fuzz: a private scratch folder");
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
