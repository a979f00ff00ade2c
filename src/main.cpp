#include <cstdio>

#include <gtk/gtk.h>

#include "Delegates/AppDelegate.h"
#include "Platform/AppPaths.h"
#include "Platform/ProgramStart.h"
#include "Platform/gtk/GtkShell.h"
#include "Platform/gtk/GtkToolkit.h"
#include "Platform/gtk/StartupError.h"
#include "TraceLineFormat.h"
#include "TraceSystem.h"

namespace {

// The primary monitor as the log's header reports it.
void describeDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
  GdkVisual* visual = gdk_screen_get_system_visual(gdk_screen_get_default());
  TraceSystem::SetDisplayInfo(area.width, area.height,
                              visual != nullptr ? gdk_visual_get_depth(visual) : 0);
}

}  // namespace

int main(int argc, char** argv) {
  // GTK would otherwise reset the locale from the environment.
  gtk_disable_setlocale();
  const gf::platform::ProgramStart start("Glintforge");
  if (!start.Ok()) {
    // Said on standard error already; started from the desktop, the user
    // sees only a window. Nothing of ours has run that would make a folder.
    if (!start.FolderProblem().empty() && gtk_init_check(&argc, &argv))
      gf::platform::gtk::ShowStartupError(start.FolderProblem());
    return 1;
  }
  const std::string resources = gf::platform::resourcesDir();
  if (!gf::platform::isDirectory(resources)) {
    std::fprintf(stderr, "Glintforge resources are missing: %s\n", resources.c_str());
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Glintforge needs a graphical display (DISPLAY or WAYLAND_DISPLAY)\n");
    return 1;
  }
  gf::platform::gtk::TerminationSignals signals;
  describeDisplay();

  gf::platform::gtk::GtkToolkit toolkit;
  // Making the web view takes a while: a request to end meanwhile is met
  // before anything starts.
  if (signals.Requested()) return 0;
  AppDelegate app(toolkit);
  gf::platform::gtk::GtkShell::Handlers handlers;
  handlers.ready = [&app] { app.Start(); };
  handlers.open = [&app](const std::vector<std::string>& paths) { app.OpenFiles(paths); };
  handlers.quitRequested = [&app] { return app.ShouldTerminate(); };
  handlers.closeRequested = [&app] { return app.WindowShouldClose(); };
  handlers.command = [&app](const std::string& command) { app.Command(command); };
  handlers.shutdown = [&app] { app.Terminate(); };
  gf::platform::gtk::GtkShell shell(toolkit, std::move(handlers));
  app.SetQuitter([&shell] { shell.Quit(); });
  app.SetWindowCloser([&shell] { shell.CloseMainWindow(); });
  app.SetSplashShower([&shell](double seconds) { shell.ShowSplash(seconds); });
  // The build is the day the program was compiled, as the log's header has it.
  shell.SetSplashText("1.0", std::to_string(tracelog::BuildNumberFromDate(wxString::FromUTF8(__DATE__))));
  toolkit.SetShellHooks([&shell] { shell.Quit(); }, [&shell] { shell.CloseMainWindow(); });
  signals.SetShell(&shell);
  const int status = shell.Run(argc, argv);
  signals.SetShell(nullptr);
  toolkit.SetShellHooks(nullptr, nullptr);
  return status;
}
