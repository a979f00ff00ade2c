#pragma once

#include <string>
#include <vector>

#include "Delegates/LayoutChooserItem.h"
#include "Delegates/PictureWorkers.h"
#include "Platform/Toolkit.h"

class DispatcherManager;

namespace gf::frontend {

// The layout chooser's window: a sheet on the main window with a picture
// list of the layouts, Apply and Cancel. Applying starts a new project from
// the chosen layout and shows its wireframe in the wireframe chooser.
class LayoutChooserDelegate {
 public:
  static const char* const kWindow;
  // The window's content as designed; it shows one pixel larger each way.
  static constexpr int kDesignedWidth = 780;
  static constexpr int kDesignedHeight = 620;

  LayoutChooserDelegate(platform::Toolkit& toolkit, DispatcherManager* router);
  ~LayoutChooserDelegate();
  LayoutChooserDelegate(const LayoutChooserDelegate&) = delete;
  LayoutChooserDelegate& operator=(const LayoutChooserDelegate&) = delete;

  static platform::PictureListStyle Style();

  void showLayoutChooser();
  void addLayout(const std::string& imagePath, const std::string& name,
                 const std::string& description, const std::string& path);
  void applyLayoutAction();
  void cancelAction();

  const std::vector<LayoutChooserItem>& Items() const { return layouts_; }

 private:
  void OnWindowEvent(const platform::WindowEvent& event);
  std::string Send(int receiver, int message, std::string text) const;

  platform::Toolkit& toolkit_;
  DispatcherManager* router_;
  std::vector<LayoutChooserItem> layouts_;
  // Last, so that it goes first: no job outlives what it uses.
  PictureWorkers workers_;
};

}  // namespace gf::frontend
