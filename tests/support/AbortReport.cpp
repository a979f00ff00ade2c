#include "AbortReport.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace gf::test {
namespace {

// Fixed slots: the report runs in a signal handler, which may neither
// allocate nor lock.
struct Kept {
  std::atomic<bool> used{false};
  char program[256];
  char path[256];
};
constexpr int kSlots = 32;
Kept g_kept[kSlots];
std::mutex g_slotLock;  // between keepers; the report only reads
std::atomic<bool> g_reported{false};
struct sigaction g_previous;

void say(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void copyToStderr(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
    if (::write(STDERR_FILENO, chunk, static_cast<std::size_t>(n)) != n) break;
  ::close(fd);
}

// Async-signal-safe; once, whichever way the program ends first.
void reportKept() {
  if (g_reported.exchange(true)) return;
  for (Kept& k : g_kept) {
    if (!k.used.load()) continue;
    say("--- stderr of ");
    say(k.program);
    say(" (when the test aborted) ---\n");
    copyToStderr(k.path);
    say("\n--- end ---\n");
  }
}

void onAbort(int) {
  reportKept();
  // Pending until this handler returns, then the handler before ours.
  ::sigaction(SIGABRT, &g_previous, nullptr);
  ::raise(SIGABRT);
}

void copyName(char (&to)[256], const std::string& from) {
  const std::size_t n = std::min(from.size(), sizeof to - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

void InstallAbortReport() {
  struct sigaction action {};
  action.sa_handler = &onAbort;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGABRT, &action, &g_previous);
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer's report ends the program without going through SIGABRT.
  __sanitizer_set_death_callback(&reportKept);
#endif
}

void KeepErrorsOnAbort(const std::string& program, const std::string& errorsPath) {
  const std::lock_guard<std::mutex> lock(g_slotLock);
  for (Kept& k : g_kept) {
    if (k.used.load()) continue;
    copyName(k.program, program);
    copyName(k.path, errorsPath);
    k.used.store(true);
    return;
  }
}

void ForgetErrorsOnAbort(const std::string& errorsPath) {
  const std::lock_guard<std::mutex> lock(g_slotLock);
  for (Kept& k : g_kept)
    if (k.used.load() && errorsPath == k.path) k.used.store(false);
}

}  // namespace gf::test
