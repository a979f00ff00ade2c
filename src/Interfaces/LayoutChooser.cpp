#include "Interfaces/LayoutChooser.h"

#include "Delegates/LayoutChooserDelegate.h"

const char* const LayoutChooser::kWindow = "layout_chooser";

LayoutChooser::LayoutChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : ILayoutChooser(router),
      delegate_(std::make_unique<gf::frontend::LayoutChooserDelegate>(toolkit, router)) {}

LayoutChooser::~LayoutChooser() = default;

// The folder of the installed layouts is not needed: the sheet lists what
// was added.
void LayoutChooser::showOpenLayoutChooser(const std::string&) { delegate_->showLayoutChooser(); }

void LayoutChooser::addLayoutToDialog(const LayoutModel& model) {
  delegate_->addLayout(model.Image(), model.Name(), model.Description(), model.Project());
}
