#include <clocale>
#include <csignal>
#include <cstdio>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/init.h>

#include "Platform/AppPaths.h"

namespace {

gboolean quitOnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;  // removed by main once the loop has ended
}

}  // namespace

int main(int argc, char** argv) {
  // GTK would otherwise reset the locale from the environment.
  gtk_disable_setlocale();
  if (!std::setlocale(LC_ALL, "C.UTF-8")) {
    std::fprintf(stderr, "Glintforge needs the C.UTF-8 locale\n");
    return 1;
  }
  wxInitializer wx;
  if (!wx.IsOk()) {
    std::fprintf(stderr, "Glintforge could not initialise the wxWidgets library\n");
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

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Glintforge");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 700);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const guint sigterm = g_unix_signal_add(SIGTERM, quitOnSignal, nullptr);
  gtk_widget_show_all(window);

  gtk_main();

  g_source_remove(sigterm);
  return 0;
}
