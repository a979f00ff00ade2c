/*
 * Starts a program with fork and execve, its stdout and stderr going to two temporary files, and
 * notes how it ended. The waiting goes through reap, which running, waitFor and the destructor
 * share, so the status is collected once and ended_ then holds back later signals. The files can
 * be read while the child still runs and last until the destructor. runProgram joins these steps
 * into one call.
 */
#include "ChildProcess.h"
#include "AbortReport.h"
#include "TestTime.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gf::test {
namespace {

std::string makeTempFile() {
  std::string pattern = "/tmp/gf-child-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Changes apply in order, and each first drops the entries of its name, so the later of two wins.
// "TZ=UTC" replaces TZ; "XDG_CACHE_HOME" has no '=', so it only drops.
std::vector<std::string> buildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) result.emplace_back(*e);
  for (const auto& change : changes) {
    const auto eq = change.find('=');
    const std::string name = change.substr(0, eq);
    for (auto it = result.begin(); it != result.end();) {
      // Comparing the '=' too spares longer names: "TZ" does not match "TZDIR=/x".
      if (it->compare(0, name.size() + 1, name + "=") == 0)
        it = result.erase(it);
      else
        ++it;
    }
    if (eq != std::string::npos) result.push_back(change);
  }
  return result;
}

// The pointers lead into the strings, which must stay alive and unchanged until execve; the null
// ends the array for it.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> ptrs;
  for (auto& s : strings) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env)
    : outPath_(makeTempFile()), errPath_(makeTempFile()) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess: empty argv");
  program_ = argv.front();
  std::vector<std::string> args = argv;
  std::vector<std::string> envStrings = buildEnvironment(env);
  // Built before the fork: in the child of a threaded process, allocating memory could hang on a
  // lock another thread held.
  auto argp = pointers(args);
  auto envp = pointers(envStrings);
  const int outFd = ::open(outPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const int errFd = ::open(errPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  pid_ = ::fork();
  // execve returns only on failure, so a program that cannot be started shows as exit code 127.
  // _exit skips the exit handlers and stdio buffers inherited from the test.
  if (pid_ == 0) {
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    const int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, STDIN_FILENO);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(outFd);
  ::close(errFd);
  if (pid_ < 0) throw std::runtime_error("fork failed");
  KeepErrorsOnAbort(program_, errPath_);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    // Blocks until the child is gone, so that err() below reads all it wrote.
    reap(true);
  }
  // A gui test fails on what GTK or GLib warned about in any program it
  // ran, so the programs' errors join the test's own.
  if (std::getenv("GF_CHILD_STDERR_TO_TEST") != nullptr) {
    const std::string errors = err();
    if (!errors.empty())
      std::fprintf(stderr, "--- stderr of %s ---\n%s\n--- end ---\n", program_.c_str(), errors.c_str());
  }
  ForgetErrorsOnAbort(errPath_);
  ::unlink(outPath_.c_str());
  ::unlink(errPath_.c_str());
}

bool ChildProcess::reap(bool block) {
  if (ended_) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  ended_ = true;
  // Exit code 3 gives exitCode_ 3 and termSignal_ 0; death by SIGKILL leaves exitCode_ at -1 and
  // sets termSignal_ to 9.
  if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) termSignal_ = WTERMSIG(status);
  return true;
}

bool ChildProcess::running() { return !reap(false); }

void ChildProcess::sendSignal(int sig) const {
  // With a pid of -1, kill would signal every process it may reach; after reaping, the number may
  // belong to another process.
  if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

bool ChildProcess::waitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
  // Looks before checking the time, so even a zero limit notices a child that has ended. On a
  // timeout the child keeps running.
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ChildProcess::out() const { return contentsOf(outPath_); }
std::string ChildProcess::err() const { return contentsOf(errPath_); }

RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& env,
                     std::chrono::milliseconds limit) {
  ChildProcess child(argv, env);
  RunResult result;
  // Must come first, as it fills in the codes. On a timeout they stay -1 and 0, the output is what
  // was written so far, and the child is killed on return.
  result.finished = child.waitFor(limit);
  result.exitCode = child.exitCode();
  result.termSignal = child.termSignal();
  result.out = child.out();
  result.err = child.err();
  return result;
}

bool hasSanitizerReport(const std::string& text) {
  return text.find("ERROR: AddressSanitizer") != std::string::npos ||
         text.find("ERROR: LeakSanitizer") != std::string::npos ||
         text.find("runtime error:") != std::string::npos;
}

}  // namespace gf::test
