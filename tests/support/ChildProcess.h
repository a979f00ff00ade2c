#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace gf::test {

// A program started with an argument vector (never a shell), its output
// captured in temporary files. The destructor kills and reaps it; with
// GF_CHILD_STDERR_TO_TEST set (gui tests) it then copies the program's
// errors to the test's own.
class ChildProcess {
 public:
  // env: "NAME=value" sets, "NAME" alone removes; the rest is inherited.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void sendSignal(int sig) const;
  // True once the child has ended within the time; exitCode()/termSignal() then tell how.
  bool waitFor(std::chrono::milliseconds limit);
  int exitCode() const { return exitCode_; }
  int termSignal() const { return termSignal_; }
  std::string out() const;
  std::string err() const;

 private:
  bool reap(bool block);

  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
  std::string program_;
  std::string outPath_;
  std::string errPath_;
};

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  int termSignal = 0;
  std::string out;
  std::string err;
};

RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(30));

// True if a sanitizer reported anything in the text.
bool hasSanitizerReport(const std::string& text);

}  // namespace gf::test
