#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Delegates/AppCore.h"
#include "Platform/Toolkit.h"

// The application's own decisions, whatever the desktop: start-up with a
// project file that may arrive before it is done, quit and close flows
// that ask the core about unsaved work, the header bar's commands and the
// orderly end.
class AppDelegate {
 public:
  explicit AppDelegate(gf::platform::Toolkit& toolkit);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The shell's ways to end the process and to close the main window.
  void SetQuitter(std::function<void()> quit) { quit_ = std::move(quit); }
  void SetWindowCloser(std::function<void()> close) { closeWindow_ = std::move(close); }
  // The shell's splash: shown for that many seconds, 0 until closed.
  void SetSplashShower(std::function<void(double)> show) { showSplash_ = std::move(show); }

  // Attaches the receivers and sends the start-up messages; a file handed
  // over meanwhile is opened at the end.
  void Start();
  bool IsLoaded() const { return loaded_; }
  // Files from the desktop: the first one counts.
  void OpenFiles(const std::vector<std::string>& paths);
  void OpenDocFromFinder(const std::string& path);
  // True when the application may end now; otherwise the save question
  // runs and Exit decides later.
  bool ShouldTerminate();
  // The pending quit, once the save step has run: quits when it is still
  // the pending action.
  void Exit();
  // True when the main window may close (it is only hidden).
  bool WindowShouldClose();
  void SendToDock();
  // A menu item, toolbar button or key command by its command name.
  void Command(const std::string& command);
  // The main window's key commands, "Command+1" and "Command+2"; any
  // other text sends nothing.
  void CommandPress(const std::string& press);
  // Whether a menu item (or its shortcut) may run its command now.
  bool Validate(const std::string& command);
  // An item of a "Preview in" list: the page previews, then the browser
  // with that title opens it.
  void BrowserMenuClick(const std::string& title);
  // The main window's menus, their items, commands and shortcuts.
  static std::vector<gf::platform::MenuBarMenu> MenuBar();
  // Closes the page bridge, then detaches and deletes every receiver.
  void Terminate();

  AppCore& Core() { return core_; }

 private:
  std::string Route(int receiver, int message, const std::string& text = {});
  bool HasChanges();
  int PendingAction();
  void AskPage(int code, const char* type);
  bool MainWindowIsKey();
  bool PageSetUp() const;
  void HideSettings();
  void ApplyTheme();
  void RemovePreviewFolder();
  void Zoom();
  void Maximise();

  gf::platform::Toolkit& toolkit_;
  AppCore core_;
  bool loaded_ = false;
  std::string openFileDeferred_;
  std::function<void()> quit_;
  std::function<void()> closeWindow_;
  std::function<void(double)> showSplash_;
  // No page of this editor is a welcome page: every assembly clears the
  // flag and nothing sets it, so the rules that test it always pass.
  bool welcomePage_ = false;
  // The frame a zoom goes back to; empty until a zoom or maximise sets it.
  gf::platform::Frame zoomedFrom_;
};
