#include "Platform/gtk/SecondaryWindow.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace gf::platform::gtk {
namespace {

const char* const kPlacementKey = "gf-placement";
const char* const kEscapeKey = "gf-escape";

// A move the user made is told from the window manager's own settling by
// more than this.
constexpr int kMovedBy = 2;
// The window manager may answer a move with a frame a pixel off; a few
// corrections at most, never a loop.
constexpr int kCorrections = 3;

// The window's place as the program placed it and as X has it now.
struct Placement {
  GtkWindow* parent = nullptr;
  bool userPlaced = false;
  GdkRectangle placed{0, 0, 0, 0};  // the frame the program asked for
  GdkRectangle seen{0, 0, 0, 0};    // the frame last seen while shown
  bool seenOnce = false;
  int corrections = 0;              // left while the first frames come
};

// The size of the window manager's frame around a client, as last seen on
// any window: the first show of a window is placed with it already.
struct Decoration {
  int width = 0;
  int height = 0;
};
Decoration lastDecoration;

bool frameOf(GtkWindow* window, GdkRectangle& frame) {
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
  if (own == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  gdk_window_get_frame_extents(own, &frame);
  return frame.width > 0 && frame.height > 0;
}

GdkRectangle workAreaOf(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window)))
    monitor = gdk_display_get_monitor_at_window(display, own);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The frame's top-left corner that centres a frame of that size on the
// parent's frame, kept inside the work area where it fits.
GdkPoint centred(GtkWindow* parent, int width, int height) {
  GdkRectangle outer{0, 0, 0, 0};
  frameOf(parent, outer);

  GdkPoint corner{outer.x + (outer.width - width) / 2, outer.y + (outer.height - height) / 2};
  const GdkRectangle area = workAreaOf(parent);
  if (area.width > 0 && area.height > 0) {
    corner.x = std::max(area.x, std::min(corner.x, area.x + area.width - width));
    corner.y = std::max(area.y, std::min(corner.y, area.y + area.height - height));
  }
  return corner;
}

// The size the window's frame will have once shown.
void expectedFrameSize(GtkWindow* window, int& width, int& height) {
  GdkRectangle frame{0, 0, 0, 0};
  if (frameOf(window, frame)) {
    width = frame.width;
    height = frame.height;
    return;
  }
  GtkRequisition natural{0, 0};
  gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &natural);
  int defaultWidth = -1;
  int defaultHeight = -1;
  gtk_window_get_default_size(window, &defaultWidth, &defaultHeight);
  width = std::max(natural.width, defaultWidth) + lastDecoration.width;
  height = std::max(natural.height, defaultHeight) + lastDecoration.height;
}

void moveFrameTo(GtkWindow* window, Placement& placement, int x, int y, int width, int height) {
  placement.placed = {x, y, width, height};
  // With the default gravity a window manager puts the frame's corner there.
  gtk_window_move(window, x, y);
}

// Each frame the window takes while shown: the first ones are put right
// on the parent (the frame's real size is known only now), later ones are
// the user's moves.
gboolean onConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* placement = static_cast<Placement*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  GdkRectangle frame{0, 0, 0, 0};
  if (!frameOf(window, frame)) return FALSE;
  placement->seen = frame;
  placement->seenOnce = true;
  int clientWidth = 0;
  int clientHeight = 0;
  gtk_window_get_size(window, &clientWidth, &clientHeight);
  if (frame.width >= clientWidth && frame.height >= clientHeight)
    lastDecoration = {frame.width - clientWidth, frame.height - clientHeight};
  if (placement->corrections <= 0 || placement->userPlaced || placement->parent == nullptr) return FALSE;
  const GdkPoint wanted = centred(placement->parent, frame.width, frame.height);
  if (std::abs(wanted.x - frame.x) <= 1 && std::abs(wanted.y - frame.y) <= 1) {
    // There: what moves it from now on is the user.
    placement->corrections = 0;
    placement->placed = frame;
  } else if (wanted.x != placement->placed.x || wanted.y != placement->placed.y) {
    // Events of the frame before the last move come first: a new move
    // only for a new place. A frame that grew while the window came up
    // (its real size is known only now) is no correction of the window
    // manager's: only those are counted.
    const bool resized = frame.width != placement->placed.width || frame.height != placement->placed.height;
    if (!resized) --placement->corrections;
    moveFrameTo(window, *placement, wanted.x, wanted.y, frame.width, frame.height);
  }
  return FALSE;
}

// On hiding: a frame away from where the program put it was the user's.
void onHide(GtkWidget*, gpointer data) {
  auto* placement = static_cast<Placement*>(data);
  placement->corrections = 0;
  if (!placement->seenOnce) return;
  if (std::abs(placement->seen.x - placement->placed.x) > kMovedBy ||
      std::abs(placement->seen.y - placement->placed.y) > kMovedBy) {
    placement->userPlaced = true;
    placement->placed = placement->seen;
  }
}

Placement& placementOf(GtkWindow* window) {
  auto* placement = static_cast<Placement*>(g_object_get_data(G_OBJECT(window), kPlacementKey));
  if (placement != nullptr) return *placement;
  placement = new Placement;
  g_object_set_data_full(G_OBJECT(window), kPlacementKey, placement,
                         [](gpointer data) { delete static_cast<Placement*>(data); });
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), placement);
  g_signal_connect(window, "hide", G_CALLBACK(onHide), placement);
  return *placement;
}

}  // namespace

void SecondaryWindow::Place(GtkWindow* window, GtkWindow* parent) {
  // Setting the same parent again is not free: GTK drops and remakes the link.
  if (parent != nullptr && gtk_window_get_transient_for(window) != parent)
    gtk_window_set_transient_for(window, parent);
  Placement& placement = placementOf(window);
  placement.parent = parent;
  // Shown already: it stays where it is.
  if (gtk_widget_get_visible(GTK_WIDGET(window))) return;
  placement.seenOnce = false;
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  if (placement.userPlaced) {
    moveFrameTo(window, placement, placement.placed.x, placement.placed.y, placement.placed.width,
                placement.placed.height);
    return;
  }
  GdkRectangle outer{0, 0, 0, 0};
  if (parent == nullptr || !frameOf(parent, outer)) {
    // No parent on the screen: the middle of the screen.
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  int width = 0;
  int height = 0;
  expectedFrameSize(window, width, height);
  const GdkPoint corner = centred(parent, width, height);
  moveFrameTo(window, placement, corner.x, corner.y, width, height);
  placement.corrections = kCorrections;
}

void SecondaryWindow::Keep(GtkWindow* window, int x, int y, int width, int height) {
  Placement& placement = placementOf(window);
  placement.userPlaced = true;
  placement.corrections = 0;
  placement.placed = {x, y, width, height};
}

void SecondaryWindow::CloseOnEscape(GtkWindow* window, std::function<void()> onEscape) {
  using Escape = std::function<void()>;
  g_object_set_data_full(G_OBJECT(window), kEscapeKey, new Escape(std::move(onEscape)),
                         [](gpointer data) { delete static_cast<Escape*>(data); });
  if (g_signal_handler_find(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                            const_cast<char*>(kEscapeKey)) != 0)
    return;
  // After the window's own handling, which gives the focused widget the
  // key first: an open pop-up or a text field's input method keeps it.
  g_signal_connect_after(window, "key-press-event",
                         G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                           const guint held = event->state & gtk_accelerator_get_default_mod_mask();
                           if (event->keyval != GDK_KEY_Escape || held != 0) return FALSE;
                           auto* escape = static_cast<Escape*>(g_object_get_data(G_OBJECT(widget), kEscapeKey));
                           if (escape == nullptr || !*escape) return FALSE;
                           const Escape run = *escape;  // may replace itself
                           run();
                           return TRUE;
                         }),
                         const_cast<char*>(kEscapeKey));
}

}  // namespace gf::platform::gtk
