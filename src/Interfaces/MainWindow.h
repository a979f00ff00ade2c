#pragma once

#include <string>
#include <vector>

#include "Interfaces/IMainWindow.h"
#include "Platform/Toolkit.h"

// The main window on the toolkit: the window "main", its Save item "save",
// its Revert to Saved item "revert" and its recent-projects menu "recent".
class MainWindow final : public IMainWindow {
 public:
  static const char* const kWindow;
  static const char* const kSaveItem;
  static const char* const kRevertItem;
  static const char* const kRecentMenu;

  MainWindow(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  std::string ExitApp(const std::string& request) override;
  std::string SendToDockApp(const std::string& request) override;
  std::string OpenFromDrag(const std::string& request) override;
  void AddRecentProject(int id, const std::string& name) override;
  void CleanRecentProjects() override;
  void UpdateWindowTitleUI(const std::string& title) override;
  std::string DisableAction(const std::string& request) override;

 private:
  void ShowRecentProjects();
  void OpenRecentProject(int tag);

  gf::platform::Toolkit& toolkit_;
  std::vector<gf::platform::MenuItem> recent_;
};
