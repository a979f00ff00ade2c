#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Delegates/AppCore.h"

namespace gf::platform {
class Toolkit;
}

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
  void Command(const std::string& command);
  // Closes the page bridge, then detaches and deletes every receiver.
  void Terminate();

  AppCore& Core() { return core_; }

 private:
  std::string Route(int receiver, int message, const std::string& text = {});
  bool HasChanges();
  int PendingAction();
  void AskPage(int code, const char* type);

  gf::platform::Toolkit& toolkit_;
  AppCore core_;
  bool loaded_ = false;
  std::string openFileDeferred_;
  std::function<void()> quit_;
  std::function<void()> closeWindow_;
};
