// The choosers' pictures against their plainest peers, in one run:
// - 50 layout packages with 1200×800 PNG thumbnails installed and listed by
//   the layout receiver's start-up message (25100), the chooser shown and
//   every cell drawn, against gdk-pixbuf decoding the same files;
// - the reflection of 100 pictures against a plain cairo paint of each into
//   a surface of the reflected size.
// Each in rounds of a pair taking turns to go first; the ratio is the median
// of the rounds' own. Run under tests/support/with-display. --quick: small
// input, one round.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/init.h>

#include <clocale>

#include "ChooserRig.h"
#include "CustomControls/ImageReflection.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/LayoutChooser.h"
#include "Platform/gtk/GtkToolkit.h"
#include "TempFolder.h"
#include "TempHome.h"
#include "peer_ratios.h"
#include "take_turns.h"

namespace {

using Clock = std::chrono::steady_clock;
using gf::controls::CairoContext;
using gf::controls::CairoImage;

// A picture that compresses as a real screenshot does, not as a flat fill.
CairoImage sample(int width, int height, int seed) {
  CairoImage image = gf::controls::NewImage(width, height);
  // Cairo requires a flush before the pixels are touched directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  // A xorshift generator, which would stay at zero if it started there. The start depends only on
  // the seed, so a given seed yields the same picture in every run.
  unsigned state = 2463534242u + static_cast<unsigned>(seed);
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and may exceed width * 4, so the row is found on the byte pointer
    // before the cast.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const uint32_t noise = state & 15;
      // Red rises with x, green with y, and blue depends on the seed; the noise adds 0 to 15. The
      // mask keeps a sum from spilling into the next channel: at x = 1199 of 1200 the ramp is 254,
      // and with noise 15 the 269 wraps to 13.
      row[x] = 0xff000000u | ((x * 255 / width + noise) & 255) << 16 |
               ((y * 255 / height + noise) & 255) << 8 | ((seed * 40 + noise) & 255);
    }
  }
  cairo_surface_mark_dirty(image.get());
  return image;
}

void pump() {
  // The cap ends the loop even if handlers keep queueing new events.
  for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

double timed(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Searches depth first and returns the first flow box, or null when there is none; a null widget
// fails both type checks and gives null too. The list from GTK is a copy, so only its links are
// freed.
GtkWidget* flowBoxIn(GtkWidget* widget) {
  if (GTK_IS_FLOW_BOX(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
    found = flowBoxIn(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// Finds the window by its "gf-window" tag. Windows without a tag are skipped, and if several
// match, the last in the list is returned.
GtkWidget* layoutWindow() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(w->data), "gf-window"));
    if (tag != nullptr && std::strcmp(tag, "layout_chooser") == 0) found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

// From a fresh home: the start-up message installs, unpacks and lists
// every package of the resources folder, then the chooser shows and every
// cell of its list draws.
double chooserRound(const std::string& resources, size_t expected) {
  // Declared first, so it is destroyed after everything below that may use the home.
  gf::test::TempHome home;
  auto toolkit = std::make_unique<gf::platform::gtk::GtkToolkit>();
  DispatcherManager router;
  gf::test::TestFileSystem files(&router, resources);
  auto chooser = std::make_unique<LayoutChooser>(*toolkit, &router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  router.AttachReceiver(eInterfaceLayoutChooser, chooser.get());
  // Building the objects and attaching the receivers stay outside the clock; only the two
  // messages, the event handling and the drawing count.
  const double seconds = timed([&] {
    std::string text;
    router.RouteMessage(eInterfaceLayoutChooser, eMsgLayoutChooserInit, text);
    // The text is passed by reference, so it is emptied here to give the open message an empty
    // request whatever the first one left in it.
    text.clear();
    router.RouteMessage(eInterfaceLayoutChooser, eMsgLayoutChooserOpen, text);
    // Handles the events queued by showing the window before its list is looked up and drawn.
    pump();
    GtkWidget* list = flowBoxIn(layoutWindow());
    // Every cell draws, as the list scrolls past it; recorded, not
    // rasterised, as a window only rasterises what it shows.
    cairo_surface_t* canvas = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    {
      // The canvas has no extents and so is unbounded: cells far down the list are recorded as
      // well. The inner scope ends the context before the canvas is released.
      CairoContext cr(cairo_create(canvas));
      gtk_widget_draw(list, cr.get());
    }
    cairo_surface_destroy(canvas);
  });
  // A quick round that listed too few packages, or did not show the window, must not pass as a
  // fast one.
  const bool listed = chooser->Models().size() == expected && gtk_widget_get_visible(layoutWindow());
  // Order matters: the receivers are detached while they still exist, and the chooser goes before
  // the toolkit it was given by reference. The last pump handles what the closing leaves queued,
  // so the next round does not pay for it.
  router.DeAttachReceiver(eInterfaceLayoutChooser);
  router.DeAttachReceiver(eInterfaceFileSystem);
  chooser.reset();
  toolkit.reset();
  pump();
  // A duration cannot be negative, so -1 marks failure; main tests for >= 0.
  return listed ? seconds : -1;
}

// Only decodes the PNG files at full size, without unpacking, listing or drawing. The chooser has
// to fit all of that into 1.5 times this.
double decodeRound(const std::vector<std::string>& files) {
  return timed([&] {
    for (const auto& file : files) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
      if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
  });
}

double reflectRound(const std::vector<CairoImage>& pictures) {
  return timed([&] {
    for (const auto& picture : pictures) {
      const auto reflected = gf::controls::AddReflection(picture.get(), 0.25);
      // Finishes pending drawing while the clock still runs; paintRound does the same.
      cairo_surface_flush(reflected.image.get());
    }
  });
}

double paintRound(const std::vector<CairoImage>& pictures) {
  return timed([&] {
    for (const auto& picture : pictures) {
      const int width = gf::controls::ImageWidth(picture.get());
      // The 1.25 must stay in step with the 0.25 given to AddReflection. A picture of 400×300 gets
      // a 400×375 target, of which the paint fills the upper 300 rows.
      const int height = static_cast<int>(std::floor(gf::controls::ImageHeight(picture.get()) * 1.25));
      CairoImage target = gf::controls::NewImage(width, height);
      CairoContext cr(cairo_create(target.get()));
      cairo_set_source_surface(cr.get(), picture.get(), 0, 0);
      cairo_paint(cr.get());
      cairo_surface_flush(target.get());
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  wxInitializer wx;
  // Read before GTK sees the arguments, since gtk_init_check may change argc and argv. Only the
  // first argument is looked at.
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "choosers: no display (run under tests/support/with-display)\n");
    return 1;
  }
  const int layouts = quick ? 5 : 50;
  const int reflections = quick ? 10 : 100;
  const int rounds = quick ? 1 : 5;

  gf::test::TempFolder folder("gf-bench-choosers");
  folder.makeFolder("resources");
  folder.makeFolder("resources/layouts");
  std::vector<std::string> files;
  for (int i = 0; i < layouts; ++i) {
    const std::string name = "layout" + std::to_string(i);
    folder.makeFolder(name);
    // These unpacked files are what decodeRound reads. They lie outside the resources folder,
    // which receives only the zipped packages.
    files.push_back(folder / (name + "/preview.png"));
    const CairoImage picture = sample(1200, 800, i);
    if (cairo_surface_write_to_png(picture.get(), files.back().c_str()) != CAIRO_STATUS_SUCCESS)
      return 1;
    folder.write(name + "/descriptor.json",
                 "{\"layout_name\":\"Layout " + std::to_string(i) +
                     "\",\"layout_description\":\"A layout\",\"layout_image\":\"preview.png\","
                     "\"project\":\"" + name + ".gf\"}");
    folder.write(name + "/" + name + ".gf", "{}");
    // Zipped last, when picture, descriptor and project file are all in the folder.
    gf::test::zipFolder(folder / ("resources/layouts/" + name + ".vnt"), folder / name);
  }
  // Made once, outside the timings, and shared read-only by both sides.
  std::vector<CairoImage> pictures;
  for (int i = 0; i < reflections; ++i) pictures.push_back(sample(400, 300, i));

  std::vector<double> ours;
  std::vector<double> peer;
  std::vector<double> reflect;
  std::vector<double> paint;
  const bool listed = gf::bench::takeTurns(rounds, {[&] {
                                                      ours.push_back(chooserRound(folder / "resources", files.size()));
                                                      // A false result makes takeTurns report failure, and
                                                      // main then leaves before the -1 can enter a ratio.
                                                      return ours.back() >= 0;
                                                    },
                                                    [&] {
                                                      peer.push_back(decodeRound(files));
                                                      return true;
                                                    }});
  if (!listed) {
    std::fprintf(stderr, "choosers: the layout chooser did not list the packages\n");
    return 1;
  }
  gf::bench::takeTurns(rounds, {[&] {
                                  reflect.push_back(reflectRound(pictures));
                                  return true;
                                },
                                [&] {
                                  paint.push_back(paintRound(pictures));
                                  return true;
                                }});

  // Passes the times of all rounds, not a summary, so that ratios can be taken round by round.
  gf::bench::PrintRatio(std::to_string(layouts) + " layout packages listed and drawn vs gdk-pixbuf decode", ours,
                        peer, 1.5);
  gf::bench::PrintRatio(std::to_string(reflections) + " reflections vs plain cairo paint", reflect, paint, 2.0);
  return 0;
}
