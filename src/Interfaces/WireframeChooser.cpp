/*
 * Passes each chooser request on to the window controller that the constructor creates and this
 * object owns.
 */
#include "Interfaces/WireframeChooser.h"

#include "Delegates/WireframeChooserDelegate.h"

const char* const WireframeChooser::kWindow = "wireframe_chooser";

WireframeChooser::WireframeChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IWireframeChooser(router),
      delegate_(std::make_unique<gf::frontend::WireframeChooserDelegate>(toolkit, router)) {}

// Defined here because unique_ptr needs the complete delegate type to delete it, and the header
// only declares that class.
WireframeChooser::~WireframeChooser() = default;

// The path argument is ignored.
void WireframeChooser::showOpenWireframeChooser(const std::string&) {
  delegate_->showWireframeChooser();
}

void WireframeChooser::addWireframeToDialog(const WireframeModel& model,
                                            const std::string& fileName) {
  delegate_->addWireframe(model.Image(), model.Name(), model.Description(), fileName);
}

void WireframeChooser::setSelectedWireframe(const std::string& fileName) {
  delegate_->setSelectedWireframe(fileName);
}
