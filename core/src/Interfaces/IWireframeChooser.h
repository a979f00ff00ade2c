#pragma once

#include <map>
#include <string>

#include "Dispatcher/MessageReceiver.h"
#include "Models/ChooserPackages.h"
#include "Models/WireframeModel.h"

// Receiver 29000: the wireframe packages (".vnw") and the wireframe
// chooser. Installs, unpacks and lists the packages as the layout chooser
// does, and applies the wireframe the user selects: its stylesheet and
// resources go into the editor folder, the page is told, and the project
// data records the choice. The window itself is platform code.
class IWireframeChooser : public MessageReceiver {
 public:
  explicit IWireframeChooser(DispatcherManager* router);
  virtual ~IWireframeChooser() = default;

  virtual std::string InitWireframeChooser(const std::string& request);     // 29100
  virtual std::string OpenWireframeChooser(const std::string& request);     // 29101
  virtual std::string DoOpenWireframeChooser(const std::string& request);   // 29102
  virtual std::string AddWireframe(const std::string& request);             // 29104
  virtual std::string GetWireframeModels(const std::string& request);       // 29103
  virtual std::string UpdateSelectedWireframe(const std::string& request);  // 29105

  // Shows the chooser window; path is the installed-packages folder.
  virtual void showOpenWireframeChooser(const std::string& path) = 0;
  // One more entry in the window, identified by the package file name.
  virtual void addWireframeToDialog(const WireframeModel& model, const std::string& fileName) = 0;
  // Selects the first entry of that identity, or none; reports nothing.
  virtual void setSelectedWireframe(const std::string& fileName) = 0;

  // Keyed by package file name, in byte order; re-adding replaces.
  const std::map<std::string, WireframeModel>& Models() const { return models_; }

 private:
  ChooserPackages packages_;
  std::map<std::string, WireframeModel> models_;
};
