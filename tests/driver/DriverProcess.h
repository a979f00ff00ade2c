#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace gf::test {

// gf-dispatch started with pipes on its standard input and output, driven
// one line at a time. The destructor kills and reaps it.
class DriverProcess {
 public:
  // env: "NAME=value" sets, "NAME" alone removes; the rest is inherited.
  // fileSizeLimit > 0: the driver's files may not grow past that many
  // bytes (RLIMIT_FSIZE, set in the child only), and it starts with the
  // default action of SIGXFSZ, as from a shell.
  DriverProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                long fileSizeLimit = 0);
  // Another copy of the program, such as one of a staged tree.
  DriverProcess(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, long fileSizeLimit = 0);
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Writes one line and returns the next output line ("" on timeout or end).
  std::string Request(const std::string& line,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
  void Write(const std::string& text);
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Closes standard input and waits for the exit; -1 when it did not end.
  int Finish(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Everything still unread on standard output after Finish.
  std::string RestOfOutput() const { return buffer_; }
  std::string Errors() const;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string errPath_;
  std::string buffer_;
  bool reaped_ = false;
};

std::string DriverPath();

}  // namespace gf::test
