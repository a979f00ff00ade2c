#pragma once

#include <string>
#include <vector>

#include "Interfaces/ILayoutChooser.h"

namespace gf::platform {
class Toolkit;
struct WindowEvent;
}

// The layout chooser: the sheet "layout_chooser" of the toolkit with a
// picture list of the layouts and the buttons "apply" and "cancel".
class LayoutChooser final : public ILayoutChooser {
 public:
  static const char* const kWindow;

  LayoutChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~LayoutChooser() override;

  void showOpenLayoutChooser(const std::string& path) override;
  void addLayoutToDialog(const LayoutModel& model) override;

 private:
  void OnWindowEvent(const gf::platform::WindowEvent& event);
  void Apply();
  void Cancel();

  gf::platform::Toolkit& toolkit_;
  // The project path of each entry, in the window's order.
  std::vector<std::string> identities_;
};
