#include "Platform/gtk/GtkToolkit.h"

#include <utility>
#include <vector>

#include "Platform/gtk/FormWindows.h"

namespace gf::platform::gtk {
namespace {

const char* const kMainWindow = "main";

// A callback waiting for a dialog's answer, freed with the dialog.
struct PendingAnswer {
  DialogCallback onAnswer;
  GtkWidget* checkbox = nullptr;
  int buttons = 0;
};

void addFilters(GtkFileChooser* chooser, const std::vector<std::string>& types) {
  if (types.empty()) return;
  GtkFileFilter* filter = gtk_file_filter_new();
  std::string name;
  for (const auto& type : types) {
    gtk_file_filter_add_pattern(filter, ("*." + type).c_str());
    name += (name.empty() ? "*." : ", *.") + type;
  }
  gtk_file_filter_set_name(filter, name.c_str());
  gtk_file_chooser_add_filter(chooser, filter);
}

}  // namespace

// One piece of work handed to the main loop by another thread.
struct GtkToolkit::Sync {
  std::function<void()> work;
  bool finished = false;
};

GtkToolkit::GtkToolkit(const MyWebView::Options& webOptions)
    : mainThread_(std::this_thread::get_id()),
      webView_(std::make_unique<MyWebView>(webOptions)),
      forms_(std::make_unique<FormWindows>()) {}

GtkToolkit::~GtkToolkit() {
  ShutdownMainQueue();
  for (auto& [name, entry] : menus_) gtk_widget_destroy(entry.menu);
  for (auto& [name, entry] : menus_) g_object_unref(entry.menu);
}

GtkWindow* GtkToolkit::DialogParent() const {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_is_active(window) && gtk_widget_get_visible(GTK_WIDGET(window))) active = window;
  }
  g_list_free(windows);
  return active != nullptr ? active : mainWindow_;
}

void GtkToolkit::ShowDialog(const DialogRequest& request, DialogCallback onAnswer) {
  switch (request.kind) {
    case DialogRequest::Kind::Alert:
      ShowAlert(request, std::move(onAnswer));
      return;
    case DialogRequest::Kind::OpenPanel:
    case DialogRequest::Kind::SavePanel:
    case DialogRequest::Kind::FolderPanel:
      ShowPanel(request, std::move(onAnswer));
      return;
  }
}

// Alerts never block: the answer comes from the response signal.
void GtkToolkit::ShowAlert(const DialogRequest& request, DialogCallback onAnswer) {
  GtkWidget* dialog =
      gtk_message_dialog_new(DialogParent(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!request.informative.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             request.informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.empty() ? "Glintforge" : request.title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), request.sheet);
  const std::vector<std::string> buttons =
      request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  auto* pending = new PendingAnswer{std::move(onAnswer), nullptr, static_cast<int>(buttons.size())};
  if (!request.checkboxLabel.empty()) {
    pending->checkbox = gtk_check_button_new_with_label(request.checkboxLabel.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(pending->checkbox), request.checkboxState);
    if (request.onCheckboxToggled) {
      using Toggled = std::function<void(bool)>;
      auto toggled = [](GtkToggleButton* button, gpointer data) {
        (*static_cast<Toggled*>(data))(gtk_toggle_button_get_active(button) != FALSE);
      };
      g_signal_connect_data(pending->checkbox, "toggled", G_CALLBACK(+toggled),
                            new Toggled(request.onCheckboxToggled),
                            [](gpointer data, GClosure*) { delete static_cast<Toggled*>(data); },
                            GConnectFlags(0));
    }
    gtk_container_add(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
        pending->checkbox);
  }
  auto respond = [](GtkDialog* shown, int response, gpointer data) {
    auto* waiting = static_cast<PendingAnswer*>(data);
    DialogAnswer answer;
    answer.button = response >= 0 && response < waiting->buttons ? response : -1;
    if (waiting->checkbox != nullptr)
      answer.checkbox = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(waiting->checkbox));
    DialogCallback callback = std::move(waiting->onAnswer);
    gtk_widget_destroy(GTK_WIDGET(shown));
    if (callback) callback(answer);
  };
  g_signal_connect_data(dialog, "response", G_CALLBACK(+respond), pending,
                        [](gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); },
                        GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

void GtkToolkit::ShowPanel(const DialogRequest& request, DialogCallback onAnswer) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (request.kind == DialogRequest::Kind::SavePanel) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  if (request.kind == DialogRequest::Kind::FolderPanel)
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkFileChooserNative* panel = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), DialogParent(), action,
      request.prompt.empty() ? nullptr : request.prompt.c_str(), nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
  addFilters(chooser, request.fileTypes);
  if (!request.directory.empty()) gtk_file_chooser_set_current_folder(chooser, request.directory.c_str());
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.fileName.empty()) gtk_file_chooser_set_current_name(chooser, request.fileName.c_str());
  }
  gtk_file_chooser_set_create_folders(chooser, request.canCreateFolders ? TRUE : FALSE);
  auto* pending = new PendingAnswer{std::move(onAnswer), nullptr, 2};
  auto respond = [](GtkNativeDialog* shown, int response, gpointer data) {
    auto* waiting = static_cast<PendingAnswer*>(data);
    DialogAnswer answer;
    answer.button = response == GTK_RESPONSE_ACCEPT ? 0 : 1;
    if (answer.button == 0) {
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(shown));
      if (path != nullptr) answer.path = path;
      g_free(path);
    }
    DialogCallback callback = std::move(waiting->onAnswer);
    delete waiting;
    g_object_unref(shown);
    if (callback) callback(answer);
  };
  g_signal_connect(panel, "response", G_CALLBACK(+respond), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), request.sheet);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

void GtkToolkit::ShowWindow(const std::string& window) {
  if (window == kMainWindow) {
    if (mainWindow_ != nullptr) gtk_window_present(mainWindow_);
    return;
  }
  forms_->Show(window, mainWindow_);
}

void GtkToolkit::HideWindow(const std::string& window) {
  if (window == kMainWindow) {
    if (mainWindow_ != nullptr) gtk_widget_hide(GTK_WIDGET(mainWindow_));
    return;
  }
  forms_->Hide(window);
}

void GtkToolkit::SetWindowTitle(const std::string& window, const std::string& title) {
  if (window == kMainWindow) {
    if (mainWindow_ != nullptr) gtk_window_set_title(mainWindow_, title.c_str());
    return;
  }
  forms_->SetTitle(window, title);
}

void GtkToolkit::SetControlValue(const std::string& window, const std::string& control,
                                 const std::string& value) {
  forms_->SetValue(window, control, value);
}

std::string GtkToolkit::ControlValue(const std::string& window, const std::string& control) {
  return forms_->Value(window, control);
}

void GtkToolkit::SetWindowHandler(const std::string& window, WindowEventHandler handler) {
  forms_->SetHandler(window, std::move(handler));
}

void GtkToolkit::AddWindowItem(const std::string& window, const WindowItem& item) {
  forms_->AddItem(window, item);
}

void GtkToolkit::SelectWindowItem(const std::string& window, int index) {
  forms_->SelectItem(window, index);
}

int GtkToolkit::SelectedWindowItem(const std::string& window) {
  return forms_->SelectedItem(window);
}

GtkWidget* GtkToolkit::Menu(const std::string& name) {
  MenuEntry& entry = menus_[name];
  if (entry.menu == nullptr) entry.menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  return entry.menu;
}

void GtkToolkit::SetMenuItems(const std::string& menu, const std::vector<MenuItem>& items,
                              MenuHandler onChoose) {
  GtkWidget* shell = Menu(menu);
  menus_[menu].onChoose = std::move(onChoose);
  GList* old = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = old; child != nullptr; child = child->next)
    gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  for (const auto& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
    if (!item.tooltip.empty()) gtk_widget_set_tooltip_text(entry, item.tooltip.c_str());
    g_object_set_data(G_OBJECT(entry), "gf-tag", GINT_TO_POINTER(item.tag));
    g_object_set_data_full(G_OBJECT(entry), "gf-menu", g_strdup(menu.c_str()), g_free);
    auto chosen = [](GtkMenuItem* widget, gpointer self) {
      auto* toolkit = static_cast<GtkToolkit*>(self);
      const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "gf-menu"));
      const auto found = toolkit->menus_.find(name);
      if (found == toolkit->menus_.end() || !found->second.onChoose) return;
      const MenuHandler handler = found->second.onChoose;
      handler(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "gf-tag")));
    };
    g_signal_connect(entry, "activate", G_CALLBACK(+chosen), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
    gtk_widget_show(entry);
  }
}

void GtkToolkit::RegisterItem(const std::string& name, GtkWidget* widget) { items_[name] = widget; }

void GtkToolkit::SetItemEnabled(const std::string& item, bool enabled) {
  const auto found = items_.find(item);
  if (found != items_.end()) gtk_widget_set_sensitive(found->second, enabled ? TRUE : FALSE);
}

void GtkToolkit::SetClipboardText(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
}

std::string GtkToolkit::ClipboardText() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

bool GtkToolkit::OpenFile(const std::string& path, const std::string& app) {
  return launcher_.OpenFile(path, app);
}

bool GtkToolkit::OpenUrl(const std::string& url) { return launcher_.OpenUrl(url); }

std::vector<BrowserInfo> GtkToolkit::ListBrowsers() { return launcher_.ListBrowsers(); }

void GtkToolkit::SetShellHooks(std::function<void()> quit,
                               std::function<void()> closeMainWindow) {
  quit_ = std::move(quit);
  closeMainWindow_ = std::move(closeMainWindow);
}

// A quit held back for a save: it goes ahead only when the core says so.
void GtkToolkit::AnswerPendingQuit(bool terminate) {
  if (terminate && quit_) quit_();
}

void GtkToolkit::CloseMainWindow() {
  if (closeMainWindow_) closeMainWindow_();
}

bool GtkToolkit::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

bool GtkToolkit::RunOnMain(std::function<void()> work) {
  if (IsMainThread()) {
    work();
    return true;
  }
  auto sync = std::make_shared<Sync>();
  sync->work = std::move(work);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutDown_) return false;
  }
  struct Handoff {
    GtkToolkit* toolkit;
    std::shared_ptr<Sync> sync;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* handoff = static_cast<Handoff*>(data);
        GtkToolkit* toolkit = handoff->toolkit;
        bool run = false;
        {
          std::lock_guard<std::mutex> guard(toolkit->lock_);
          run = !toolkit->shutDown_;
        }
        if (run) handoff->sync->work();
        {
          std::lock_guard<std::mutex> guard(toolkit->lock_);
          handoff->sync->finished = true;
        }
        toolkit->done_.notify_all();
        return G_SOURCE_REMOVE;
      },
      new Handoff{this, sync}, [](gpointer data) { delete static_cast<Handoff*>(data); });
  std::unique_lock<std::mutex> guard(lock_);
  done_.wait(guard, [&] { return sync->finished || shutDown_; });
  return sync->finished && !shutDown_;
}

void GtkToolkit::RunLater(std::chrono::milliseconds delay, std::function<void()> work) {
  struct Later {
    GtkToolkit* toolkit;
    std::function<void()> work;
    unsigned id = 0;
  };
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutDown_) return;
  }
  auto* later = new Later{this, std::move(work)};
  later->id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Later*>(data);
        {
          std::lock_guard<std::mutex> guard(pending->toolkit->lock_);
          pending->toolkit->timers_.erase(pending->id);
        }
        pending->work();
        return G_SOURCE_REMOVE;
      },
      later, [](gpointer data) { delete static_cast<Later*>(data); });
  std::lock_guard<std::mutex> guard(lock_);
  timers_.insert(later->id);
}

void GtkToolkit::ShutdownMainQueue() {
  std::set<unsigned> timers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutDown_) return;
    shutDown_ = true;
    timers.swap(timers_);
  }
  done_.notify_all();
  // Nothing serves the page once the queue has ended.
  webView_->ShutdownBridge();
  for (const unsigned id : timers) g_source_remove(id);
}

void GtkToolkit::LoadPage(const std::string& html, const std::string& baseUri) {
  webView_->LoadPage(html, baseUri);
}

std::optional<std::string> GtkToolkit::CallPage(const std::string& request) {
  return webView_->CallPage(request);
}

void GtkToolkit::SetPageRequestHandler(PageRequestHandler handler) {
  webView_->SetPageRequestHandler(std::move(handler));
}

void GtkToolkit::SetPageEventHandler(PageEventHandler handler) {
  webView_->SetPageEventHandler(std::move(handler));
}

void GtkToolkit::EvaluateInPage(const std::string& script) { webView_->EvaluateInPage(script); }

void GtkToolkit::RunPageEditingCommand(const std::string& command) {
  webView_->RunEditingCommand(command);
}

}  // namespace gf::platform::gtk
