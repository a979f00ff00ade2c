// Three windows against plain GTK, ratios printed at the end:
//   - the main window's File menu from "show" to mapped, with the Save
//     item's rule asking the core (10103) and through it the editor page
//     (14212), against the same menu shown without asking anyone
//     (target <= 1.3);
//   - 24104 until the export result window is mapped, against a window of
//     the same widgets and texts filled and shown directly, centred on the
//     main window as ours is (target <= 1.5);
//   - 17100 sent from a worker thread until it returns, against a
//     GtkMessageDialog shown on the main thread (target <= 1.5).
// Each takes its samples in pairs taking turns to go first, with whatever
// the last sample left pending handled before each, so that a change of
// load falls on both alike; each ratio is the median of the pairs' own.
//
// The application core runs as the application starts it, with the real
// editor page in the real web view, on a scratch HOME made here and removed
// at the end. Needs a display:
//   tests/support/with-display <build>/bin/front_windows
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <curl/curl.h>
#include <wx/init.h>

#include "Delegates/AppDelegate.h"
#include "JsonHelper.h"
#include "Platform/gtk/GtkToolkit.h"
#include "PlainMainWindow.h"
#include "app_window_bench.h"
#include "peer_process.h"
#include "peer_ratios.h"

namespace {

namespace fs = boost::filesystem;
using gf::bench::Clock;

constexpr int kShows = 40;
constexpr double kTarget = 1.3;
constexpr double kWindowTarget = 1.5;

using gf::bench::RunUntil;
using gf::bench::Settle;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

using gf::bench::Seconds;

GtkWindow* ShownWindowTitled(const char* title) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    const gchar* shown = gtk_window_get_title(GTK_WINDOW(item->data));
    if (shown != nullptr && std::string(shown) == title &&
        gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

const char* const kMenuCode =
    "<ul class=\"gf-menu\"><li><a href=\"index.html\">Home</a></li>"
    "<li><a href=\"about.html\">About us</a></li><li><a href=\"contact.html\">Contact</a></li></ul>";
const char* const kExportFolder = "/tmp/Menu A_exported";

// Where a show's time goes: in the message (24104 until it returns) and
// after it until mapped. GTK maps a toplevel inside gtk_widget_show, so
// the window's own showing counts in the message's share.
struct Phases {
  double handling = 0;
  double window = 0;
};

// Samples taken in pairs back to back, the two taking turns to go first.
struct Paired {
  std::vector<double> ours;
  std::vector<double> peer;
};

// kShows pairs of one sample each, taken after the main loop settled.
Paired TakeTurns(const std::function<double()>& ours, const std::function<double()>& peer) {
  Paired times;
  const auto side = [](const std::function<double()>& sample, std::vector<double>& into) {
    return [&sample, &into] {
      Settle();
      into.push_back(sample());
      return true;
    };
  };
  gf::bench::takeTurns(kShows, {side(ours, times.ours), side(peer, times.peer)});
  return times;
}


// 24104 on the main thread until the result window is mapped.
double ShowResultWindow(AppDelegate& app, gf::platform::gtk::GtkToolkit& toolkit, const std::string& request,
                        std::vector<double>& handling, std::vector<double>& window) {
  const auto start = Clock::now();
  std::string text = request;
  app.Core().RouteMessage(24000, 24104, text);
  const auto handled = Clock::now();
  if (!RunUntil([] { return ShownWindowTitled("Export") != nullptr; }))
    throw std::runtime_error("the export result window was never mapped");
  const double took = Seconds(start);
  handling.push_back(std::chrono::duration<double>(handled - start).count());
  window.push_back(Seconds(handled));
  toolkit.HideWindow("export_result");
  RunUntil([] { return ShownWindowTitled("Export") == nullptr; });
  return took;
}

// The same widgets and texts in a window of plain GTK, made once, filled
// and shown each time. Like ours it stands over the main window and opens
// centred on it (GTK's own centring), and its folder can be selected.
class PlainResultWindow {
 public:
  explicit PlainResultWindow(GtkWindow* parent) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Plain Export");
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    for (int i = 0; i < 2; ++i) {
      GtkWidget* code = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(code), FALSE);
      gtk_text_view_set_monospace(GTK_TEXT_VIEW(code), TRUE);
      GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_widget_set_size_request(scrolled, 520, 90);
      gtk_container_add(GTK_CONTAINER(scrolled), code);
      gtk_box_pack_start(GTK_BOX(column), scrolled, TRUE, TRUE, 0);
      gtk_box_pack_start(GTK_BOX(column), gtk_button_new_with_label(i == 0 ? "Copy Header" : "Copy Menu"),
                         FALSE, FALSE, 0);
      codes_.push_back(code);
    }
    path_ = gtk_label_new("");
    gtk_label_set_selectable(GTK_LABEL(path_), TRUE);
    gtk_box_pack_start(GTK_BOX(column), path_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), gtk_button_new_with_label("Open Folder"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), gtk_button_new_with_label("Help"), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_widget_show_all(column);
  }
  ~PlainResultWindow() { gtk_widget_destroy(window_); }
  PlainResultWindow(const PlainResultWindow&) = delete;
  PlainResultWindow& operator=(const PlainResultWindow&) = delete;

  // Filled and shown until mapped, then hidden again.
  double Show(std::vector<double>& filling, std::vector<double>& showing) {
    const std::string head =
        "<!-- Start of the headers for Quillfern Glintforge -->\n<link rel='stylesheet' "
        "type='text/css' href ='Menu A/stylesheets/button-style.css'>\n<!-- End of the headers "
        "for Quillfern Glintforge -->";
    const auto start = Clock::now();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(codes_[0])), head.c_str(), -1);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(codes_[1])), kMenuCode, -1);
    gtk_label_set_text(GTK_LABEL(path_), kExportFolder);
    const auto filled = Clock::now();
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
    GtkWidget* window = window_;
    if (!RunUntil([window] { return gtk_widget_get_mapped(window) != FALSE; }))
      throw std::runtime_error("the plain window was never mapped");
    const double took = Seconds(start);
    filling.push_back(std::chrono::duration<double>(filled - start).count());
    showing.push_back(Seconds(filled));
    gtk_widget_hide(window_);
    RunUntil([window] { return gtk_widget_get_mapped(window) == FALSE; });
    return took;
  }

 private:
  GtkWidget* window_ = nullptr;
  std::vector<GtkWidget*> codes_;
  GtkWidget* path_ = nullptr;
};

// The result window and the plain one, shown in turn.
Paired TimeResultWindows(AppDelegate& app, gf::platform::gtk::GtkToolkit& toolkit, GtkWindow* parent, Phases& ours,
                         Phases& plain) {
  Json::Value members(Json::objectValue);
  members["contentMenu"] = kMenuCode;
  members["path"] = kExportFolder;
  const std::string request = JsonHelper::WriteJsonToString(members);
  PlainResultWindow peer(parent);
  std::vector<double> handling, window, filling, showing;
  const Paired times = TakeTurns([&] { return ShowResultWindow(app, toolkit, request, handling, window); },
                                 [&] { return peer.Show(filling, showing); });
  ours = {Median(handling), Median(window)};
  plain = {Median(filling), Median(showing)};
  return times;
}

// Every shown message dialog goes.
void CloseMessageDialogs() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
  g_list_free(windows);
}

// 17100 from a worker thread until it returns "{}" (the alert is up).
double WorkerAlert(AppDelegate& app) {
  std::atomic<bool> returned{false};
  double took = 0;
  std::thread worker([&] {
    const auto start = Clock::now();
    std::string text = "{\"message\":\"The upload failed.\",\"okButton\":\"OK\"}";
    app.Core().RouteMessage(17000, 17100, text);
    took = Seconds(start);
    returned = true;
  });
  RunUntil([&returned] { return returned.load(); });
  worker.join();
  CloseMessageDialogs();
  return took;
}

// A message dialog made and shown on the main thread until it is shown.
double PlainAlert(GtkWindow* parent) {
  const auto start = Clock::now();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_OK, "%s", "The upload failed.");
  gtk_widget_show_all(dialog);
  const double took = Seconds(start);
  gtk_widget_destroy(dialog);
  return took;
}

// The worker's alert and the plain one, shown in turn.
Paired TimeAlerts(AppDelegate& app, GtkWindow* parent) {
  return TakeTurns([&] { return WorkerAlert(app); }, [&] { return PlainAlert(parent); });
}

// The File menu from "show" until mapped, in pairs: with its items' rules
// (Save asking the core and through it the page), then the same menu with
// the toolkit's "show" handler blocked, so that nobody is asked and the
// items stay as the rules left them.
Paired TimeFileMenus(gf::platform::gtk::GtkToolkit& toolkit) {
  GList* tops = gtk_container_get_children(GTK_CONTAINER(toolkit.MenuBarWidget()));
  GtkWidget* file = GTK_WIDGET(tops->data);
  g_list_free(tops);
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
  // The click that opens a menu, as the menu bar would have it.
  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  click->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(file)));
  click->button.button = 1;
  click->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  const auto open = [&] {
    const auto start = Clock::now();
    gtk_menu_popup_at_widget(GTK_MENU(menu), file, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, click);
    if (!RunUntil([menu] { return gtk_widget_get_mapped(menu) != FALSE; }))
      throw std::runtime_error("the File menu was never mapped");
    const double took = Seconds(start);
    gtk_menu_popdown(GTK_MENU(menu));
    RunUntil([menu] { return gtk_widget_get_mapped(menu) == FALSE; });
    return took;
  };
  const auto rules = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
  const guint show = g_signal_lookup("show", GTK_TYPE_WIDGET);
  const Paired times = TakeTurns(open, [&] {
    if (g_signal_handlers_block_matched(menu, rules, show, 0, nullptr, nullptr, &toolkit) == 0)
      throw std::runtime_error("the File menu asks no rule when it opens");
    const double took = open();
    g_signal_handlers_unblock_matched(menu, rules, show, 0, nullptr, nullptr, &toolkit);
    return took;
  });
  gdk_event_free(click);
  return times;
}

int Main() {
  const gf::bench::ScratchHome home("gf-front-windows");  // removed on every way out
  gf::platform::gtk::GtkToolkit toolkit;
  GtkWidget* window = gf::test::plainMainWindow(toolkit, 1200, 800);
  Phases resultPhases;
  Phases plainPhases;
  Paired menus;
  Paired results;
  Paired alerts;
  {
    AppDelegate app(toolkit);
    app.Start();
    // The editor page answers the changes question once it is up.
    if (!gf::test::waitForEditorPage(toolkit, 60)) throw std::runtime_error("the editor page did not come up");
    RunUntil([] { return false; }, std::chrono::seconds(1));
    menus = TimeFileMenus(toolkit);
    results = TimeResultWindows(app, toolkit, GTK_WINDOW(window), resultPhases, plainPhases);
    alerts = TimeAlerts(app, GTK_WINDOW(window));
    app.Terminate();
  }
  gtk_widget_destroy(window);
  gf::bench::PrintRatio("File menu shown, Save asking the core and the page, against asking nobody",
                        menus.ours, menus.peer, kTarget);
  gf::bench::PrintRatio("24104 until the result window is mapped, against plain GTK", results.ours, results.peer,
                        kWindowTarget);
  std::printf("  of which: message %.3f ms, window %.3f ms; plain GTK: filling %.3f ms, window %.3f ms\n",
              resultPhases.handling * 1e3, resultPhases.window * 1e3, plainPhases.handling * 1e3,
              plainPhases.window * 1e3);
  gf::bench::PrintRatio("17100 from a worker until it returns, against a message dialog", alerts.ours, alerts.peer,
                        kWindowTarget);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return gf::bench::RunWithAppSetup(argc, argv, "front_windows", Main); }
