#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gf::platform::gtk {

class GtkToolkit;
class MainWindowChrome;
class SplashWindow;

// The application on GTK: one GtkApplication (a second launch hands its
// files to the first), the main window with its header bar and the editor's
// web view. Closing the window only hides it; the process lives on until
// it quits. What the user does goes to the handlers; the shell decides
// nothing itself.
class GtkShell {
 public:
  struct Handlers {
    std::function<void()> ready;                                  // window shown, loop running
    std::function<void(const std::vector<std::string>&)> open;    // files handed over
    std::function<bool()> quitRequested;                          // true: quit now
    std::function<bool()> closeRequested;                         // true: the window may close
    std::function<void(const std::string& command)> command;      // header bar and keys
    std::function<void()> shutdown;                               // before the loop ends
  };

  static const char* const kApplicationId;

  GtkShell(GtkToolkit& toolkit, Handlers handlers);
  ~GtkShell();
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Runs until the application quits; the process's exit status.
  int Run(int argc, char** argv);
  void Quit();
  // Runs the close check, as the window's close button does.
  void CloseMainWindow();
  void PresentMainWindow();
  // The version and build the splash shows; set before Run.
  void SetSplashText(std::string version, std::string build);
  // Shows the splash: closes itself after that many seconds, or with 0
  // stays until the user closes it.
  void ShowSplash(double seconds);

 private:
  void Startup();
  void BuildWindow();
  GtkWidget* CommandButton(const char* label, const char* command);
  void QueueReady();

  GtkToolkit& toolkit_;
  Handlers handlers_;
  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool windowShown_ = false;  // the main window has been on the screen
  bool splashFirst_ = false;  // the launch splash is up: the main window waits
  bool holding_ = false;
  std::string splashVersion_;
  std::string splashBuild_;
  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<MainWindowChrome> chrome_;
};

// SIGTERM and SIGINT end the application in order. Installed as early as
// possible; a signal that comes before the shell runs is served once it does.
class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;
  void SetShell(GtkShell* shell) { shell_ = shell; }
  // Serves pending signals; true once one asked to end.
  bool Requested();

 private:
  GtkShell* shell_ = nullptr;
  bool requested_ = false;
  unsigned sources_[2] = {0, 0};
};

}  // namespace gf::platform::gtk
