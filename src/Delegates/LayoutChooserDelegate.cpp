/*
 * Offers project layouts as a picture list in a sheet and opens the chosen one. Each added layout
 * goes both into the window's list and into a list kept here, and the selected index links the
 * two. Thumbnails are made by workers, so adding a layout doesn't wait for its image. Applying
 * hides the window, opens the project and then passes the project's data to the wireframe chooser.
 */
#include "Delegates/LayoutChooserDelegate.h"

#include "CustomControls/LayoutChooserCell.h"
#include "Delegates/ChooserImages.h"
#include "CustomControls/LayoutThumbnail.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace gf::frontend {

const char* const LayoutChooserDelegate::kWindow = "layout_chooser";

LayoutChooserDelegate::LayoutChooserDelegate(platform::Toolkit& toolkit,
                                             DispatcherManager* router)
    : toolkit_(toolkit), router_(router) {
  // The style is set once here, and showing the window later doesn't touch it.
  toolkit_.SetPictureListStyle(kWindow, Style());
  toolkit_.SetWindowHandler(kWindow, [this](const platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

LayoutChooserDelegate::~LayoutChooserDelegate() { toolkit_.SetWindowHandler(kWindow, nullptr); }

platform::PictureListStyle LayoutChooserDelegate::Style() {
  platform::PictureListStyle style;
  style.title = "New from Layout";
  style.sheet = true;
  style.buttons = {{kCancelButton, "Cancel"}, {kApplyButton, "Apply"}};
  style.background = {85 / 255.0, 85 / 255.0, 85 / 255.0, 1};
  style.look.selection = controls::kChooserSelection;
  style.look.title = {1, 1, 1, 1};
  style.look.titleSize = 12;
  style.look.centreTitle = false;
  style.cellFrames = &controls::LayoutChooserCell::Frames;
  style.spacingX = 0;
  style.spacingY = 0;
  style.cellWidth = 750;
  style.cellHeight = 240;
  // From the designed size, never from the current one: showing again
  // never grows the window.
  style.contentWidth = kDesignedWidth + 1;
  style.contentHeight = kDesignedHeight + 1;
  return style;
}

// Returns the text as the router left it, so one call's reply can be the next call's request.
std::string LayoutChooserDelegate::Send(int receiver, int message, std::string text) const {
  if (router_ != nullptr) router_->RouteMessage(receiver, message, text);
  return text;
}

void LayoutChooserDelegate::OnWindowEvent(const platform::WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kApplyButton) applyLayoutAction();
  if (event.control == kCancelButton) cancelAction();
}

void LayoutChooserDelegate::showLayoutChooser() {
  // Clears the choice of an earlier showing, so Apply needs a fresh one.
  toolkit_.SelectWindowItem(kWindow, -1);
  toolkit_.ShowWindow(kWindow);
}

void LayoutChooserDelegate::addLayout(const std::string& imagePath, const std::string& name,
                                      const std::string& description, const std::string& path) {
  DispatcherManager* router = router_;
  // The task holds its own copy of the path and the router pointer, not this object, so it reads
  // no members from the worker thread.
  platform::PendingPicture picture = workers_.Submit([imagePath, router] {
    const controls::CairoImage thumbnail = ReadChooserImage(imagePath, router);
    return Share(controls::CustomizeImageForLayout(thumbnail.get()));
  });
  // The pending picture is copied here and moved only in the next call, so this order matters.
  // Both lists must grow together, because applyLayoutAction uses the window's index to look up
  // this one.
  layouts_.emplace_back(path, picture, name, description);
  toolkit_.AddWindowItem(kWindow, {imagePath, name, description, path, std::move(picture)});
}

void LayoutChooserDelegate::applyLayoutAction() {
  const int index = toolkit_.SelectedWindowItem(kWindow);
  // With nothing selected the index is -1: the alert is shown and the window stays open for
  // another try.
  if (index < 0 || static_cast<size_t>(index) >= layouts_.size()) {
    Json::Value alert(Json::objectValue);
    alert["message"] = "Please select a layout to apply...";
    alert["okButton"] = "OK";
    Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, JsonHelper::WriteJsonToString(alert));
    return;
  }
  // The item's identity is the project path given to addLayout, not the path of its image.
  const std::string project = layouts_[static_cast<size_t>(index)].imageUID();
  toolkit_.HideWindow(kWindow);
  // The project must be opened before its data is asked for below, or the wireframe chooser would
  // be given the data from before the opening.
  Send(eInterfaceLayoutChooser, eMsgLayoutChooserDoOpen, JsonHelper::WriteMember("path", project));
  // The new project names its wireframe: the wireframe chooser shows it.
  Send(eInterfaceWireframeChooser, eMsgWireframeChooserUpdateSelected,
       Send(eControllerProject, eMsgProjectGetData, ""));
}

void LayoutChooserDelegate::cancelAction() { toolkit_.HideWindow(kWindow); }

}  // namespace gf::frontend
