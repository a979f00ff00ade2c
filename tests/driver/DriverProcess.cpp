/*
 * Runs a program as a child process and talks to it line by line over two pipes, while its
 * standard error goes to a temporary file. Output is collected in one buffer that ReadLine cuts
 * lines from and Finish goes on filling, so nothing read early is lost. Finish closes the input,
 * which the child sees as end of file, and collects the exit status. The destructor kills and
 * reaps a child that has not been collected by then.
 */
#include "DriverProcess.h"
#include "AbortReport.h"
#include "TestTime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gf::test {
namespace {

// Starts from this process's own environment and applies the changes in order, so a later change
// of the same name wins.
std::vector<std::string> environment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) result.emplace_back(*e);
  for (const auto& change : changes) {
    const auto eq = change.find('=');
    // The "=" belongs to the prefix, so changing HOME leaves a variable such as HOMEPAGE alone.
    // Without "=" in the change, find gives npos and substr takes the whole text as the name.
    const std::string prefix = change.substr(0, eq) + "=";
    for (auto it = result.begin(); it != result.end();)
      it = it->compare(0, prefix.size(), prefix) == 0 ? result.erase(it) : it + 1;
    if (eq != std::string::npos) result.push_back(change);
  }
  return result;
}

// The result points into the given strings, which must stay alive and unchanged while it is used.
// execve needs the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the forked child: async-signal-safe calls only.
bool limitFileSize(long limit) {
  ::signal(SIGXFSZ, SIG_DFL);
  rlimit cap{};
  // Read first so that the hard limit is passed back as it was; only the soft limit changes.
  if (::getrlimit(RLIMIT_FSIZE, &cap) != 0) return false;
  cap.rlim_cur = static_cast<rlim_t>(limit);
  return ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
}

// A driver that died has closed its input: writing to it fails with EPIPE
// and the test reports what it expected, instead of SIGPIPE ending the
// whole test program. Blocked on this thread only; a signal the write
// raised is taken off before it is unblocked.
class WithoutBrokenPipeSignal {
 public:
  WithoutBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending is not ours, and the destructor must leave it in place.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~WithoutBrokenPipeSignal() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      // With a zero timeout this takes the pending signal off without waiting. It has to happen
      // before the mask is restored, or the signal would be delivered then.
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  WithoutBrokenPipeSignal(const WithoutBrokenPipeSignal&) = delete;
  WithoutBrokenPipeSignal& operator=(const WithoutBrokenPipeSignal&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

}  // namespace

std::string DriverPath() { return std::string(GF_BIN_DIR) + "/gf-dispatch"; }

DriverProcess::DriverProcess(const std::vector<std::string>& args,
                             const std::vector<std::string>& env, long fileSizeLimit)
    : DriverProcess(DriverPath(), args, env, fileSizeLimit) {}

DriverProcess::DriverProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, long fileSizeLimit) {
  // Arguments and environment are built before the fork, because building them allocates memory,
  // which the child may not safely do.
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = environment(env);
  auto argp = pointers(argv);
  auto envp = pointers(envStrings);

  char errTemplate[] = "/tmp/gf-driver-err-XXXXXX";
  const int errFd = ::mkstemp(errTemplate);
  int toChild[2], fromChild[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the copies made by dup2 do
  // not inherit the flag. A child that kept the writing end of its own input would never see it
  // end.
  if (errFd < 0 || ::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
    throw std::runtime_error("DriverProcess: cannot make pipes");
  errPath_ = errTemplate;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    // Exit code 126 means the size limit could not be set, 127 that the program could not be
    // started.
    if (fileSizeLimit > 0 && !limitFileSize(fileSizeLimit)) ::_exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(errFd);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  KeepErrorsOnAbort(program, errPath_);
}

DriverProcess::~DriverProcess() {
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  // Skipped once Finish has reaped the child, since its process id may by then belong to another
  // process.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!errPath_.empty()) {
    ForgetErrorsOnAbort(errPath_);
    ::unlink(errPath_.c_str());
  }
}

void DriverProcess::Write(const std::string& text) {
  const WithoutBrokenPipeSignal guard;
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from where it stopped. An error ends
  // it silently, and the caller notices by the missing answer.
  while (in_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A line already in the buffer is returned without touching the pipe. On a timeout or at the end
// of the output the result is "", and an unfinished line stays in the buffer.
std::string DriverProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + gf::test::scaled(limit);
  for (;;) {
    const auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return {};
    pollfd fd{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // again.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return {};
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::string DriverProcess::Request(const std::string& line, std::chrono::milliseconds limit) {
  Write(line + "\n");
  return ReadLine(limit);
}

int DriverProcess::Finish(std::chrono::milliseconds limit) {
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + gf::test::scaled(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    // Keep reading so a full pipe cannot block the driver's exit.
    pollfd fd{out_, POLLIN, 0};
    // The wait of at most 10 ms also sets the pace of the loop between two looks at the child.
    if (out_ >= 0 && ::poll(&fd, 1, 10) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<size_t>(n));
      } else {
        ::close(out_);
        out_ = -1;
      }
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // An exit by signal is reported as a shell does: SIGKILL, number 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // With the output closed there is no poll to wait in, and the loop would otherwise spin.
    if (out_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string DriverProcess::Errors() const {
  std::ifstream in(errPath_, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace gf::test
