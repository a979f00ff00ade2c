#include "Platform/gtk/SecondaryWindow.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace gf::platform::gtk {
namespace {

const char* const kPlacementKey = "gf-placement";
const char* const kEscapeKey = "gf-escape";

// A move the user made is told from the window manager's own settling by
// more than this.
constexpr int kMovedBy = 2;
// How long the window manager has to tell a window's frame before it maps.
constexpr std::chrono::milliseconds kExtentsWait{1000};

// The window manager's frame around a client: its borders' widths.
struct Extents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// Where the window opens and whether the user has moved it since.
struct Placement {
  bool userPlaced = false;
  GdkPoint corner{0, 0};           // the frame's top-left corner it opens at
  bool guessed = false;            // placed without knowing its frame
  GtkWindow* parent = nullptr;
  GdkRectangle settled{0, 0, 0, 0};  // the frame it came up with
  std::optional<GdkPoint> asked;     // the frame's corner the program asked for
  GdkRectangle seen{0, 0, 0, 0};     // the frame last seen while shown
  bool seenOnce = false;
};

// The frame last seen on any window: the guess when the window manager
// does not tell a frame before it maps a window.
Extents lastExtents;

bool frameOf(GtkWindow* window, GdkRectangle& frame) {
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
  if (own == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  gdk_window_get_frame_extents(own, &frame);
  return frame.width > 0 && frame.height > 0;
}

// A parent's frame as last asked of the X server: asking costs several
// round trips, a third of a window's show. Asked again once the parent has
// moved, changed size or state, mapped again, or had a property changed
// (the window manager tells a new frame's extents in one).
struct KnownFrame {
  bool known = false;
  GdkRectangle frame{0, 0, 0, 0};
};

// Ahead of the events' own signals, which a handler may stop.
gboolean forgetFrame(GtkWidget*, GdkEvent* event, gpointer data) {
  switch (event->type) {
    case GDK_CONFIGURE:
    case GDK_MAP:
    case GDK_UNMAP:
    case GDK_WINDOW_STATE:
    case GDK_PROPERTY_NOTIFY:
      static_cast<KnownFrame*>(data)->known = false;
      break;
    default:
      break;
  }
  return FALSE;
}

bool parentFrameOf(GtkWindow* parent, GdkRectangle& frame) {
  static const char* const kKnownFrameKey = "gf-known-frame";
  auto* known = static_cast<KnownFrame*>(g_object_get_data(G_OBJECT(parent), kKnownFrameKey));
  if (known == nullptr) {
    known = new KnownFrame;
    g_object_set_data_full(G_OBJECT(parent), kKnownFrameKey, known,
                           [](gpointer data) { delete static_cast<KnownFrame*>(data); });
    gtk_widget_add_events(GTK_WIDGET(parent), GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(parent, "event", G_CALLBACK(forgetFrame), known);
  }
  if (!gtk_widget_get_mapped(GTK_WIDGET(parent))) return false;
  if (!known->known) known->known = frameOf(parent, known->frame);
  frame = known->frame;
  return known->known;
}

bool readExtents(Display* display, Window window, Atom name, Extents& extents) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, name, 0, 4, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data);
  const bool found = status == Success && type == XA_CARDINAL && format == 32 && count == 4;
  if (found) {
    const auto* values = reinterpret_cast<const long*>(data);
    extents = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
               static_cast<int>(values[3])};
  }
  if (data != nullptr) XFree(data);
  return found;
}

// A window of one size has no grip to resize it by: the window manager
// knows that from the size hints, which GTK sets only as it shows the
// window (to the same values). The hints GTK set before are kept.
void fixSize(Display* display, Window window, int width, int height) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, window, &hints, &supplied) == 0) hints = XSizeHints{};
  hints.flags |= PMinSize | PMaxSize;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(display, window, &hints);
}

// The frame the window manager will draw around the window, asked before
// the window maps (a window manager that places the frame's corner where
// the client asks must be told where the corner goes). False when the
// window manager cannot tell.
bool extentsBeforeMap(GtkWindow* window, int width, int height, Extents& extents) {
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
  if (own == nullptr || !GDK_IS_X11_WINDOW(own)) return false;
  GdkScreen* screen = gdk_window_get_screen(own);
  if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return false;
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
  const Window xid = GDK_WINDOW_XID(own);
  if (!gtk_window_get_resizable(window)) fixSize(display, xid, width, height);
  const Atom name = gdk_x11_get_xatom_by_name_for_display(gdkDisplay, "_NET_FRAME_EXTENTS");
  // A frame told for an earlier showing may no longer hold: asked anew.
  XDeleteProperty(display, xid, name);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdkDisplay, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);
  // The answer is a property on the window; GDK's event queue is left alone.
  // Its change comes as an event (GDK has every toplevel report property
  // changes), so the wait ends as soon as anything arrives from the server.
  const auto deadline = std::chrono::steady_clock::now() + kExtentsWait;
  for (;;) {
    XSync(display, False);
    if (readExtents(display, xid, name, extents)) return true;
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Bounded also when the event went into Xlib's queue before the wait.
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(std::min<milliseconds::rep>(left.count(), 5)));
  }
}

// The work area of a monitor as last read. Reading it costs round trips to
// the X server at every show, so it is read again only when the desktop's
// work areas or current desktop change (properties of the root window,
// watched once) or the monitor's geometry does.
struct KnownWorkArea {
  GdkMonitor* monitor = nullptr;  // a reference held
  GdkRectangle geometry{0, 0, 0, 0};
  GdkRectangle area{0, 0, 0, 0};
};
std::vector<KnownWorkArea> knownWorkAreas;

void forgetWorkAreas() {
  for (const KnownWorkArea& known : knownWorkAreas) g_object_unref(known.monitor);
  knownWorkAreas.clear();
}

bool changesWorkArea(const char* property) {
  if (property == nullptr) return true;
  for (const char* prefix : {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_GTK_WORKAREAS"})
    if (g_str_has_prefix(property, prefix)) return true;
  return false;
}

GdkFilterReturn onRootEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify &&
      changesWorkArea(gdk_x11_get_xatom_name_for_display(static_cast<GdkDisplay*>(data), event->xproperty.atom)))
    forgetWorkAreas();
  return GDK_FILTER_CONTINUE;
}

// The root window's property changes come to the filter from now on.
void watchWorkAreas(GdkDisplay* display) {
  static GdkDisplay* watched = nullptr;
  if (watched == display || !GDK_IS_X11_DISPLAY(display)) return;
  forgetWorkAreas();
  watched = display;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, onRootEvent, display);
}

GdkRectangle workAreaOf(GdkMonitor* monitor) {
  GdkDisplay* display = gdk_monitor_get_display(monitor);
  if (!GDK_IS_X11_DISPLAY(display)) {
    GdkRectangle area{0, 0, 0, 0};
    gdk_monitor_get_workarea(monitor, &area);
    return area;
  }
  watchWorkAreas(display);
  GdkRectangle geometry{0, 0, 0, 0};
  gdk_monitor_get_geometry(monitor, &geometry);
  for (const KnownWorkArea& known : knownWorkAreas)
    if (known.monitor == monitor && gdk_rectangle_equal(&known.geometry, &geometry)) return known.area;
  KnownWorkArea read{GDK_MONITOR(g_object_ref(monitor)), geometry, {0, 0, 0, 0}};
  gdk_monitor_get_workarea(monitor, &read.area);
  knownWorkAreas.push_back(read);
  return read.area;
}

// The work area of the monitor the parent's frame is on.
GdkRectangle workAreaOf(GtkWindow* parent, const GdkRectangle& outer) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(parent));
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_point(display, outer.x + outer.width / 2, outer.y + outer.height / 2);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  return monitor != nullptr ? workAreaOf(monitor) : GdkRectangle{0, 0, 0, 0};
}

// The top-left corner of a frame of that size centred on the parent's
// frame, moved as little as keeps it inside the work area.
GdkPoint centredOn(GtkWindow* parent, const GdkRectangle& outer, int width, int height) {
  GdkPoint corner{outer.x + (outer.width - width) / 2, outer.y + (outer.height - height) / 2};
  const GdkRectangle area = workAreaOf(parent, outer);
  if (area.width > 0 && area.height > 0) {
    corner.x = std::max(area.x, std::min(corner.x, area.x + area.width - width));
    corner.y = std::max(area.y, std::min(corner.y, area.y + area.height - height));
  }
  return corner;
}

// The frame it came up with is the program's; a later frame at another
// place is the user's move (a program resize keeps the top-left corner).
// A window placed on a guess of its frame is put right once, on its first
// frame.
gboolean onConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* placement = static_cast<Placement*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  GdkRectangle frame{0, 0, 0, 0};
  if (!frameOf(window, frame)) return FALSE;
  int clientX = 0;
  int clientY = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &clientX, &clientY);
  const int clientWidth = gdk_window_get_width(gtk_widget_get_window(widget));
  const int clientHeight = gdk_window_get_height(gtk_widget_get_window(widget));
  if (frame.width >= clientWidth && frame.height >= clientHeight)
    lastExtents = {clientX - frame.x, frame.x + frame.width - clientX - clientWidth, clientY - frame.y,
                   frame.y + frame.height - clientY - clientHeight};
  const bool first = !placement->seenOnce;
  placement->seen = frame;
  placement->seenOnce = true;
  if (!first) return FALSE;
  placement->settled = frame;
  if (!placement->guessed || placement->parent == nullptr) return FALSE;
  placement->guessed = false;
  GdkRectangle outer{0, 0, 0, 0};
  if (!parentFrameOf(placement->parent, outer)) return FALSE;
  const GdkPoint corner = centredOn(placement->parent, outer, frame.width, frame.height);
  if (std::abs(corner.x - frame.x) <= 1 && std::abs(corner.y - frame.y) <= 1) return FALSE;
  placement->settled = {corner.x, corner.y, frame.width, frame.height};
  placement->asked = corner;
  gtk_window_move(window, corner.x, corner.y);
  return FALSE;
}

bool apart(const GdkRectangle& frame, const GdkPoint& corner) {
  return std::abs(frame.x - corner.x) > kMovedBy || std::abs(frame.y - corner.y) > kMovedBy;
}

// On hiding: a frame away from where it came up was the user's. The first
// frame read may be one the window manager passes through as it takes the
// window in: a frame where the program asked it to be is not a move.
void onHide(GtkWidget*, gpointer data) {
  auto* placement = static_cast<Placement*>(data);
  placement->guessed = false;
  if (!placement->seenOnce) return;
  const GdkRectangle& seen = placement->seen;
  if (apart(seen, {placement->settled.x, placement->settled.y}) &&
      (!placement->asked || apart(seen, *placement->asked))) {
    placement->userPlaced = true;
    placement->corner = {placement->seen.x, placement->seen.y};
  }
}

// A window shown again may map where its last showing left it, whatever it
// was asked since: its X window, not mapped, is moved there too.
void moveBeforeMap(GtkWindow* window, Placement& placement, const GdkPoint& corner) {
  placement.asked = corner;
  gtk_window_move(window, corner.x, corner.y);
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
  if (own != nullptr && !gtk_widget_get_mapped(GTK_WIDGET(window))) gdk_window_move(own, corner.x, corner.y);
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
  placement.guessed = false;
  placement.asked.reset();
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  // With the default gravity the window manager puts the frame's corner
  // where the window asks.
  if (placement.userPlaced) {
    moveBeforeMap(window, placement, placement.corner);
    return;
  }
  GdkRectangle outer{0, 0, 0, 0};
  if (parent == nullptr || !parentFrameOf(parent, outer)) {
    // No parent on the screen: the middle of the screen.
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  // Placed before it maps, frame and all: never moved under the user's
  // pointer once shown. The size is the one GTK asks for as it shows it.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  Extents extents;
  placement.guessed = !extentsBeforeMap(window, width, height, extents);
  if (placement.guessed) extents = lastExtents;
  const GdkPoint corner = centredOn(parent, outer, width + extents.left + extents.right,
                                    height + extents.top + extents.bottom);
  moveBeforeMap(window, placement, corner);
}

void SecondaryWindow::FramedSize(GtkWindow* window, int& width, int& height) {
  gtk_window_get_size(window, &width, &height);
  Extents extents;
  if (!extentsBeforeMap(window, width, height, extents)) extents = lastExtents;
  width += extents.left + extents.right;
  height += extents.top + extents.bottom;
}

void SecondaryWindow::Keep(GtkWindow* window, int x, int y, int, int) {
  Placement& placement = placementOf(window);
  placement.userPlaced = true;
  placement.guessed = false;
  placement.corner = {x, y};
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
