/* A GTK 3 program with nothing else in it: a main window that opens a
   GtkFileChooserDialog every 3 s and destroys it 1 s later. */
#include <gtk/gtk.h>

static GtkWidget *mainwin, *dialog;

static gboolean close_dialog(gpointer unused) {
  (void)unused;
  if (dialog != NULL) gtk_widget_destroy(dialog);
  dialog = NULL;
  return G_SOURCE_REMOVE;
}

static gboolean open_dialog(gpointer unused) {
  (void)unused;
  dialog = gtk_file_chooser_dialog_new("Minimal Chooser", GTK_WINDOW(mainwin), GTK_FILE_CHOOSER_ACTION_SAVE,
                                       "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, NULL);
  gtk_widget_show(dialog);
  g_timeout_add(1000, close_dialog, NULL);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  g_set_prgname("chooser_min");
  mainwin = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(mainwin), "Minimal main");
  gtk_window_set_default_size(GTK_WINDOW(mainwin), 400, 300);
  g_signal_connect(mainwin, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(mainwin);
  g_timeout_add(3000, open_dialog, NULL);
  gtk_main();
  return 0;
}
