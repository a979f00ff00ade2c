#pragma once

#include <memory>
#include <string>

#include "Interfaces/IWireframeChooser.h"

namespace gf::platform {
class Toolkit;
}
namespace gf::frontend {
class WireframeChooserDelegate;
}

// The wireframe chooser: hands the installed wireframes to its window
// controller, shows its window and selects the project's wireframe.
class WireframeChooser final : public IWireframeChooser {
 public:
  static const char* const kWindow;

  WireframeChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~WireframeChooser() override;

  void showOpenWireframeChooser(const std::string& path) override;
  void addWireframeToDialog(const WireframeModel& model, const std::string& fileName) override;
  void setSelectedWireframe(const std::string& fileName) override;

 private:
  std::unique_ptr<gf::frontend::WireframeChooserDelegate> delegate_;
};
