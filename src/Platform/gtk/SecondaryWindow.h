#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace gf::platform::gtk {

// What every secondary window does alike: it stands over the main window,
// opens centred on it (frames as the window manager draws them), inside
// the work area, unless the user moved it before: then where they left
// it; and Escape closes it as its owner says.
class SecondaryWindow {
 public:
  // Before each show: transient for the parent and placed.
  static void Place(GtkWindow* window, GtkWindow* parent);
  // The program gives the window a frame of its own (one it kept from an
  // earlier run): the window opens there from now on, as if the user had
  // moved it there.
  static void Keep(GtkWindow* window, int x, int y, int width, int height);
  // Escape runs onEscape (once for each press), unless a widget inside
  // took the key first (a menu, a pop-up, an input method).
  static void CloseOnEscape(GtkWindow* window, std::function<void()> onEscape);
  // The frame's size around a window not shown yet, as the window manager
  // will draw it (its size alone where no window manager tells one).
  static void FramedSize(GtkWindow* window, int& width, int& height);
};

}  // namespace gf::platform::gtk
