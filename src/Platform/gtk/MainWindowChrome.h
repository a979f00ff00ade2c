#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "CustomControls/CustomResizeView.h"
#include "CustomControls/CustomWindow.h"

namespace gf::platform::gtk {

// What the main window has beyond its widgets: the key commands, the
// bottom bar with its resize grip, and on X11 the hold that keeps its top
// edge inside the work area when the title bar drags it up. The rules are
// CustomControls'; this places and shows.
class MainWindowChrome {
 public:
  static constexpr int kBottomBarHeight = 32;
  // The least the grip makes of the window; GTK's own minimum may be more.
  static constexpr int kMinimumWidth = 640;
  static constexpr int kMinimumHeight = 480;

  MainWindowChrome(GtkWindow* window, const std::string& resources,
                   std::function<void(const std::string&)> commandPress);
  ~MainWindowChrome();
  MainWindowChrome(const MainWindowChrome&) = delete;
  MainWindowChrome& operator=(const MainWindowChrome&) = delete;

  // The bottom bar, for the window's layout to pack at its bottom.
  GtkWidget* BottomBar() const { return bar_; }

 private:
  bool OnKey(const GdkEventKey* event);
  void OnConfigure();
  void OnGripDrag(int screenX, int screenY);
  CustomResizeView::Size Minimum() const;
  gf::platform::Frame WorkArea() const;

  GtkWindow* window_;
  GtkWidget* bar_ = nullptr;
  GtkWidget* grip_ = nullptr;
  CustomWindow keys_;
  CustomResizeView resize_;
  bool gripPressed_ = false;
};

}  // namespace gf::platform::gtk
