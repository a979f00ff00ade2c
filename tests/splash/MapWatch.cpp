/*
 * Subscribes to the root window's events on its own X connection at construction, so a reparenting
 * that happens before WaitFor is called is queued and still found.
 */
#include "MapWatch.h"
#include "TestTime.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace gf::test {

MapWatch::MapWatch() {
  Display* display = XOpenDisplay(nullptr);
  display_ = display;
  if (display == nullptr) return;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  // The selection only sits in Xlib's buffer until this round trip; without it, a program launched
  // right afterwards could be reparented unnoticed.
  XSync(display, False);
}

MapWatch::~MapWatch() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

bool MapWatch::WaitFor(const std::string& name, const std::function<void()>& seen, std::chrono::seconds limit) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + gf::test::scaled(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    // Drain Xlib's own queue before polling: events already read off the socket would not wake
    // poll.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ReparentNotify) continue;
      char* title = nullptr;
      const bool match = XFetchName(display, event.xreparent.window, &title) != 0 && title != nullptr && name == title;
      if (title != nullptr) XFree(title);
      if (match) {
        seen();
        return true;
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // Wakes at least every 50 ms, so the deadline is checked even when no event comes.
    poll(&fd, 1, 50);
  }
  return false;
}

}  // namespace gf::test
