#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 22000: the main window's recent-projects menu, title, Save item,
// quitting, hiding and dropped project files. The platform class does the
// window work; every message is bound to its virtual operation.
class IMainWindow : public MessageReceiver {
 public:
  static const char* const kTitlePrefix;

  // 22110's request that disables the Save item (nothing to save yet).
  static std::string DisableSaveRequest();

  explicit IMainWindow(DispatcherManager* router);
  virtual ~IMainWindow() = default;

  virtual std::string RefreshRecentsMenu(const std::string& request);  // 22100
  virtual std::string UpdateWindowTitle(const std::string& request);   // 22101
  virtual std::string ExitApp(const std::string& request) = 0;         // 22102
  virtual std::string SendToDockApp(const std::string& request) = 0;   // 22103
  virtual std::string OpenFromDrag(const std::string& request) = 0;    // 22104
  virtual void AddRecentProject(int id, const std::string& name) = 0;
  virtual void CleanRecentProjects() = 0;
  virtual void UpdateWindowTitleUI(const std::string& title) = 0;
  virtual std::string EnableMenuItems(const std::string& request);        // 22105
  virtual std::string DisableMenuItems(const std::string& request);       // 22106
  virtual std::string DisableWindowsActions(const std::string& request);  // 22107
  virtual std::string EnableWindowsAction(const std::string& request);    // 22108
  virtual std::string DoExportAction(const std::string& request);         // 22109
  virtual std::string DisableAction(const std::string& request);          // 22110
};
