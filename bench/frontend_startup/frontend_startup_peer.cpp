// The peer of bench/frontend_startup/run: a minimal WebKitGTK program that
// shows a window with one web view, loads the given page text with the
// given base address, prints "load-finished" when WebKit reports it and
// exits 0 (1 when nothing loaded within 30 s).
//   frontend_startup_peer PAGE_FILE BASE_URI
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("load-finished\n");
  std::fflush(stdout);
  gtk_main_quit();
}

gboolean onTimeout(gpointer failed) {
  *static_cast<bool*>(failed) = true;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frontend_startup_peer PAGE_FILE BASE_URI\n");
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "frontend_startup_peer needs a display\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), argv[2]);
  bool failed = false;
  g_timeout_add_seconds(30, onTimeout, &failed);
  gtk_main();
  return failed ? 1 : 0;
}
