#pragma once

// What the benchmarks that run the application core on GTK share: the
// process set up as the application sets it up, and the loop driven until
// a window has done what is timed.

#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <functional>

#include <curl/curl.h>
#include <wx/init.h>

namespace gf::bench {

using Clock = std::chrono::steady_clock;

inline bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Handles what is pending (the last sample's window going, focus moving),
// so that no sample pays for the one before it.
inline void Settle() {
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// Settles, then runs the loop idle for a while: a window's frame clock
// paces frames about 17 ms apart, so a show right after another window's
// frame waits out the rest of that interval. Idle long enough, every sample
// starts from the same phase.
inline void SettleIdle(std::chrono::milliseconds idle = std::chrono::milliseconds(50)) {
  Settle();
  const auto until = Clock::now() + idle;
  while (Clock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

inline double Seconds(Clock::time_point start, Clock::time_point end = Clock::now()) {
  return std::chrono::duration<double>(end - start).count();
}

// Runs body with locale, libcurl, wx and GTK set up as in the application;
// 1 without a display or when body throws.
inline int RunWithAppSetup(int argc, char** argv, const char* name, const std::function<int()>& body) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  ::setenv("NO_AT_BRIDGE", "1", 0);
  gtk_disable_setlocale();
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  struct CurlGlobal {
    ~CurlGlobal() { curl_global_cleanup(); }
  } curlGlobal;
  wxInitializer wx;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s needs a display\n", name);
    return 1;
  }
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace gf::bench
