#pragma once

#include <string>
#include <vector>

#include "Delegates/WireframeChooserItem.h"
#include "Delegates/PictureWorkers.h"
#include "Platform/Toolkit.h"

class DispatcherManager;

namespace gf::frontend {

// The wireframe chooser's window: a picture list of the wireframes with a
// zoom slider, Apply and Cancel. The user's choice applies at once and the
// window stays open; Apply closes it, Cancel also takes the choice back.
class WireframeChooserDelegate {
 public:
  static const char* const kWindow;
  static constexpr int kDesignedWidth = 720;
  static constexpr int kDesignedHeight = 560;
  // The share of a picture's height its reflection takes.
  static constexpr double kReflection = 0.25;

  WireframeChooserDelegate(platform::Toolkit& toolkit, DispatcherManager* router);
  ~WireframeChooserDelegate();
  WireframeChooserDelegate(const WireframeChooserDelegate&) = delete;
  WireframeChooserDelegate& operator=(const WireframeChooserDelegate&) = delete;

  static platform::PictureListStyle Style();

  void showWireframeChooser();
  void addWireframe(const std::string& imagePath, const std::string& name,
                    const std::string& description, const std::string& key);
  void setSelectedWireframe(const std::string& key);

  const std::vector<WireframeChooserItem>& Items() const { return wireframes_; }

 private:
  void OnWindowEvent(const platform::WindowEvent& event);
  void Apply(const std::string& key);

  platform::Toolkit& toolkit_;
  DispatcherManager* router_;
  std::vector<WireframeChooserItem> wireframes_;
  std::string applied_;  // the key of the wireframe last applied or set
  std::string found_;    // the page's own when the window was shown
  // Last, so that it goes first: no job outlives what it uses.
  PictureWorkers workers_;
};

}  // namespace gf::frontend
