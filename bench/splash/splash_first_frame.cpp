// From showSplash to the splash's first frame drawn, against a minimal GTK
// program: an undecorated window holding about.png in a GtkImage, from
// gtk_widget_show_all to its first frame drawn (target <= 1.5x, the median
// ratio of pairs taking turns to go first).
//
// Each sample is a fresh process of this program ("--trial ours|peer"),
// the two alternating, so that neither side finds the other's caches warm
// in its own process and a change of load falls on both alike. The windows
// are made before the clock starts; only showing and drawing are timed.
// Needs a display:
//   tests/support/with-display <build>/bin/splash_first_frame [--runs N]
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AppPaths.h"
#include "Platform/gtk/SplashWindow.h"
#include "bench_rows.h"
#include "take_turns.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTarget = 1.5;
constexpr int kRuns = 21;

double micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// Ours: the application's splash window.
int trialOurs() {
  auto splash = gf::platform::gtk::SplashWindow::Create(gf::platform::resourcesDir(), "1.0", "1");
  if (!splash) {
    std::fprintf(stderr, "no splash: about.png missing from %s\n", gf::platform::resourcesDir().c_str());
    return 1;
  }
  Clock::time_point drawn;
  bool done = false;
  splash->AfterNextFrame([&] {
    drawn = Clock::now();
    done = true;
  });
  const auto start = Clock::now();
  splash->ShowSplash(2);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  std::printf("%.1f\n", micros(start, drawn));
  return 0;
}

struct PeerState {
  Clock::time_point drawn;
  bool done = false;
};

// The peer: what a GTK program needs to show the picture undecorated.
int trialPeer() {
  const std::string image = gf::platform::resourcesDir() + "/about.png";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), gtk_image_new_from_file(image.c_str()));
  PeerState state;
  g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                           auto* s = static_cast<PeerState*>(data);
                           if (!s->done) s->drawn = Clock::now();
                           s->done = true;
                           return FALSE;
                         }),
                         &state);
  const auto start = Clock::now();
  gtk_widget_show_all(window);
  while (!state.done) g_main_context_iteration(nullptr, TRUE);
  std::printf("%.1f\n", micros(start, state.drawn));
  gtk_widget_destroy(window);
  return 0;
}

// One sample in a fresh process; negative when it failed.
double sample(const char* self, const char* side) {
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {self, "--trial", side, nullptr};
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                nullptr, &status, &error);
  double value = -1;
  if (ran && g_spawn_check_wait_status(status, nullptr) && out != nullptr) value = std::atof(out);
  if (error != nullptr) {
    std::fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
  }
  g_free(out);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--trial") == 0) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    return std::strcmp(argv[2], "ours") == 0 ? trialOurs() : trialPeer();
  }
  int runs = gf::bench::Runs(kRuns);
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::vector<double> ours;
  std::vector<double> peer;
  const auto side = [self](const char* which, std::vector<double>& times) {
    return [self, which, &times] {
      times.push_back(sample(self, which));
      if (times.back() >= 0) return true;
      std::fprintf(stderr, "a trial failed\n");
      return false;
    };
  };
  const bool ran = gf::bench::takeTurns(runs, {side("ours", ours), side("peer", peer)});
  g_free(self);
  if (!ran) return 1;
  const double ratio = gf::bench::pairedRatio(ours, peer);
  using gf::bench::median;
  std::printf("splash first frame: ours %.0f us, plain GTK window %.0f us (medians of %d pairs taking turns; the"
              " ratio: the pairs' median), ratio %.2f (target <= %.1f): %s\n",
              median(ours), median(peer), runs, ratio, kTarget, gf::bench::Verdict(ratio, kTarget));
  gf::bench::Row("splash_first_frame", "undecorated GtkWindow with about.png", ratio, kTarget);
  return 0;
}
