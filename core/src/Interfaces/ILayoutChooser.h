#pragma once

#include <string>
#include <vector>

#include "Dispatcher/MessageReceiver.h"
#include "Models/ChooserPackages.h"
#include "Models/LayoutModel.h"

// Receiver 25000: the layout packages (".vnt") and the layout chooser.
// Installs the shipped packages at start-up, unpacks and lists every
// installed one, fills the chooser window and turns the chosen layout into
// a new, unsaved project. The window itself is platform code.
class ILayoutChooser : public MessageReceiver {
 public:
  explicit ILayoutChooser(DispatcherManager* router);
  virtual ~ILayoutChooser() = default;

  virtual std::string InitLayoutChooser(const std::string& request);    // 25100
  virtual std::string OpenLayoutChooser(const std::string& request);    // 25101
  virtual std::string DoOpenLayoutChooser(const std::string& request);  // 25102
  virtual std::string AddLayout(const std::string& request);            // 25104
  virtual std::string GetLayoutModels(const std::string& request);      // 25103

  // Shows the chooser as a sheet; path is the installed-packages folder.
  virtual void showOpenLayoutChooser(const std::string& path) = 0;
  // One more entry in the window, identified by the model's project path.
  virtual void addLayoutToDialog(const LayoutModel& model) = 0;

  // In the order the packages were added; never de-duplicated.
  const std::vector<LayoutModel>& Models() const { return models_; }

 private:
  ChooserPackages packages_;
  std::vector<LayoutModel> models_;
};
