#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "Platform/Toolkit.h"

namespace gf::platform::gtk {

// Windows built around a picture list (the layout and wireframe choosers):
// drawn cells in a flow box, the buttons and zoom slider their style asks
// for. Closing hides, never destroys.
class ChooserWindows {
 public:
  ChooserWindows();
  ~ChooserWindows();
  ChooserWindows(const ChooserWindows&) = delete;
  ChooserWindows& operator=(const ChooserWindows&) = delete;

  bool Has(const std::string& window) const { return choosers_.count(window) != 0; }
  void SetStyle(const std::string& window, const PictureListStyle& style);
  void Show(const std::string& window, GtkWindow* parent);
  void Hide(const std::string& window);
  bool IsVisible(const std::string& window) const;
  void SetTitle(const std::string& window, const std::string& title);
  void SetHandler(const std::string& window, WindowEventHandler handler);

  void AddItem(const std::string& window, const WindowItem& item);
  void SelectItem(const std::string& window, int index);
  int SelectedItem(const std::string& window) const;

  struct Cell;
  struct Chooser;

 private:
  Chooser& Named(const std::string& window);
  void Notify(const std::string& window, const std::string& kind, const std::string& control);

  std::map<std::string, std::unique_ptr<Chooser>> choosers_;
};

}  // namespace gf::platform::gtk
