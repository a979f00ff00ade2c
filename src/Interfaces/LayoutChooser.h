#pragma once

#include <memory>
#include <string>

#include "Interfaces/ILayoutChooser.h"

namespace gf::platform {
class Toolkit;
}
namespace gf::frontend {
class LayoutChooserDelegate;
}

// The layout chooser: hands the installed layouts to its window controller
// and shows its sheet.
class LayoutChooser final : public ILayoutChooser {
 public:
  static const char* const kWindow;

  LayoutChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~LayoutChooser() override;

  void showOpenLayoutChooser(const std::string& path) override;
  void addLayoutToDialog(const LayoutModel& model) override;

 private:
  std::unique_ptr<gf::frontend::LayoutChooserDelegate> delegate_;
};
