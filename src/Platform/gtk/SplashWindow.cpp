/*
 * Shows a borderless picture window and passes its mouse, draw and timer events to a
 * QFSplashWindow, which acts on the window through the SplashHost methods implemented here. Create
 * builds that object first and the GTK window only if it succeeded; the constructor wires the
 * signals, and ShowSplash sets the title before handing over. Source ids and one-shot callbacks
 * live in members that are cleared before the callback runs, so a callback can set up its
 * successor.
 */
#include "Platform/gtk/SplashWindow.h"

#include <utility>

#include "CustomControls/CairoImage.h"
#include "Platform/gtk/SecondaryWindow.h"

namespace gf::platform::gtk {
namespace {

// The close button is its picture alone, at the picture's size.
const char* const kButtonCss =
    "button { padding: 0; min-width: 0; min-height: 0; border: none; background: none; box-shadow: none; }";

// A desktop that never draws the splash still gets its start-up.
constexpr guint kFrameWaitMs = 1000;

// The primary monitor can be missing, for instance under Wayland; then the first one serves. With
// no monitor at all the result is null, and callers keep their zeroed rectangle.
GdkMonitor* primaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

gf::platform::Frame frameOf(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

const char* const SplashWindow::kLaunchTitle = "Starting Glintforge";
const char* const SplashWindow::kAboutTitle = "About Glintforge";

std::unique_ptr<SplashWindow> SplashWindow::Create(const std::string& resources, const std::string& version,
                                                   const std::string& build) {
  std::unique_ptr<QFSplashWindow> splash =
      QFSplashWindow::InitWithAppData(resources + "/about.png", version, build);
  if (!splash) return nullptr;
  return std::unique_ptr<SplashWindow>(
      new SplashWindow(std::move(splash), resources + "/thanks_close_button.png"));
}

SplashWindow::SplashWindow(std::unique_ptr<QFSplashWindow> splash, const std::string& closeImage)
    : splash_(std::move(splash)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, kLaunchTitle);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  // The picture's transparent corners show what lies behind, where the
  // screen can blend.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
    gtk_widget_set_visual(window_, rgba);
  // Keeps GTK from painting the theme's background under the picture, which would fill its
  // transparent parts.
  gtk_widget_set_app_paintable(window_, TRUE);
  g_signal_connect(gtk_widget_get_screen(window_), "composited-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer self) { static_cast<SplashWindow*>(self)->ShapeToPicture(); }),
                   this);

  GdkRectangle screen{0, 0, 0, 0};
  // The whole monitor counts here, panels included, while VisibleArea leaves them out.
  if (GdkMonitor* monitor = primaryMonitor()) gdk_monitor_get_geometry(monitor, &screen);
  const gf::platform::Frame content = splash_->ContentRect(frameOf(screen));
  gtk_window_set_default_size(window, content.width, content.height);
  gtk_widget_set_size_request(window_, content.width, content.height);
  gtk_window_move(window, content.x, content.y);

  GtkWidget* fixed = gtk_fixed_new();
  const gf::platform::Frame place = splash_->CloseButtonRect();
  button_ = gtk_button_new();
  gtk_button_set_relief(GTK_BUTTON(button_), GTK_RELIEF_NONE);
  gtk_button_set_image(GTK_BUTTON(button_), gtk_image_new_from_file(closeImage.c_str()));
  gtk_button_set_always_show_image(GTK_BUTTON(button_), TRUE);
  gtk_widget_set_size_request(button_, place.width, place.height);
  atk_object_set_name(gtk_widget_get_accessible(button_), "Close");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kButtonCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(button_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // Present shows everything in the window; without this it would also reveal a close button meant
  // to stay hidden.
  gtk_widget_set_no_show_all(button_, TRUE);
  gtk_fixed_put(GTK_FIXED(fixed), button_, place.x, place.y);
  gtk_container_add(GTK_CONTAINER(window_), fixed);
  g_signal_connect(button_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<SplashWindow*>(self)->splash_->CustomClose();
                   }),
                   this);

  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
  // Drawn before the close button, which GTK draws afterwards.
  g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     static_cast<SplashWindow*>(self)->splash_->View().Draw(cr);
                     return FALSE;
                   }),
                   this);
  // Connected after the default handler, so the close button is drawn too by the time FrameDrawn
  // runs. The draw handlers return FALSE because TRUE would end the emission early.
  g_signal_connect_after(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                           static_cast<SplashWindow*>(self)->FrameDrawn();
                           return FALSE;
                         }),
                         this);
  g_signal_connect(window_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<SplashWindow*>(data);
                     if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
                     self->pressed_ = true;
                     self->splash_->MouseDown({static_cast<int>(event->x), static_cast<int>(event->y)});
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "motion-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventMotion* event, gpointer data) -> gboolean {
                     auto* self = static_cast<SplashWindow*>(data);
                     if (!self->pressed_) return FALSE;
                     // Screen coordinates, unlike the press: when the window moves with the drag,
                     // a position relative to it would change under a still pointer.
                     self->splash_->MouseDragged(
                         {static_cast<int>(event->x_root), static_cast<int>(event->y_root)});
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<SplashWindow*>(data);
                     if (event->button != 1 || !self->pressed_) return FALSE;
                     self->pressed_ = false;
                     self->splash_->MouseUp();
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     gtk_widget_hide(widget);
                     return TRUE;  // hidden, kept for the next showing
                   }),
                   nullptr);
  // As About, Escape closes it as its close button does; the splash at
  // start-up takes no keys.
  SecondaryWindow::CloseOnEscape(window, [this] {
    if (gtk_widget_get_visible(button_)) splash_->CustomClose();
  });
  splash_->SetHost(this);
  ShapeToPicture();
  SetCloseButtonVisible(false);
}

// Runs at construction and again whenever compositing is switched on or off. A null region removes
// an earlier shape, so the window is a full rectangle again and blending does the rest.
void SplashWindow::ShapeToPicture() {
  if (gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  const QFSplashView& view = splash_->View();
  const gf::controls::CairoImage picture = gf::controls::NewImage(view.Width(), view.Height());
  view.Draw(gf::controls::CairoContext(cairo_create(picture.get())).get());
  // The region covers the pixels that are more than half opaque: a shape has no partial
  // transparency, so a pixel is either in or out.
  cairo_region_t* shape = gdk_cairo_region_create_from_surface(picture.get());
  gtk_widget_shape_combine_region(window_, shape);
  cairo_region_destroy(shape);
}

SplashWindow::~SplashWindow() {
  StopTimer();
  if (frameWait_ != 0) g_source_remove(frameWait_);
  // Told while the host is still set, so that calls back into this object still have somewhere to
  // go.
  splash_->WindowWillClose();
  splash_->SetHost(nullptr);
  // The screen outlives this window, so a handler left on it would be called with a freed object.
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(button_, this);
  gtk_widget_destroy(window_);
}

// Only one callback waits at a time: a second call before the frame replaces the first, which then
// never runs, and restarts the wait of 1000 ms.
void SplashWindow::AfterNextFrame(std::function<void()> then) {
  afterFrame_ = std::move(then);
  if (frameWait_ != 0) g_source_remove(frameWait_);
  frameWait_ = g_timeout_add(kFrameWaitMs, [](gpointer self) -> gboolean {
    auto* splash = static_cast<SplashWindow*>(self);
    // Forgotten first, since FrameDrawn would otherwise remove the source it is running in; the
    // return value ends it.
    splash->frameWait_ = 0;
    splash->FrameDrawn();
    return G_SOURCE_REMOVE;
  }, this);
}

// Reached from each draw and from the timeout. Whichever comes first cancels the wait and takes
// the callback, so it runs once; later draws find nothing to do.
void SplashWindow::FrameDrawn() {
  if (frameWait_ != 0) g_source_remove(frameWait_);
  frameWait_ = 0;
  if (!afterFrame_) return;
  std::function<void()> then = std::move(afterFrame_);
  // A moved-from std::function has an unspecified value, so the member is emptied explicitly.
  // Doing it before the call keeps a new request made by the callback from being wiped.
  afterFrame_ = nullptr;
  then();
}

void SplashWindow::ShowSplash(double seconds) {
  // Named before it maps: a screen reader reads the name it is shown with.
  gtk_window_set_title(GTK_WINDOW(window_), seconds == 0 ? kAboutTitle : kLaunchTitle);
  splash_->ShowSplash(seconds);
}

void SplashWindow::Present() {
  gtk_widget_show_all(window_);
  gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  if (GdkWindow* own = gtk_widget_get_window(window_)) gdk_window_raise(own);
}

void SplashWindow::OrderOut() {
  // Hidden first, so the callback finds the window already off the screen.
  gtk_widget_hide(window_);
  if (!onceHidden_) return;
  const std::function<void()> then = std::move(onceHidden_);
  onceHidden_ = nullptr;
  then();
}

// The splash takes the keyboard only while its close button shows.
void SplashWindow::SetCloseButtonVisible(bool visible) {
  gtk_widget_set_visible(button_, visible);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), visible);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), visible);
  // Focus on map helps only a window about to appear; one already showing has to be presented to
  // ask for the keyboard.
  if (visible && gtk_widget_get_visible(window_)) gtk_window_present(GTK_WINDOW(window_));
}

void SplashWindow::MoveTo(int x, int y) { gtk_window_move(GTK_WINDOW(window_), x, y); }

gf::platform::Frame SplashWindow::VisibleArea() {
  GdkRectangle area{0, 0, 0, 0};
  if (GdkMonitor* monitor = primaryMonitor()) gdk_monitor_get_workarea(monitor, &area);
  return frameOf(area);
}

// Fires once, and starting again replaces a pending timer: after StartTimer(500) and at once
// StartTimer(200), only the 200 ms one fires.
void SplashWindow::StartTimer(unsigned milliseconds) {
  StopTimer();
  timer_ = g_timeout_add(milliseconds, [](gpointer self) -> gboolean {
    auto* splash = static_cast<SplashWindow*>(self);
    // Cleared before TimerFired, which can then start another timer: clearing afterwards would
    // lose the new id, and StopTimer could not cancel it.
    splash->timer_ = 0;
    splash->splash_->TimerFired();
    return G_SOURCE_REMOVE;
  }, this);
}

// GLib source ids are never 0, so 0 stands for no timer and a repeated call does nothing.
void SplashWindow::StopTimer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace gf::platform::gtk
