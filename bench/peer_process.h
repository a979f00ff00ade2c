#pragma once

// Shared by the benchmarks that time the program against command-line
// peers: runs a program by argument vector (no shell) and waits for it.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "take_turns.h"

namespace gf::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// True when the program ran and exited with 0.
inline bool runPeer(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh HOME with its XDG cache, data and config folders, set for this
// process and removed with everything in it at the end. The folder must be
// new: one that was there already is never taken (nor removed).
class ScratchHome {
 public:
  explicit ScratchHome(const std::string& name)
      : root_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(name + "-%%%%-%%%%")) {
    if (!boost::filesystem::create_directory(root_))
      throw std::runtime_error("scratch home " + root_.string() + " was there already");
    ::setenv("HOME", root_.string().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").string().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").string().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").string().c_str(), 1);
  }
  ~ScratchHome() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(root_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const boost::filesystem::path& Root() const { return root_; }

 private:
  boost::filesystem::path root_;
};

}  // namespace gf::bench
