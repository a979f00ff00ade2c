/*
 * Posts a close request to a window over a short-lived X connection of its own.
 */
#include "WindowClose.h"

// Kept apart: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace gf::test {

bool askWindowToClose(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty mask, X delivers the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  // True means sent, not that the window closed.
  return true;
}

}  // namespace gf::test
