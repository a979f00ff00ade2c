/*
 * Wires the main window's GTK signals to the CustomControls rules and carries their answers back
 * to the window. Key presses become a command key for keys_, configure events may shift the window
 * down on X11, and pointer events on the grip feed resize_, whose frame turns into a new window
 * size. The constructor connects these handlers with this as their data and the destructor
 * disconnects by the same pointer, so the window and the grip must still exist when it runs.
 */
#include "Platform/gtk/MainWindowChrome.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "CustomControls/CustomContainView.h"
#include "CustomControls/CustomView.h"

namespace gf::platform::gtk {
namespace {

// Whether the key pressed is where the layout puts the keyval: the
// physical key, so Control with the key of 1 counts on AZERTY too.
bool isKeyOf(GdkKeymap* keymap, guint keyval, guint16 hardwareKeycode) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  bool found = false;
  // A keyval can sit on several keys, groups or levels, so the entries are searched until one has
  // this keycode. The array is allocated by the call when it returns TRUE and is freed here.
  if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count)) {
    for (gint i = 0; i < count && !found; ++i) found = keys[i].keycode == hardwareKeycode;
    g_free(keys);
  }
  return found;
}

// The window's background below a band of 5 px (a dark theme's too, not
// white), then the bar's widgets.
gboolean drawBar(GtkWidget* bar, cairo_t* cr, gpointer) {
  GdkRectangle dirty;
  // An empty clip leaves nothing to paint. FALSE, here and below, lets the drawing go on to the
  // bar's children.
  if (!gdk_cairo_get_clip_rectangle(cr, &dirty)) return FALSE;
  // The clip may reach past the bar (a whole exposed window): the bar
  // paints itself only.
  const GdkRectangle own{0, 0, gtk_widget_get_allocated_width(bar), gtk_widget_get_allocated_height(bar)};
  // With a bar of 800 by 32 and a clip of 0, -400, 800, 432, what remains is 0, 0, 800, 32.
  if (!gdk_rectangle_intersect(&dirty, &own, &dirty)) return FALSE;
  GtkStyleContext* style = gtk_widget_get_style_context(gtk_widget_get_toplevel(bar));
  GdkRGBA* background = nullptr;
  // The call hands out a copy of the colour, which has to be freed once fill has taken its value.
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR,
                        &background, nullptr);
  // White stands when the theme gives the window no background or a wholly transparent one.
  GdkRGBA fill{1, 1, 1, 1};
  if (background != nullptr && background->alpha > 0) fill = *background;
  if (background != nullptr) gdk_rgba_free(background);
  CustomContainView::Draw(cr, {dirty.x, dirty.y, dirty.width, dirty.height}, fill.red, fill.green, fill.blue);
  return FALSE;
}

}  // namespace

// The bar is created with a floating reference: the container that BottomBar() is packed into
// becomes its owner, and through it the owner of the grip.
MainWindowChrome::MainWindowChrome(GtkWindow* window, const std::string& resources,
                                   std::function<void(const std::string&)> commandPress)
    : window_(window) {
  keys_.SetDelegate(std::move(commandPress));
  g_signal_connect(window_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     return static_cast<MainWindowChrome*>(self)->OnKey(event);
                   }),
                   this);
  // The handler returns FALSE so that GTK's own handling of the new size still runs.
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<MainWindowChrome*>(self)->OnConfigure();
                     return FALSE;
                   }),
                   this);

  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(bar_, -1, kBottomBarHeight);
  gtk_widget_set_app_paintable(bar_, TRUE);
  g_signal_connect(bar_, "draw", G_CALLBACK(drawBar), nullptr);

  grip_ = gtk_event_box_new();
  // A window of its own, for its cursor.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(grip_), TRUE);
  const std::string image = resources + "/" + CustomResizeView::kImageName;
  gtk_container_add(GTK_CONTAINER(grip_), gtk_image_new_from_file(image.c_str()));
  // Aligned to the end, the grip keeps its natural height at the bar's lower edge instead of being
  // stretched over the bar.
  gtk_widget_set_valign(grip_, GTK_ALIGN_END);
  gtk_widget_set_tooltip_text(grip_, "Resize");
  atk_object_set_name(gtk_widget_get_accessible(grip_), "Resize");
  // Motion is asked for only while button 1 is held, so a pointer merely passing over the grip
  // sends none.
  gtk_widget_add_events(grip_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
  gtk_box_pack_end(GTK_BOX(bar_), grip_, FALSE, FALSE, 0);
  // The grip's GdkWindow exists only from realize on, so the cursor cannot be set in the
  // constructor itself.
  g_signal_connect(grip_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     GdkWindow* own = gtk_widget_get_window(widget);
                     GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(own), "se-resize");
                     // A cursor theme may lack this name; the grip then keeps the cursor it
                     // inherits.
                     if (cursor == nullptr) return;
                     gdk_window_set_cursor(own, cursor);
                     g_object_unref(cursor);
                   }),
                   nullptr);
  g_signal_connect(grip_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<MainWindowChrome*>(data);
                     if (event->button != 1) return FALSE;
                     self->gripPressed_ = true;
                     // Root coordinates are used because the grip moves with the window's corner:
                     // positions relative to the grip would shift under the drag itself.
                     self->resize_.MouseDown(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
                     return TRUE;
                   }),
                   this);
  g_signal_connect(grip_, "motion-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventMotion* event, gpointer data) -> gboolean {
                     auto* self = static_cast<MainWindowChrome*>(data);
                     if (!self->gripPressed_) return FALSE;
                     self->OnGripDrag(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
                     return TRUE;
                   }),
                   this);
  g_signal_connect(grip_, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<MainWindowChrome*>(data);
                     // Letting go of another button during a drag does not end it.
                     if (event->button != 1) return FALSE;
                     self->gripPressed_ = false;
                     return TRUE;
                   }),
                   this);
}

// The handlers hold a bare this, and an event after destruction would call into a dead object. The
// draw and realize handlers carry no such pointer and may stay connected.
MainWindowChrome::~MainWindowChrome() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(grip_, this);
}

// The window sees keys before its widgets: every key that is not one of
// the two commands goes on, or typing in the page would be lost.
bool MainWindowChrome::OnKey(const GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock, so Control+1 counts with either of them on.
  // Control+Shift+1 leaves two bits in held and fails the comparison below.
  const guint held = event->state & gtk_accelerator_get_default_mod_mask();
  const bool onlyControl = held == GDK_CONTROL_MASK;
  if (!onlyControl) return false;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(window_)));
  CustomWindow::Key key = CustomWindow::Key::Other;
  if (isKeyOf(keymap, GDK_KEY_1, event->hardware_keycode))
    key = CustomWindow::Key::One;
  else if (isKeyOf(keymap, GDK_KEY_2, event->hardware_keycode))
    key = CustomWindow::Key::Two;
  // Control with some other key comes here as Key::Other; HandleKey's answer decides whether the
  // event ends here or goes on to the widgets.
  return keys_.HandleKey(key, onlyControl, [](const char* line) { g_message("%s", line); });
}

// Tries the monitor the window is on, then the primary one, then the first. The window has no
// GdkWindow before it is realized, and with no monitor at all the result is a frame of zeros.
gf::platform::Frame MainWindowChrome::WorkArea() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_)))
    monitor = gdk_display_get_monitor_at_window(display, own);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// Only X11 gives a client its place on the screen; elsewhere the
// compositor keeps the window where it belongs.
void MainWindowChrome::OnConfigure() {
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_));
  if (own == nullptr || !GDK_IS_X11_DISPLAY(gdk_window_get_display(own))) return;
  GdkRectangle outer{0, 0, 0, 0};
  gdk_window_get_frame_extents(own, &outer);
  const auto top = CustomView::ClampedTop({outer.x, outer.y, outer.width, outer.height}, WorkArea());
  if (!top) return;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  // Only the difference is applied, so it does not matter whether GTK's position and the frame's
  // corner agree: a frame top of 10 clamped to 27 moves the window down by 17. The move can bring
  // another configure event; that ends when ClampedTop gives no value.
  gtk_window_move(window_, x, y + (*top - outer.y));
}

// Takes the larger of the two limits for each side separately: a GTK minimum of 700 by 400 gives
// 700 by 480.
CustomResizeView::Size MainWindowChrome::Minimum() const {
  GtkRequisition least{0, 0};
  gtk_widget_get_preferred_size(GTK_WIDGET(window_), &least, nullptr);
  return {std::max(kMinimumWidth, least.width), std::max(kMinimumHeight, least.height)};
}

// Relies on the MouseDown that the button press gave resize_. The window's frame is read anew at
// each motion, and of the answer only the size is applied, not x and y.
void MainWindowChrome::OnGripDrag(int screenX, int screenY) {
  gf::platform::Frame now;
  gtk_window_get_position(window_, &now.x, &now.y);
  gtk_window_get_size(window_, &now.width, &now.height);
  const gf::platform::Frame next = resize_.MouseDragged(screenX, screenY, now, Minimum(), WorkArea());
  // Motion that leaves the size as it is, such as a drag beyond a limit, sends no resize request.
  if (next.width != now.width || next.height != now.height)
    gtk_window_resize(window_, next.width, next.height);
}

}  // namespace gf::platform::gtk
