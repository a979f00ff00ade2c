#pragma once

// A main window as the application's shell lays it out (the toolkit's menu
// bar over the editor web view), for programs that start the core without
// the shell: tools of the tests and the benchmarks.

#include <gtk/gtk.h>

#include "Platform/gtk/GtkToolkit.h"

namespace gf::test {

// Made, handed to the toolkit as its main window and shown.
inline GtkWidget* plainMainWindow(gf::platform::gtk::GtkToolkit& toolkit, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), toolkit.MenuBarWidget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), toolkit.WebView().Widget(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  toolkit.SetMainWindow(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  return window;
}

// True once the editor page answers a call, within the seconds given.
inline bool waitForEditorPage(gf::platform::gtk::GtkToolkit& toolkit, int seconds) {
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  // Wakes the loop now and then, so that the time is checked.
  const guint tick = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool up = false;
  while (!up && g_get_monotonic_time() < deadline) {
    up = toolkit.CallPage("{\"method\":14212}").has_value();
    if (!up) g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return up;
}

}  // namespace gf::test
