#include "Interfaces/WireframeChooser.h"

#include <algorithm>

#include "Dispatcher/MessageTypes.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

const char* const WireframeChooser::kWindow = "wireframe_chooser";

WireframeChooser::WireframeChooser(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IWireframeChooser(router), toolkit_(toolkit) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

WireframeChooser::~WireframeChooser() { toolkit_.SetWindowHandler(kWindow, nullptr); }

void WireframeChooser::OnWindowEvent(const gf::platform::WindowEvent& event) {
  if (event.kind != "select") return;
  const int index = toolkit_.SelectedWindowItem(kWindow);
  if (index < 0 || static_cast<size_t>(index) >= identities_.size()) return;
  Send(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen,
       JsonHelper::WriteMember("path", identities_[static_cast<size_t>(index)]));
}

void WireframeChooser::showOpenWireframeChooser(const std::string&) {
  toolkit_.SelectWindowItem(kWindow, -1);
  toolkit_.ShowWindow(kWindow);
}

void WireframeChooser::addWireframeToDialog(const WireframeModel& model,
                                            const std::string& fileName) {
  toolkit_.AddWindowItem(kWindow, {model.Image(), model.Name(), model.Description(), fileName});
  identities_.push_back(fileName);
}

void WireframeChooser::setSelectedWireframe(const std::string& fileName) {
  const auto found = std::find(identities_.begin(), identities_.end(), fileName);
  toolkit_.SelectWindowItem(
      kWindow, found != identities_.end() ? static_cast<int>(found - identities_.begin()) : -1);
}
