#pragma once

#include <string>
#include <vector>

#include "Interfaces/IWireframeChooser.h"

namespace gf::platform {
class Toolkit;
struct WindowEvent;
}

// The wireframe chooser: the window "wireframe_chooser" of the toolkit with
// a picture list of the wireframes; the user's selection applies at once.
class WireframeChooser final : public IWireframeChooser {
 public:
  static const char* const kWindow;

  WireframeChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~WireframeChooser() override;

  void showOpenWireframeChooser(const std::string& path) override;
  void addWireframeToDialog(const WireframeModel& model, const std::string& fileName) override;
  void setSelectedWireframe(const std::string& fileName) override;

 private:
  void OnWindowEvent(const gf::platform::WindowEvent& event);

  gf::platform::Toolkit& toolkit_;
  // The package file name of each entry, in the window's order; a package
  // added twice has two entries.
  std::vector<std::string> identities_;
};
