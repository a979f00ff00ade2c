#pragma once

#include <memory>
#include <string>

class AppCore;

namespace gf::fuzz {

// The application core as the headless driver starts it: every receiver in
// its attach order on the scripted toolkit, in the sandbox's home. Started
// again when an input made it quit.
class SandboxedApp {
 public:
  SandboxedApp();
  ~SandboxedApp();

  AppCore& Core();
  // One line as the headless driver reads it: a request or a script.
  void HandleLine(const std::string& line);
  // Runs what the line queued; restarts the application when it quit.
  void Settle();

 private:
  struct Parts;
  void Start();
  std::unique_ptr<Parts> parts_;
};

}  // namespace gf::fuzz
