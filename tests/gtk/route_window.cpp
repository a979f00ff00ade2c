// Shows one of the application's windows for a test that looks at it from
// outside (AT-SPI, screenshots, the clipboard): the core started as the
// application starts it, with the editor page in a main window, then each
// message of the command line routed to it on the main thread.
//   route_window RECEIVER MESSAGE JSON [RECEIVER MESSAGE JSON ...]
// "24000 success PATH" shows the export success window, which no message
// shows, through the export receiver itself.
// Prints "routed" once the last message returned, then runs until SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <wx/init.h>

#include "Delegates/AppDelegate.h"
#include "Interfaces/IExport.h"
#include "Platform/gtk/GtkToolkit.h"
#include "PlainMainWindow.h"

namespace {

constexpr int kShowSuccess = -1;

struct Message {
  int receiver;
  int id;
  std::string text;
};

void route(AppDelegate& app, const Message& message) {
  if (message.id != kShowSuccess) {
    std::string text = message.text;
    app.Core().RouteMessage(message.receiver, message.id, text);
    return;
  }
  if (auto* exporter = dynamic_cast<IExport*>(app.Core().Receiver(message.receiver)))
    exporter->showSuccessExport(message.text);
}

int run(const std::vector<Message>& messages) {
  gf::platform::gtk::GtkToolkit toolkit;
  GtkWidget* window = gf::test::plainMainWindow(toolkit, 900, 700);
  gtk_window_set_title(GTK_WINDOW(window), "Main");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, loop);
  {
    AppDelegate app(toolkit);
    app.Start();
    if (!gf::test::waitForEditorPage(toolkit, 60)) {
      std::fprintf(stderr, "route_window: the editor page did not come up\n");
      return 1;
    }
    for (const Message& message : messages) route(app, message);
    std::printf("routed\n");
    std::fflush(stdout);
    g_main_loop_run(loop);
    app.Terminate();
  }
  g_main_loop_unref(loop);
  gtk_widget_destroy(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  gtk_disable_setlocale();
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  struct CurlGlobal {
    ~CurlGlobal() { curl_global_cleanup(); }
  } curlGlobal;
  wxInitializer wx;
  g_set_prgname("gf-route-window");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "route_window needs a display\n");
    return 1;
  }
  std::vector<Message> messages;
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: route_window RECEIVER MESSAGE JSON [...]\n");
    return 2;
  }
  for (int i = 1; i + 2 < argc; i += 3)
    messages.push_back({std::atoi(argv[i]),
                        std::string(argv[i + 1]) == "success" ? kShowSuccess : std::atoi(argv[i + 1]),
                        argv[i + 2]});
  return run(messages);
}
