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
  // Escape runs onEscape (once for each press), unless a widget inside
  // took the key first (a menu, a pop-up, an input method).
  static void CloseOnEscape(GtkWindow* window, std::function<void()> onEscape);
};

}  // namespace gf::platform::gtk
