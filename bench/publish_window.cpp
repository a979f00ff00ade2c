// The publish window's two busy moments against plain GTK, ratios printed
// at the end:
//   - 10,000 notifications (23102) sent from a worker thread into the
//     transfer sheet's list, against as many appends handed to the main
//     loop with g_main_context_invoke into a bare GtkListStore view
//     (target <= 2). The peer's hand-over is synchronous: the worker waits
//     for each row. The core's hands the rows over without waiting, in
//     bursts; its time runs until the last row is in the list. Both views
//     scroll to the new row and lay rows out at one height.
//   - 18104 {"view":18201} until the project settings window is drawn on
//     its Publish view, against a window of plain GTK with the same widgets
//     (toolbar, stack of the three pages), over the main window and centred
//     on it as ours is, shown on the same page until it is drawn
//     (target <= 1.5).
// Samples are taken in pairs taking turns to go first, so that a change of
// load falls on both alike; the ratio is the median of the pairs' own.
//
// The application core runs as the application starts it, on a scratch
// HOME made here and removed at the end. Needs a display:
//   tests/support/with-display <build>/bin/publish_window
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Delegates/AppCore.h"
#include "Delegates/AppDelegate.h"
#include "Delegates/PublishDelegate.h"
#include "Platform/gtk/GtkToolkit.h"
#include "PlainMainWindow.h"
#include "app_window_bench.h"
#include "bench_rows.h"
#include "peer_process.h"
#include "peer_ratios.h"

namespace {

constexpr int kNotifications = 10000;
constexpr int kQuickNotifications = 500;
constexpr int kListRounds = 7;
constexpr int kBlocks = 10;
constexpr int kShows = 30;
constexpr double kListTarget = 2.0;
constexpr double kShowTarget = 1.5;

using gf::bench::Clock;
using gf::bench::RunUntil;
using gf::bench::Seconds;
using gf::bench::Settle;
using gf::bench::SettleIdle;

// Waits in the loop; the worker wakes it when it ends.
bool ServeUntil(const std::atomic<bool>& done, std::chrono::seconds limit = std::chrono::seconds(300)) {
  const auto deadline = Clock::now() + limit;
  while (!done) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

std::string Line(int i) { return "layouts/Menu/images/picture-" + std::to_string(i) + ".png"; }

// Runs the work on a worker thread while the main thread serves the loop;
// the worker's own seconds.
double FromWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  double took = 0;
  std::thread worker([&] {
    const auto start = Clock::now();
    work();
    took = Seconds(start);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  const bool ended = ServeUntil(done);
  if (!ended) {
    // The worker waits for the loop: it cannot be left behind.
    std::fprintf(stderr, "publish_window: a worker did not end in time\n");
    std::_Exit(1);
  }
  worker.join();
  return took;
}

// ---- notifications -------------------------------------------------------

// 23102 from a worker, each waiting for its row, into the shown sheet;
// the list keeps growing from block to block.
// windowOnly: the window work alone, handed over as the receiver does but
// without the dispatcher (and its log lines).
double OursBlock(AppCore& core, gf::platform::gtk::GtkToolkit& toolkit, int from, int count,
                 bool windowOnly = false) {
  toolkit.ShowWindow(PublishDelegate::kTransferWindow);
  Settle();
  PublishDelegate* window = core.PublishWindow();
  const double took = FromWorker([&] {
    for (int i = from; i < from + count; ++i) {
      if (windowOnly) {
        const std::string line = Line(i);
        window->OnMain([&] { window->setNotification(line); });
        continue;
      }
      std::string text = "{\"notification\":\"" + Line(i) + "\"}";
      core.RouteMessage(23000, 23102, text);
    }
    // Until the last row is in: the hand-over does not wait for each.
    if (!windowOnly) window->OnMain([] {});
  });
  toolkit.HideWindow(PublishDelegate::kTransferWindow);
  Settle();
  return took;
}

// A bare list view in a window: one text column of fixed height rows.
class PlainList {
 public:
  PlainList() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    store_ = gtk_list_store_new(1, G_TYPE_STRING);
    view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
    g_object_unref(store_);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view_), FALSE);
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view_), TRUE);
    GtkTreeViewColumn* column =
        gtk_tree_view_column_new_with_attributes("Notifications", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view_), column);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, 520, 120);
    gtk_container_add(GTK_CONTAINER(scrolled), view_);
    gtk_container_add(GTK_CONTAINER(window_), scrolled);
  }
  ~PlainList() { gtk_widget_destroy(window_); }
  PlainList(const PlainList&) = delete;
  PlainList& operator=(const PlainList&) = delete;

  void Clear() { gtk_list_store_clear(store_); }
  int Rows() const { return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store_), nullptr); }

  double Block(int from, int count) {
    gtk_widget_show_all(window_);
    Settle();
    const double took = FromWorker([&] {
      for (int i = from; i < from + count; ++i) Append(Line(i));
    });
    gtk_widget_hide(window_);
    Settle();
    return took;
  }

 private:
  struct Handoff {
    PlainList* list;
    std::string line;
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
  };

  // From the worker: appended on the main thread, waited for.
  void Append(const std::string& line) {
    Handoff handoff{this, line, {}, {}, false};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* h = static_cast<Handoff*>(data);
          GtkTreeIter row;
          gtk_list_store_insert_with_values(h->list->store_, &row, -1, 0, h->line.c_str(), -1);
          GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(h->list->store_), &row);
          gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(h->list->view_), path, nullptr, FALSE, 0, 0);
          gtk_tree_path_free(path);
          std::lock_guard<std::mutex> guard(h->lock);
          h->done = true;
          h->cv.notify_one();
          return G_SOURCE_REMOVE;
        },
        &handoff);
    std::unique_lock<std::mutex> guard(handoff.lock);
    handoff.cv.wait(guard, [&] { return handoff.done; });
  }

  GtkWidget* window_ = nullptr;
  GtkListStore* store_ = nullptr;
  GtkWidget* view_ = nullptr;
};

struct Paired {
  std::vector<double> ours;
  std::vector<double> peer;
};

// Each round fills both lists with the whole count, in blocks taken in
// turn, so that a change of load within the round falls on both alike. A
// third fill, printed only, hands the same lines to the window controller
// alone (the sheet's list takes both fills).
Paired TimeNotifications(AppCore& core, gf::platform::gtk::GtkToolkit& toolkit) {
  const int count = gf::bench::Quick() ? kQuickNotifications : kNotifications;
  const int block = std::max(1, count / kBlocks);
  PlainList peer;
  Paired times;
  std::vector<double> windowOnly;
  for (int round = 0; round < gf::bench::Runs(kListRounds); ++round) {
    core.PublishWindow()->startUpload();
    peer.Clear();
    double ours = 0;
    double alone = 0;
    double plain = 0;
    for (int from = 0; from < count; from += block) {
      const int size = std::min(block, count - from);
      ours += OursBlock(core, toolkit, from, size);
      alone += OursBlock(core, toolkit, from, size, true);
      plain += peer.Block(from, size);
    }
    const std::string lines = toolkit.ControlValue(PublishDelegate::kTransferWindow, "notifications");
    if (std::count(lines.begin(), lines.end(), '\n') + 1 != 2 * count || peer.Rows() != count)
      throw std::runtime_error("a list does not hold every notification");
    times.ours.push_back(ours);
    times.peer.push_back(plain);
    windowOnly.push_back(alone);
  }
  std::string level;
  core.RouteMessage(20000, 20102, level);
  std::printf("  per message (medians): through 23102 %.1f us, the window controller alone %.1f us, plain GTK "
              "%.1f us; log level %s (at 19205 each dispatch writes two log lines)\n",
              gf::bench::median(times.ours) / count * 1e6, gf::bench::median(windowOnly) / count * 1e6,
              gf::bench::median(times.peer) / count * 1e6, level.c_str());
  return times;
}

// ---- the settings window on its Publish view ----------------------------

GtkWidget* FormWindow(const char* name) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), "gf-window"));
    if (tag != nullptr && std::string(tag) == name) found = GTK_WIDGET(item->data);
  }
  g_list_free(windows);
  return found;
}

// The moment a window drew its next frame.
struct Drawn {
  bool done = true;
  Clock::time_point at;

  void Watch(GtkWidget* window) {
    g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                             auto* self = static_cast<Drawn*>(data);
                             if (!self->done) self->at = Clock::now();
                             self->done = true;
                             return FALSE;
                           }),
                           this);
  }
};

const char* const kSettings = "settings";

void ShowSettingsOnPublish(AppCore& core) {
  std::string text = "{\"view\":18201}";
  core.RouteMessage(18000, 18104, text);
}

// 18104 until the window's first frame after it was shown.
double OursSettings(AppCore& core, gf::platform::gtk::GtkToolkit& toolkit, Drawn& drawn,
                    std::vector<double>& handling) {
  drawn.done = false;
  const auto start = Clock::now();
  ShowSettingsOnPublish(core);
  handling.push_back(Seconds(start));
  if (!RunUntil([&] { return drawn.done; })) throw std::runtime_error("the settings window was never drawn");
  const double took = Seconds(start, drawn.at);
  const std::string view = toolkit.ControlValue(kSettings, "view");
  if (view != "login" && view != "account")
    throw std::runtime_error("the settings window does not show its Publish view");
  toolkit.HideWindow(kSettings);
  GtkWidget* window = FormWindow(kSettings);
  RunUntil([window] { return gtk_widget_get_mapped(window) == FALSE; });
  return took;
}

// The settings window's widgets in plain GTK: a toolbar of two items over
// a stack of the General, login and account pages. Like ours it stands
// over the main window and opens centred on it (GTK's own centring).
class PlainSettings {
 public:
  explicit PlainSettings(GtkWindow* parent) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Publish");
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    GtkWidget* toolbar = gtk_toolbar_new();
    GtkToolItem* general = gtk_radio_tool_button_new(nullptr);
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(general), "General");
    GtkToolItem* publish = gtk_radio_tool_button_new_from_widget(GTK_RADIO_TOOL_BUTTON(general));
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(publish), "Publish");
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), general, -1);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), publish, -1);
    gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(publish), TRUE);
    gtk_box_pack_start(GTK_BOX(column), toolbar, FALSE, FALSE, 0);

    stack_ = gtk_stack_new();
    gtk_stack_set_homogeneous(GTK_STACK(stack_), FALSE);
    gtk_stack_add_named(GTK_STACK(stack_), Page({Labelled("Layout name", gtk_entry_new())}), "general");
    GtkWidget* password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    GtkWidget* logIn = gtk_button_new_with_label("Log In");
    gtk_widget_set_sensitive(logIn, FALSE);
    gtk_stack_add_named(GTK_STACK(stack_),
                        Page({Labelled("Korvo e-mail", gtk_entry_new()), Labelled("Korvo password", password),
                              gtk_check_button_new_with_label("Remember my Korvo login"), logIn,
                              gtk_link_button_new_with_label("https://127.0.0.1/", "See Korvo plans")}),
                        "login");
    GtkWidget* sites = gtk_tree_view_new_with_model(GTK_TREE_MODEL(gtk_list_store_new(1, G_TYPE_STRING)));
    g_object_unref(gtk_tree_view_get_model(GTK_TREE_VIEW(sites)));
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(sites),
        gtk_tree_view_column_new_with_attributes("Sites", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, 520, 120);
    gtk_container_add(GTK_CONTAINER(scrolled), sites);
    gtk_stack_add_named(GTK_STACK(stack_),
                        Page({gtk_label_new(""), gtk_button_new_with_label("Change Account"), scrolled}),
                        "account");
    gtk_box_pack_start(GTK_BOX(column), stack_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_widget_show_all(column);
    drawn_.Watch(window_);
  }
  ~PlainSettings() { gtk_widget_destroy(window_); }
  PlainSettings(const PlainSettings&) = delete;
  PlainSettings& operator=(const PlainSettings&) = delete;

  double Show() {
    drawn_.done = false;
    const auto start = Clock::now();
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "login");
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
    if (!RunUntil([this] { return drawn_.done; })) throw std::runtime_error("the plain window was never drawn");
    const double took = Seconds(start, drawn_.at);
    gtk_widget_hide(window_);
    GtkWidget* window = window_;
    RunUntil([window] { return gtk_widget_get_mapped(window) == FALSE; });
    return took;
  }

 private:
  static GtkWidget* Labelled(const char* label, GtkWidget* widget) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(label), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), widget, TRUE, TRUE, 0);
    return row;
  }
  static GtkWidget* Page(const std::vector<GtkWidget*>& widgets) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    for (GtkWidget* widget : widgets) gtk_box_pack_start(GTK_BOX(page), widget, FALSE, FALSE, 0);
    return page;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* stack_ = nullptr;
  Drawn drawn_;
};

Paired TimeSettings(AppCore& core, gf::platform::gtk::GtkToolkit& toolkit, GtkWindow* parent) {
  // The first show makes the window; the samples time showing it.
  ShowSettingsOnPublish(core);
  GtkWidget* window = FormWindow(kSettings);
  if (window == nullptr) throw std::runtime_error("18104 made no settings window");
  RunUntil([window] { return gtk_widget_get_mapped(window) != FALSE; });
  toolkit.HideWindow(kSettings);
  RunUntil([window] { return gtk_widget_get_mapped(window) == FALSE; });
  Drawn drawn;
  drawn.Watch(window);
  PlainSettings peer(parent);
  Paired times;
  std::vector<double> handling;
  gf::bench::takeTurns(gf::bench::Runs(kShows), {[&] {
                                                   SettleIdle();
                                                   times.ours.push_back(OursSettings(core, toolkit, drawn, handling));
                                                   return true;
                                                 },
                                                 [&] {
                                                   SettleIdle();
                                                   times.peer.push_back(peer.Show());
                                                   return true;
                                                 }});
  std::printf("  of which 18104 until it returns: %.3f ms (median)\n", gf::bench::median(handling) * 1e3);
  return times;
}

// Prints the line, which is also the bench/run row; false when over the target.
bool Report(const char* what, const Paired& times, double target) {
  gf::bench::PrintRatio(what, times.ours, times.peer, target);
  return gf::bench::pairedRatio(times.ours, times.peer) <= target;
}

int Main() {
  const gf::bench::ScratchHome home("gf-publish-window");  // removed on every way out
  gf::platform::gtk::GtkToolkit toolkit;
  GtkWidget* window = gf::test::plainMainWindow(toolkit, 1200, 800);
  Paired notifications;
  Paired settings;
  {
    AppDelegate app(toolkit);
    app.Start();
    if (!gf::test::waitForEditorPage(toolkit, 60)) throw std::runtime_error("the editor page did not come up");
    notifications = TimeNotifications(app.Core(), toolkit);
    settings = TimeSettings(app.Core(), toolkit, GTK_WINDOW(window));
    app.Terminate();
  }
  gtk_widget_destroy(window);
  bool ok = Report("23102 x notifications from a worker into the sheet's list, against g_main_context_invoke "
                   "appends to a bare list view",
                   notifications, kListTarget);
  ok = Report("18104 until the settings window is drawn on its Publish view, against plain GTK", settings,
              kShowTarget) &&
       ok;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return gf::bench::RunWithAppSetup(argc, argv, "publish_window", Main); }
