/*
 * Keeps one process-wide copy of the display's figures under a mutex, so a reader gets all three
 * from the same store.
 */
#include "TraceDisplayInfo.h"

#include <mutex>

namespace tracelog {

namespace {
std::mutex g_displayLock;
DisplayInfo g_display;
}  // namespace

void StoreDisplayInfo(const DisplayInfo& info) {
  const std::lock_guard<std::mutex> lock(g_displayLock);
  g_display = info;
}

DisplayInfo LoadDisplayInfo() {
  const std::lock_guard<std::mutex> lock(g_displayLock);
  return g_display;
}

}  // namespace tracelog
