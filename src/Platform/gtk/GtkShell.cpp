#include "Platform/gtk/GtkShell.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "Platform/AppPaths.h"
#include "Platform/gtk/GtkToolkit.h"
#include "Platform/gtk/MainWindowChrome.h"
#include "Platform/gtk/SplashWindow.h"

namespace gf::platform::gtk {
namespace {

struct Command {
  GtkShell::Handlers* handlers;
  std::string name;
};

void runCommand(GtkWidget*, gpointer data) {
  auto* command = static_cast<Command*>(data);
  if (command->handlers->command) command->handlers->command(command->name);
}

void freeCommand(gpointer data, GClosure*) { delete static_cast<Command*>(data); }

// The header bar shows the window's title ("Glintforge - name") in two
// parts: the program's, which gives way first when the window narrows, and
// the project's, which keeps room for a name of common length.
constexpr const char* kTitleSeparator = " - ";
constexpr int kNameLeastChars = 12;
const char* const kProgramPart = "gf-title-program";
const char* const kNamePart = "gf-title-name";

GtkWidget* titleLabel(PangoEllipsizeMode ellipsize) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
  return label;
}

void showTitle(GtkWindow* window, GtkWidget* title) {
  const char* whole = gtk_window_get_title(window);
  const std::string text = whole != nullptr ? whole : "";
  const std::size_t cut = text.find(kTitleSeparator);
  const std::size_t split = cut == std::string::npos ? text.size() : cut + std::string(kTitleSeparator).size();
  GtkWidget* name = GTK_WIDGET(g_object_get_data(G_OBJECT(title), kNamePart));
  gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(title), kProgramPart)), text.substr(0, split).c_str());
  gtk_label_set_text(GTK_LABEL(name), text.substr(split).c_str());
  gtk_widget_set_visible(name, split < text.size());
}

GtkWidget* titleParts(GtkWindow* window) {
  GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // The theme's title look (its font, its padding) around both parts.
  gtk_style_context_add_class(gtk_widget_get_style_context(title), GTK_STYLE_CLASS_TITLE);
  GtkWidget* program = titleLabel(PANGO_ELLIPSIZE_END);
  GtkWidget* name = titleLabel(PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(GTK_LABEL(name), kNameLeastChars);
  gtk_box_pack_start(GTK_BOX(title), program, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(title), name, FALSE, FALSE, 0);
  g_object_set_data(G_OBJECT(title), kProgramPart, program);
  g_object_set_data(G_OBJECT(title), kNamePart, name);
  gtk_widget_show(program);
  gtk_widget_show(title);
  showTitle(window, title);
  // Gone with the title, the handler goes too.
  g_signal_connect_object(window, "notify::title", G_CALLBACK(+[](GtkWindow* own, GParamSpec*, gpointer parts) {
                            showTitle(own, GTK_WIDGET(parts));
                          }),
                          title, GConnectFlags(0));
  return title;
}

}  // namespace

const char* const GtkShell::kApplicationId = "com.quillfern.Glintforge";

GtkShell::GtkShell(GtkToolkit& toolkit, Handlers handlers)
    : toolkit_(toolkit), handlers_(std::move(handlers)) {
  app_ = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app_, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<GtkShell*>(self)->Startup();
                   }),
                   this);
  g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<GtkShell*>(self)->PresentMainWindow();
                   }),
                   this);
  g_signal_connect(app_, "open",
                   G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     std::vector<std::string> paths;
                     for (gint i = 0; i < count; ++i) {
                       gchar* path = g_file_get_path(files[i]);
                       if (path != nullptr) paths.emplace_back(path);
                       g_free(path);
                     }
                     if (shell->handlers_.open) shell->handlers_.open(paths);
                   }),
                   this);
  g_signal_connect(app_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     if (shell->handlers_.shutdown) shell->handlers_.shutdown();
                   }),
                   this);
}

GtkShell::~GtkShell() {
  chrome_.reset();
  if (splash_) splash_->OnceHidden(nullptr);
  splash_.reset();
  g_signal_handlers_disconnect_by_data(app_, this);
  g_object_unref(app_);
}

int GtkShell::Run(int argc, char** argv) {
  return g_application_run(G_APPLICATION(app_), argc, argv);
}

TerminationSignals::TerminationSignals() {
  auto onSignal = [](gpointer self) -> gboolean {
    auto* signals = static_cast<TerminationSignals*>(self);
    signals->requested_ = true;
    if (signals->shell_ != nullptr) signals->shell_->Quit();
    return G_SOURCE_CONTINUE;
  };
  sources_[0] = g_unix_signal_add(SIGTERM, onSignal, this);
  sources_[1] = g_unix_signal_add(SIGINT, onSignal, this);
}

bool TerminationSignals::Requested() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  return requested_;
}

TerminationSignals::~TerminationSignals() {
  for (const unsigned source : sources_) g_source_remove(source);
}

void GtkShell::Quit() {
  if (holding_) g_application_release(G_APPLICATION(app_));
  holding_ = false;
  chrome_.reset();
  if (splash_) splash_->OnceHidden(nullptr);
  splash_.reset();
  if (window_ != nullptr) gtk_widget_destroy(window_);
  window_ = nullptr;
  g_application_quit(G_APPLICATION(app_));
}

// While the launch splash is up the main window waits for it to go (the
// application's activation comes right after its start-up).
void GtkShell::PresentMainWindow() {
  if (window_ == nullptr || splashFirst_) return;
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkShell::CloseMainWindow() {
  if (window_ == nullptr || !gtk_widget_get_visible(window_)) return;
  if (!handlers_.closeRequested || handlers_.closeRequested()) gtk_widget_hide(window_);
}

void GtkShell::SetSplashText(std::string version, std::string build) {
  splashVersion_ = std::move(version);
  splashBuild_ = std::move(build);
}

void GtkShell::ShowSplash(double seconds) {
  if (splash_) splash_->ShowSplash(seconds);
}

void GtkShell::Startup() {
  // The process stays while its window is hidden, until it quits.
  g_application_hold(G_APPLICATION(app_));
  holding_ = true;
  BuildWindow();
  splash_ = SplashWindow::Create(gf::platform::resourcesDir(), splashVersion_, splashBuild_);
  if (!splash_) {
    g_warning("The splash picture could not be loaded");
    gtk_widget_show_all(window_);
    QueueReady();
    return;
  }
  // The splash comes first and the start-up work waits for it to be on
  // the screen; the main window (whose web view holds the main loop a
  // while as it starts, which would hold the splash's timer too) once the
  // splash has gone.
  gtk_widget_show_all(gtk_window_get_titlebar(GTK_WINDOW(window_)));
  gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window_)));
  // A main window already shown (and maybe closed by the user since) is
  // left as it is.
  splashFirst_ = true;
  splash_->OnceHidden([this] {
    splashFirst_ = false;
    if (window_ != nullptr && !windowShown_) gtk_widget_show(window_);
  });
  splash_->AfterNextFrame([this] { QueueReady(); });
  splash_->ShowSplash(QFSplashWindow::kLaunchSeconds);
}

void GtkShell::QueueReady() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        if (shell->handlers_.ready) shell->handlers_.ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

GtkWidget* GtkShell::CommandButton(const char* label, const char* command) {
  GtkWidget* button = gtk_button_new_with_label(label);
  g_signal_connect_data(button, "clicked", G_CALLBACK(runCommand), new Command{&handlers_, command},
                        freeCommand, GConnectFlags(0));
  return button;
}

void GtkShell::BuildWindow() {
  window_ = gtk_application_window_new(app_);
  gtk_window_set_title(GTK_WINDOW(window_), "Glintforge");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
  gtk_window_set_icon_name(GTK_WINDOW(window_), kApplicationId);
  toolkit_.SetMainWindow(GTK_WINDOW(window_));
  g_signal_connect(window_, "show",
                   G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<GtkShell*>(self)->windowShown_ = true; }),
                   this);
  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkShell*>(self)->CloseMainWindow();
                     return TRUE;  // hidden or kept, never destroyed
                   }),
                   this);

  // Control+1 and Control+2 by their keys; the menu bar owns every other
  // shortcut.
  chrome_ = std::make_unique<MainWindowChrome>(
      GTK_WINDOW(window_), gf::platform::resourcesDir(), [this](const std::string& press) {
        if (handlers_.command) handlers_.command(press);
      });

  // The toolbar: the commands a user reaches most, and those whose menu
  // items stay disabled (there the button is the way in). Elements, Design
  // and Theme are the page's own tabs and the View menu's. Its buttons are
  // always there to use, apart from Save and Revert to Saved, which the
  // core switches.
  GtkWidget* bar = gtk_header_bar_new();
  // Closer than the theme's default, so that the window narrows further
  // with every button and the project's name in place.
  g_object_set(bar, "spacing", 3, nullptr);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), titleParts(GTK_WINDOW(window_)));
  GtkWidget* save = CommandButton("Save", "save");
  toolkit_.RegisterItem("save", save);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), save);
  // Revert to Saved once the project has a saved file to go back to.
  GtkWidget* revert = CommandButton("Revert to Saved", "revert");
  gtk_widget_set_sensitive(revert, FALSE);
  toolkit_.RegisterItem("revert", revert);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), revert);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), CommandButton("Publish", "publish"));
  gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), CommandButton("Settings", "settings"));
  GtkWidget* browsers = gtk_menu_button_new();
  gtk_button_set_label(GTK_BUTTON(browsers), "Preview in");
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(browsers), toolkit_.Menu("browsers"));
  gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), browsers);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), CommandButton("Preview", "preview"));
  gtk_window_set_titlebar(GTK_WINDOW(window_), bar);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), toolkit_.MenuBarWidget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), toolkit_.WebView().Widget(), TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(column), chrome_->BottomBar(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
}

}  // namespace gf::platform::gtk
