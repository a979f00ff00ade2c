// JSON request lines through the dispatcher with every receiver the
// application attaches, on the scripted toolkit, as the headless driver
// reads them: up to four lines per input, each a request
// {"receiver", "message", "text"} or a script of dialog and page answers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "SandboxedApp.h"

namespace {
gf::fuzz::SandboxedApp* g_app = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  gf::fuzz::EnterSandbox("dispatch");
  g_app = new gf::fuzz::SandboxedApp();  // lives as long as the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int line = 0; line < 4 && start < input.size(); ++line) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    g_app->HandleLine(input.substr(start, end - start));
    g_app->Settle();
    start = end + 1;
  }
  return 0;
}
