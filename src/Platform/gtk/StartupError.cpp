#include "Platform/gtk/StartupError.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <memory>

namespace gf::platform::gtk {
namespace {

struct LoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using Loop = std::unique_ptr<GMainLoop, LoopUnref>;

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

// Closing by the window manager ends the wait; the window goes afterwards.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer loop) {
  quitLoop(loop);
  return TRUE;
}

void onQuitClicked(GtkButton*, gpointer loop) { quitLoop(loop); }

GtkWidget* label(const char* text, bool bold) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(widget), 0);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(widget), 60);
  if (bold) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(widget), attributes);
    pango_attr_list_unref(attributes);
  } else {
    // The path can be copied from it.
    gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
  }
  return widget;
}

}  // namespace

// A plain window, not a GtkDialog: there is no parent to be transient for.
void ShowStartupError(const std::string& message) {
  const Loop loop(g_main_loop_new(nullptr, FALSE));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Glintforge");
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), loop.get());

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 18);
  gtk_box_pack_start(GTK_BOX(box), label("Glintforge cannot start", true), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label(message.c_str(), false), FALSE, FALSE, 0);
  GtkWidget* quit = gtk_button_new_with_label("Quit");
  gtk_widget_set_halign(quit, GTK_ALIGN_END);
  g_signal_connect(quit, "clicked", G_CALLBACK(onQuitClicked), loop.get());
  gtk_box_pack_start(GTK_BOX(box), quit, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  gtk_widget_set_can_default(quit, TRUE);
  gtk_window_set_default(GTK_WINDOW(window), quit);
  // Before the window shows: otherwise the label takes the focus first and
  // its text stays selected. Return presses the button.
  gtk_widget_grab_focus(quit);
  gtk_widget_show_all(window);

  const guint sources[] = {g_unix_signal_add(SIGTERM, quitLoop, loop.get()),
                           g_unix_signal_add(SIGINT, quitLoop, loop.get())};
  g_main_loop_run(loop.get());
  for (const guint source : sources) g_source_remove(source);
  gtk_widget_destroy(window);
  // The window's last events, so it is gone from the screen before we end.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace gf::platform::gtk
