/*
 * Runs a picture-list window in which a click sends the chosen item's key through the dispatcher
 * at once. Each item goes into wireframes_ and into the toolkit's list in the same order, so a row
 * number in the window is also an index into the vector. Two keys hold the state: the one last
 * applied or set, and the one Cancel goes back to. Pictures are read and given their reflection by
 * worker jobs, while the list already holds a pending picture for the item.
 */
#include "Delegates/WireframeChooserDelegate.h"

#include <algorithm>

#include "CustomControls/ImageReflection.h"
#include "Delegates/ChooserImages.h"
#include "CustomControls/WireframeChooserCell.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace gf::frontend {

const char* const WireframeChooserDelegate::kWindow = "wireframe_chooser";

WireframeChooserDelegate::WireframeChooserDelegate(platform::Toolkit& toolkit,
                                                   DispatcherManager* router)
    : toolkit_(toolkit), router_(router) {
  toolkit_.SetPictureListStyle(kWindow, Style());
  toolkit_.SetWindowHandler(kWindow, [this](const platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

WireframeChooserDelegate::~WireframeChooserDelegate() {
  // The handler holds a bare this pointer, so it is taken off before the object goes.
  toolkit_.SetWindowHandler(kWindow, nullptr);
}

platform::PictureListStyle WireframeChooserDelegate::Style() {
  platform::PictureListStyle style;
  style.title = "Wireframes";
  style.buttons = {{kCancelButton, "Cancel"}, {kApplyButton, "Apply"}};
  style.background = {0, 0, 0, 0.9};
  style.look.selection = controls::kChooserSelection;
  style.look.title = {1, 1, 1, 1};
  style.look.titleSize = 12;
  style.cellFrames = &controls::WireframeChooserCell::Frames;
  style.spacingX = 30;
  style.spacingY = 30;
  style.margin = 20;
  // The browser's own cell at full zoom; the slider scales it.
  style.cellWidth = 280;
  style.cellHeight = 280;
  // Cells start at 210 (280 x 0.75); the slider takes them from 70 to 280.
  style.zoom = 0.75;
  style.zoomMin = 0.25;
  style.zoomMax = 1.0;
  style.contentWidth = kDesignedWidth + 1;
  style.contentHeight = kDesignedHeight + 1;
  return style;
}

// A click applies the wireframe at once, so the page shows it; Apply keeps
// it and closes, Cancel puts back the one the window found and closes.
void WireframeChooserDelegate::OnWindowEvent(const platform::WindowEvent& event) {
  if (event.kind == "action" && event.control == kApplyButton) {
    toolkit_.HideWindow(kWindow);
    return;
  }
  if (event.kind == "action" && event.control == kCancelButton) {
    // Nothing is sent when the choice is unchanged or when no key was known at opening.
    if (!found_.empty() && found_ != applied_) Apply(found_);
    toolkit_.HideWindow(kWindow);
    return;
  }
  if (event.kind != "select") return;
  const int index = toolkit_.SelectedWindowItem(kWindow);
  // An index outside the vector is ignored: with 3 items, only 0 to 2 apply.
  if (index < 0 || static_cast<size_t>(index) >= wireframes_.size()) return;
  Apply(wireframes_[static_cast<size_t>(index)].imageUID());
}

void WireframeChooserDelegate::Apply(const std::string& key) {
  // Recorded before routing: if handling the message leads to setSelectedWireframe, the key set
  // there stays.
  applied_ = key;
  std::string text = JsonHelper::WriteMember("path", key);
  if (router_ != nullptr)
    router_->RouteMessage(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen, text);
}

void WireframeChooserDelegate::showWireframeChooser() {
  found_ = applied_;
  toolkit_.SelectWindowItem(kWindow, -1);
  toolkit_.ShowWindow(kWindow);
}

void WireframeChooserDelegate::addWireframe(const std::string& imagePath, const std::string& name,
                                            const std::string& description,
                                            const std::string& key) {
  // The job captures copies of the path and the router pointer, not this or the caller's
  // reference, because it may run after this call has returned.
  DispatcherManager* router = router_;
  platform::PendingPicture picture = workers_.Submit([imagePath, router] {
    const controls::CairoImage image = ReadChooserImage(imagePath, router);
    return Share(controls::AddReflection(image.get(), kReflection).image);
  });
  // The item takes a copy of the pending picture first; the next line moves it away.
  wireframes_.emplace_back(key, picture, name, description);
  toolkit_.AddWindowItem(kWindow, {imagePath, name, description, key, std::move(picture)});
}

// The program tells the page's wireframe (the project's, after the window is
// shown or a new project): it is also what Cancel puts back, since the
// window is shown before it is told.
void WireframeChooserDelegate::setSelectedWireframe(const std::string& key) {
  applied_ = key;
  found_ = key;
  // The position found here doubles as the row to select; an unknown key gives -1, which clears
  // the selection.
  const auto found = std::find_if(wireframes_.begin(), wireframes_.end(),
                                  [&key](const WireframeChooserItem& item) {
                                    return item.imageUID() == key;
                                  });
  toolkit_.SelectWindowItem(
      kWindow, found != wireframes_.end() ? static_cast<int>(found - wireframes_.begin()) : -1);
}

}  // namespace gf::frontend
