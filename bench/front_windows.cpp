// The main window's File menu from "show" to mapped, with the Save item's
// rule asking the core (10103) and through it the editor page (14212), as
// the application does, against the same menu whose items all answer yes
// without asking anyone. Ratio printed at the end (target <= 1.3).
//
// The application core runs as the application starts it, with the real
// editor page in the real web view, on a scratch HOME made here and removed
// at the end. Needs a display:
//   tests/support/with-display <build>/bin/front_windows
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <curl/curl.h>
#include <wx/init.h>

#include "Delegates/AppDelegate.h"
#include "Platform/gtk/GtkToolkit.h"
#include "peer_ratios.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShows = 40;
constexpr double kTarget = 1.3;

bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// A scratch home below the temporary folder, removed with all below it.
struct ScratchHome {
  fs::path root;
  ScratchHome() {
    root = fs::temp_directory_path() / fs::unique_path("gf-front-windows-%%%%-%%%%");
    fs::create_directories(root);
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const fs::path place = std::string(name) == "HOME" ? root : root / name;
      fs::create_directories(place);
      ::setenv(name, place.c_str(), 1);
    }
  }
  ~ScratchHome() {
    boost::system::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Median seconds from "show" of the File menu until it is mapped.
double TimeFileMenu(GtkWidget* menuBar) {
  GList* tops = gtk_container_get_children(GTK_CONTAINER(menuBar));
  GtkWidget* file = GTK_WIDGET(tops->data);
  g_list_free(tops);
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
  std::vector<double> times;
  for (int i = 0; i < kShows; ++i) {
    const auto start = Clock::now();
    gtk_menu_popup_at_widget(GTK_MENU(menu), file, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                             nullptr);
    if (!RunUntil([menu] { return gtk_widget_get_mapped(menu) != FALSE; }))
      throw std::runtime_error("the File menu was never mapped");
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    gtk_menu_popdown(GTK_MENU(menu));
    RunUntil([menu] { return gtk_widget_get_mapped(menu) == FALSE; });
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int Main() {
  ScratchHome home;
  gf::platform::gtk::GtkToolkit toolkit;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), toolkit.MenuBarWidget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), toolkit.WebView().Widget(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  toolkit.SetMainWindow(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  double with = 0;
  double without = 0;
  {
    AppDelegate app(toolkit);
    app.Start();
    // The editor page answers the changes question once it is up.
    const bool up = RunUntil([&toolkit] {
      return toolkit.CallPage("{\"method\":14212}").has_value();
    });
    if (!up) throw std::runtime_error("the editor page did not come up");
    RunUntil([] { return false; }, std::chrono::seconds(1));
    with = TimeFileMenu(toolkit.MenuBarWidget());
    gf::platform::MenuBarHandlers plain;
    plain.validate = [](const std::string&) { return true; };
    toolkit.SetMenuBar(AppDelegate::MenuBar(), plain);
    without = TimeFileMenu(toolkit.MenuBarWidget());
    app.Terminate();
  }
  gtk_widget_destroy(window);
  gf::bench::PrintRatio("File menu shown, Save asking the core and the page, against no rule",
                        with, without, kTarget);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  ::setenv("NO_AT_BRIDGE", "1", 0);
  gtk_disable_setlocale();
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  struct CurlGlobal {
    ~CurlGlobal() { curl_global_cleanup(); }
  } curlGlobal;
  wxInitializer wx;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "front_windows needs a display\n");
    return 1;
  }
  try {
    return Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "front_windows: %s\n", e.what());
    return 1;
  }
}
