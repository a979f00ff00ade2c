/*
 * Puts up dialogs, file panels, menus, named windows and the web page's calls on GTK, and takes
 * work from other threads onto the main loop. Window calls go by name: "main" is the window given
 * to SetMainWindow, names the choosers know go to them, the rest to the forms. Dialogs return at
 * once and answer later through a callback taken out before the dialog is destroyed. Menu items
 * are kept by name in menus_, so menus already built can be refilled. Other threads' work waits
 * under lock_ in posted_ or a Sync, until ShutdownMainQueue sets shutDown_ and such work is
 * refused.
 */
#include "Platform/gtk/GtkToolkit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/PanelRules.h"
#include "Platform/gtk/ChooserWindows.h"
#include "Platform/gtk/FormWindows.h"
#include "Platform/gtk/HelpWindow.h"
#include "Platform/gtk/SecondaryWindow.h"

namespace gf::platform::gtk {
namespace {

// Tested before the choosers and forms are asked, so a window of theirs with this name could not
// be shown, hidden or retitled through the toolkit.
const char* const kMainWindow = "main";

// A callback waiting for a dialog's answer, freed with the dialog.
struct PendingAnswer {
  DialogCallback onAnswer;
  // Belongs to the dialog; null when the request has no checkbox label.
  GtkWidget* checkbox = nullptr;
  // Responses from 0 to one less than this are button indices; others are reported as -1.
  int buttons = 0;
};

// Builds one filter that lets a file through when it fits either an extension or a MIME type, and
// names it after the extensions: "gf" and "txt" show as "*.gf, *.txt".
void addFilters(GtkFileChooser* chooser, const std::vector<std::string>& types,
                const std::vector<std::string>& mimeTypes) {
  // With no filter the chooser shows every file, while a filter without rules would match none.
  if (types.empty() && mimeTypes.empty()) return;
  GtkFileFilter* filter = gtk_file_filter_new();
  std::string name;
  for (const auto& type : types) {
    // Any case: "MENU.GF" is a project file too.
    std::string pattern = "*.";
    // The type "mp3" becomes "*.[mM][pP]3": letters get both cases, other characters stay as they
    // are.
    for (const char letter : type)
      pattern += g_ascii_isalpha(letter) ? std::string("[") + g_ascii_tolower(letter) +
                                               g_ascii_toupper(letter) + "]"
                                         : std::string(1, letter);
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    name += (name.empty() ? "*." : ", *.") + type;
  }
  for (const auto& type : mimeTypes) {
    gtk_file_filter_add_mime_type(filter, type.c_str());
    // A MIME type gives the name only when there was no extension, and then only the first one
    // does.
    if (name.empty()) name = type;
  }
  gtk_file_filter_set_name(filter, name.c_str());
  // The chooser takes over the new filter's floating reference, so nothing is released here.
  gtk_file_chooser_add_filter(chooser, filter);
}

const char* const kDialogName = "gf-dialog-name";

// The dialog carries its own copy of the name, freed with it. A dialog without a name gets no
// mark, so CloseDialog cannot find it.
void nameDialog(GtkWidget* dialog, const std::string& name) {
  if (!name.empty()) g_object_set_data_full(G_OBJECT(dialog), kDialogName, g_strdup(name.c_str()), g_free);
}

// The first shown dialog of that name; nullptr when there is none.
GtkWidget* dialogNamed(const std::string& name) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    const char* own = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), kDialogName));
    if (own != nullptr && name == own && GTK_IS_DIALOG(item->data)) found = GTK_WIDGET(item->data);
  }
  // Only the list is ours to free; the windows in it are not referenced.
  g_list_free(windows);
  return found;
}

// Browsers are told apart by their icons: drawn at 32 pixels.
constexpr int kMenuIconPixels = 32;

// An item's icon: a theme icon name, an image file or a serialised GIcon
// (as GIO gives an application's); nullptr when it names nothing.
GtkWidget* menuIcon(const std::string& name) {
  if (name.empty()) return nullptr;
  // GIO makes a file icon from any absolute path without looking at the disk, so a missing file
  // has to be refused here.
  if (name[0] == '/' && !g_file_test(name.c_str(), G_FILE_TEST_IS_REGULAR)) return nullptr;
  GError* error = nullptr;
  GIcon* icon = g_icon_new_for_string(name.c_str(), &error);
  if (icon == nullptr) {
    g_error_free(error);
    return nullptr;
  }
  // A name the icon theme does not know would show as a broken image.
  GtkIconInfo* found = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon,
                                                      kMenuIconPixels, GtkIconLookupFlags(0));
  if (found == nullptr) {
    g_object_unref(icon);
    return nullptr;
  }
  // The lookup only tells whether the icon can be found; the image below is made from the icon
  // itself.
  g_object_unref(found);
  GtkWidget* image = gtk_image_new_from_gicon(icon, GTK_ICON_SIZE_MENU);
  // The image holds its own reference by now.
  g_object_unref(icon);
  // The pixel size overrides GTK_ICON_SIZE_MENU, which the constructor needs but which would draw
  // the icon smaller.
  gtk_image_set_pixel_size(GTK_IMAGE(image), kMenuIconPixels);
  return image;
}

// A plain item, or one with its icon before the title.
GtkWidget* menuItemWidget(const MenuItem& item) {
  GtkWidget* image = menuIcon(item.icon);
  if (image == nullptr) return gtk_menu_item_new_with_label(item.title.c_str());
  GtkWidget* entry = gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* label = gtk_label_new(item.title.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(entry), row);
  gtk_widget_show_all(row);
  // The title sits in a label inside the row, not in the item's own label, so screen readers are
  // given it here.
  atk_object_set_name(gtk_widget_get_accessible(entry), item.title.c_str());
  return entry;
}

}  // namespace

// One piece of work handed to the main loop by another thread.
struct GtkToolkit::Sync {
  // Filled before the handoff and run on the main thread outside lock_.
  std::function<void()> work;
  // Set under lock_ just before the work runs. From then on the caller has to wait for finished,
  // as the work may be using its data.
  bool started = false;
  bool finished = false;
};

// Must run on the thread that serves the main loop: its id is taken here, and IsMainThread
// compares against it from then on.
GtkToolkit::GtkToolkit(const MyWebView::Options& webOptions)
    : mainThread_(std::this_thread::get_id()),
      webView_(std::make_unique<MyWebView>(webOptions)),
      forms_(std::make_unique<FormWindows>()),
      choosers_(std::make_unique<ChooserWindows>()),
      help_(std::make_unique<HelpWindow>()) {}

GtkToolkit::~GtkToolkit() {
  // First of all, so that no timer or posted work reaches the toolkit while it is being taken
  // apart.
  ShutdownMainQueue();
  // Emptied before the widgets go, so a menu signal on the way out finds no handler to call.
  menuBarHandlers_ = {};
  // Gathered into a copy because the destroy handler set in Menu erases from entry.menus, which
  // would upset a loop over those lists.
  std::vector<GtkWidget*> menus;
  for (auto& [name, entry] : menus_) menus.insert(menus.end(), entry.menus.begin(), entry.menus.end());
  for (GtkWidget* menu : menus) gtk_widget_destroy(menu);  // each lets go of itself
  if (menuBar_ != nullptr) {
    // The destroy takes the bar out of its window; the unref then gives back the reference
    // MenuBarWidget took.
    gtk_widget_destroy(menuBar_);
    g_object_unref(menuBar_);
  }
  if (accelGroup_ != nullptr) g_object_unref(accelGroup_);
}

// Made on first use, because either the main window or the menu bar may ask for it first; both
// must share one group for the shortcuts to work.
GtkAccelGroup* GtkToolkit::AccelGroup() {
  if (accelGroup_ == nullptr) accelGroup_ = gtk_accel_group_new();
  return accelGroup_;
}

// Moves the shortcuts along: the old window lets go of the group before the new one gets it. Null
// leaves the toolkit without a main window.
void GtkToolkit::SetMainWindow(GtkWindow* window) {
  if (mainWindow_ != nullptr && accelGroup_ != nullptr)
    gtk_window_remove_accel_group(mainWindow_, accelGroup_);
  mainWindow_ = window;
  if (mainWindow_ != nullptr) gtk_window_add_accel_group(mainWindow_, AccelGroup());
}

// The window the user works in; else the main window while it is shown;
// else none (an alert of its own rather than one on a hidden window).
GtkWindow* GtkToolkit::DialogParent() const {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // Forms and dialogs count as well, so an alert raised while a form is active belongs to that
    // form.
    if (gtk_window_is_active(window) && gtk_widget_get_visible(GTK_WIDGET(window))) active = window;
  }
  g_list_free(windows);
  if (active != nullptr) return active;
  if (mainWindow_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(mainWindow_))) return mainWindow_;
  return nullptr;
}

// Returns before the user answers. The answer comes later from the main loop, or not at all when
// CloseDialog withdraws the dialog.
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

// Looked up again after each one: a dialog may take others with it.
void GtkToolkit::CloseDialog(const std::string& name) {
  // Unnamed dialogs carry no mark, so an empty name has nothing to close.
  if (name.empty()) return;
  // The bound ends the loop even if a dialog should stay among the toplevels after being
  // destroyed.
  for (int bound = 0; bound < 100; ++bound) {
    GtkWidget* dialog = dialogNamed(name);
    if (dialog == nullptr) return;
    // Withdrawn, not answered: its answer handler goes before the dialog.
    g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_ID,
                                         g_signal_lookup("response", GTK_TYPE_DIALOG), 0, nullptr,
                                         nullptr, nullptr);
    // An alert's PendingAnswer, with the callback in it, belonged to the handler just
    // disconnected; a panel's state belongs to the dialog itself.
    gtk_widget_destroy(dialog);
  }
}

// Alerts never block: the answer comes from the response signal.
void GtkToolkit::ShowAlert(const DialogRequest& request, DialogCallback onAnswer) {
  GtkWindow* parent = DialogParent();
  // The message goes in as an argument of "%s", so a percent sign in it is shown and not read as a
  // format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  forms_->CoverWith(parent, dialog);
  if (!request.informative.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             request.informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.empty() ? "Glintforge" : request.title.c_str());
  // A sheet keeps the user from the application's other windows until it is answered; otherwise
  // they stay usable beside the alert.
  gtk_window_set_modal(GTK_WINDOW(dialog), request.sheet);
  nameDialog(dialog, request.name);
  // An alert gets at least one button, so response 0 exists for the default and the focus set
  // below.
  const std::vector<std::string> buttons =
      request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
  // The default button goes rightmost, where Return's button is looked for.
  for (std::size_t i = buttons.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
  // Responses are indices into the request. For "Save" and "Cancel" the loop adds Cancel first as
  // 1, then Save as 0, so Save is the default and the answer does not depend on the layout.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  if (!request.icon.empty()) {
    GtkWidget* image = gtk_image_new_from_file(request.icon.c_str());
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    // The message area's parent is the horizontal box of the dialog's upper part; put first in it,
    // the icon stands beside the text.
    GtkWidget* row = gtk_widget_get_parent(
        gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
  }
  // Owned by the response handler connected below, whose destroy notice deletes it. The checkbox
  // is filled in before that handler can run.
  auto* pending = new PendingAnswer{std::move(onAnswer), nullptr, static_cast<int>(buttons.size())};
  if (!request.checkboxLabel.empty()) {
    pending->checkbox = gtk_check_button_new_with_label(request.checkboxLabel.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(pending->checkbox), request.checkboxState);
    if (request.onCheckboxToggled) {
      using Toggled = std::function<void(bool)>;
      auto toggled = [](GtkToggleButton* button, gpointer data) {
        (*static_cast<Toggled*>(data))(gtk_toggle_button_get_active(button) != FALSE);
      };
      // Connected after the starting state is set, so that state is not reported as a toggle. The
      // callback is copied to the heap because the request need not live as long as the dialog.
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
    // With two buttons, 0 and 1 pass through. Closing the window gives one of GTK's negative
    // responses, which becomes -1.
    answer.button = response >= 0 && response < waiting->buttons ? response : -1;
    // Read now, as the checkbox goes with the dialog.
    if (waiting->checkbox != nullptr)
      answer.checkbox = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(waiting->checkbox));
    // Taken out first, since the destroy lets go of the handler that owns it. Calling it only
    // after the destroy also keeps this dialog from becoming the parent of one the callback opens.
    DialogCallback callback = std::move(waiting->onAnswer);
    gtk_widget_destroy(GTK_WIDGET(shown));
    if (callback) callback(answer);
  };
  g_signal_connect_data(dialog, "response", G_CALLBACK(+respond), pending,
                        [](gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); },
                        GConnectFlags(0));
  // With a natural width of 420 and an extraWidth of 80 the alert opens 500 wide; the -1 leaves
  // the height to GTK.
  if (request.extraWidth > 0) {
    GtkRequisition natural;
    gtk_widget_get_preferred_size(dialog, nullptr, &natural);
    gtk_window_set_default_size(GTK_WINDOW(dialog), natural.width + request.extraWidth, -1);
  }
  gtk_widget_show_all(dialog);
  // Return goes to the focused button: that is the default one.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0));
}

// A panel waiting for its answer; freed with the chooser.
struct PanelState {
  DialogCallback onAnswer;
  // A copy of the request's extensions, needed when a save is accepted, long after ShowPanel has
  // returned.
  std::vector<std::string> types;
  bool save = false;
  // Optional. When set, it has the last word before the panel closes.
  PanelCheck check;
  // True from the moment the check is asked until it answers. Meanwhile panelResponse ignores the
  // buttons, Cancel included.
  bool checking = false;
  // Cleared by the destructor; an answer from the check tests it before it uses the state.
  std::shared_ptr<bool> open = std::make_shared<bool>(true);
  ~PanelState() { *open = false; }
};

namespace {

// The callback leaves the state before the chooser goes and runs last, so it may open another
// dialog. Callers must not touch the chooser or the state afterwards.
void finishPanel(GtkWidget* chooser, PanelState* state, const DialogAnswer& answer) {
  DialogCallback callback = std::move(state->onAnswer);
  gtk_widget_destroy(chooser);  // frees the state
  if (callback) callback(answer);
}

// The question comes over the chooser, which stays as it was on Cancel.
void askToReplace(GtkWidget* chooser, PanelState* state, const std::string& path) {
  gchar* name = g_path_get_basename(path.c_str());
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "A file named \u201c%s\u201d already exists. Do you want to replace it?",
      name);
  g_free(name);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question),
                                           "Replacing it will overwrite its contents.");
  gtk_dialog_add_button(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Replace", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  // The chooser and state are borrowed. The question is destroyed with its parent chooser, and its
  // handler goes then, so it does not outlive them.
  struct Replace {
    GtkWidget* chooser;
    PanelState* state;
    std::string path;
  };
  auto replied = [](GtkDialog* shown, int response, gpointer data) {
    auto* replace = static_cast<Replace*>(data);
    GtkWidget* chooser = replace->chooser;
    PanelState* state = replace->state;
    // Everything needed is copied out of replace before the question goes. Button 0 stands for the
    // accept button, as in panelResponse.
    DialogAnswer answer;
    answer.button = 0;
    answer.path = replace->path;
    gtk_widget_destroy(GTK_WIDGET(shown));  // frees replace
    // Any other response, closing the question included, leaves the chooser open for another name.
    if (response == GTK_RESPONSE_ACCEPT) finishPanel(chooser, state, answer);
  };
  g_signal_connect_data(question, "response", G_CALLBACK(+replied),
                        new Replace{chooser, state, path},
                        [](gpointer data, GClosure*) { delete static_cast<Replace*>(data); },
                        GConnectFlags(0));
  gtk_widget_show_all(question);
}

// The owner's check decides whether the chosen folder closes the panel;
// a panel gone meanwhile takes no decision.
void checkChoice(GtkWidget* chooser, PanelState* state, const DialogAnswer& answer) {
  // Holds a reference on the chooser for as long as the check keeps its callback, so the pointer
  // stays valid however late the answer comes.
  struct Hold {
    GtkWidget* chooser;
    std::weak_ptr<bool> open;
    PanelState* state;
    DialogAnswer answer;
    Hold(GtkWidget* c, PanelState* s, DialogAnswer a)
        : chooser(GTK_WIDGET(g_object_ref(c))), open(s->open), state(s), answer(std::move(a)) {}
    ~Hold() { g_object_unref(chooser); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };
  // Shared because Hold cannot be copied, while the lambda that carries it can be.
  auto hold = std::make_shared<Hold>(chooser, state, answer);
  // Set before the check is called, as it may answer within the call and an answer that finds this
  // false is dropped.
  state->checking = true;
  // Copied because an answer within the call can finish the panel and free the state, and with it
  // the function still running.
  const PanelCheck check = state->check;
  check(answer.path, [hold](bool accept) {
    const auto open = hold->open.lock();
    // Also drops a second answer to the same question, as the first one cleared checking.
    if (!open || !*open || !hold->state->checking) return;
    // After a refusal the panel listens to its buttons again, and the user can choose something
    // else.
    hold->state->checking = false;
    if (accept) finishPanel(hold->chooser, hold->state, hold->answer);
  });
}

// On its recent files a panel hands the keyboard to its location entry
// (Ctrl+L) before the entry's bar is laid out: keys that reach the entry
// unrealized are dropped with a critical. Realized at once, it takes them.
void realizeOnFocus(GtkWindow*, GtkWidget* widget, gpointer) {
  // The signal passes null when the window is left without a focus widget.
  if (widget != nullptr && gtk_widget_get_visible(widget) && !gtk_widget_get_realized(widget))
    gtk_widget_realize(widget);
}

// Settles an accepted choice in order: a path must be there, a save gets its type, an existing
// file raises the replace question, and the owner's check comes last. The later steps finish the
// panel themselves, which is why they return here.
void panelResponse(GtkDialog* shown, int response, gpointer data) {
  auto* state = static_cast<PanelState*>(data);
  GtkWidget* chooser = GTK_WIDGET(shown);
  if (state->checking) return;  // a question about the last choice is open
  DialogAnswer answer;
  // Every response but accept counts as button 1, closing the window included, and its answer
  // carries no path.
  answer.button = response == GTK_RESPONSE_ACCEPT ? 0 : 1;
  if (answer.button == 0) {
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (path != nullptr) answer.path = path;
    g_free(path);
    if (answer.path.empty()) return;  // nothing chosen yet: the chooser stays
    if (state->save) {
      // The type goes on before the test for an existing file, so the question is about the path
      // that is handed back and not the name as typed.
      answer.path = withRequiredType(answer.path, state->types);
      if (g_file_test(answer.path.c_str(), G_FILE_TEST_EXISTS)) {
        askToReplace(chooser, state, answer.path);
        return;
      }
    }
    // Reached by open and folder panels, and by a save whose path is not taken yet.
    if (state->check) {
      checkChoice(chooser, state, answer);
      return;
    }
  }
  finishPanel(chooser, state, answer);
}

}  // namespace

void GtkToolkit::ShowPanel(const DialogRequest& request, DialogCallback onAnswer) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (request.kind == DialogRequest::Kind::SavePanel) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  }
  if (request.kind == DialogRequest::Kind::FolderPanel) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  // Borrowed from the request, which outlives the call that builds the button from it.
  if (!request.prompt.empty()) accept = request.prompt.c_str();
  const char* title = request.title.empty() ? "Glintforge" : request.title.c_str();
  GtkWindow* parent = DialogParent();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  forms_->CoverWith(parent, dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  nameDialog(dialog, request.name);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  addFilters(chooser, request.fileTypes, request.mimeTypes);
  if (!request.directory.empty()) gtk_file_chooser_set_current_folder(chooser, request.directory.c_str());
  g_signal_connect(dialog, "set-focus", G_CALLBACK(realizeOnFocus), nullptr);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // Asked here, after the extension is added, not by the chooser.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    if (!request.fileName.empty()) gtk_file_chooser_set_current_name(chooser, request.fileName.c_str());
  }
  gtk_file_chooser_set_create_folders(chooser, request.canCreateFolders ? TRUE : FALSE);
  auto* state = new PanelState;
  state->onAnswer = std::move(onAnswer);
  state->types = request.fileTypes;
  state->save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  state->check = request.check;
  // The dialog owns the state under this key; the response handler only borrows it.
  g_object_set_data_full(G_OBJECT(dialog), "gf-panel", state,
                         [](gpointer data) { delete static_cast<PanelState*>(data); });
  g_signal_connect(dialog, "response", G_CALLBACK(panelResponse), state);
  gtk_window_set_modal(GTK_WINDOW(dialog), request.sheet);
  gtk_widget_show_all(dialog);
}

void GtkToolkit::ShowHelpWindow(const HelpWindowRequest& request) {
  help_->Show(request, DialogParent(), [this] {
    // Read when the link is used, so a handler set after the window was shown still counts. The
    // copy keeps it whole if it replaces helpHandler_ while running.
    const WindowEventHandler handler = helpHandler_;
    if (handler) handler(WindowEvent{"help", "action", "link"});
  });
}

void GtkToolkit::ShowWindow(const std::string& window) {
  if (window == kMainWindow) {
    // Presenting shows a hidden window as well as raising it, so this undoes HideWindow.
    if (mainWindow_ != nullptr) gtk_window_present(mainWindow_);
    return;
  }
  if (choosers_->Has(window))
    choosers_->Show(window, mainWindow_);
  else
    forms_->Show(window, mainWindow_);
}

void GtkToolkit::HideWindow(const std::string& window) {
  if (window == kMainWindow) {
    if (mainWindow_ != nullptr) gtk_widget_hide(GTK_WIDGET(mainWindow_));
    return;
  }
  if (choosers_->Has(window))
    choosers_->Hide(window);
  else
    forms_->Hide(window);
}

void GtkToolkit::SetWindowTitle(const std::string& window, const std::string& title) {
  if (window == kMainWindow) {
    if (mainWindow_ != nullptr) gtk_window_set_title(mainWindow_, title.c_str());
    return;
  }
  if (choosers_->Has(window))
    choosers_->SetTitle(window, title);
  else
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
  // Kept in the toolkit because the link action set up in ShowHelpWindow reads it from here.
  if (window == "help") {
    helpHandler_ = std::move(handler);
    return;
  }
  if (choosers_->Has(window))
    choosers_->SetHandler(window, std::move(handler));
  else
    forms_->SetHandler(window, std::move(handler));
}

void GtkToolkit::SelectListRow(const std::string& window, const std::string& control, int row) {
  forms_->SelectRow(window, control, row);
}

int GtkToolkit::SelectedListRow(const std::string& window, const std::string& control) {
  return forms_->SelectedRow(window, control);
}

void GtkToolkit::SetDefaultControl(const std::string& window, const std::string& control) {
  forms_->SetDefault(window, control);
}

// The item and picture style calls go straight to the choosers, without the Has test the window
// calls make.
void GtkToolkit::AddWindowItem(const std::string& window, const WindowItem& item) {
  choosers_->AddItem(window, item);
}

void GtkToolkit::SelectWindowItem(const std::string& window, int index) {
  choosers_->SelectItem(window, index);
}

int GtkToolkit::SelectedWindowItem(const std::string& window) {
  return choosers_->SelectedItem(window);
}

void GtkToolkit::SetPictureListStyle(const std::string& window, const PictureListStyle& style) {
  choosers_->SetStyle(window, style);
}

// Each call builds a new menu for the name, so the same items can hang in several places. Asked
// for before SetMenuItems, the menu starts empty and is filled when the items come. The toolkit
// keeps the reference; the caller only attaches the menu.
GtkWidget* GtkToolkit::Menu(const std::string& name) {
  MenuEntry& entry = menus_[name];
  // Our own reference keeps the pointer in entry.menus valid until the destroy handler drops both.
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  entry.menus.push_back(menu);
  // A menu goes with the item it hangs from; it is no longer filled then.
  g_signal_connect(menu, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer self) {
                     for (auto& [key, owner] : static_cast<GtkToolkit*>(self)->menus_) {
                       // The handler is given only the widget, so each name's list is searched. A
                       // menu stands in one list, and the search ends there.
                       const auto at = std::find(owner.menus.begin(), owner.menus.end(), gone);
                       if (at == owner.menus.end()) continue;
                       owner.menus.erase(at);
                       g_object_unref(gone);
                       return;
                     }
                   }),
                   this);
  FillMenu(menu, name);
  return menu;
}

void GtkToolkit::SetMenuItems(const std::string& menu, const std::vector<MenuItem>& items,
                              MenuHandler onChoose) {
  MenuEntry& entry = menus_[menu];
  // Stored before the refill, as FillMenu reads the items back from menus_. Items chosen earlier
  // but not served yet will reach this new handler too.
  entry.onChoose = std::move(onChoose);
  entry.items = items;
  for (GtkWidget* shell : entry.menus) FillMenu(shell, menu);
}

void GtkToolkit::FillMenu(GtkWidget* shell, const std::string& menu) {
  // GTK returns a copy of the child list, so destroying the children does not disturb the loop.
  GList* old = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = old; child != nullptr; child = child->next)
    gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  for (const auto& item : menus_[menu].items) {
    GtkWidget* entry = menuItemWidget(item);
    if (!item.tooltip.empty()) gtk_widget_set_tooltip_text(entry, item.tooltip.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    // The tag and a copy of the menu's name travel on the item; the activate handler has nothing
    // else to tell which item it was.
    g_object_set_data(G_OBJECT(entry), "gf-tag", GINT_TO_POINTER(item.tag));
    g_object_set_data_full(G_OBJECT(entry), "gf-menu", g_strdup(menu.c_str()), g_free);
    // The choice is served once the menu has finished with the click: the
    // handler may fill the menu anew, and GTK would otherwise go on to
    // hand the click to the item it took away.
    auto chosen = [](GtkMenuItem* widget, gpointer self) {
      auto* toolkit = static_cast<GtkToolkit*>(self);
      const std::string name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "gf-menu"));
      const int tag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "gf-tag"));
      // The name and tag are captured by value, since the item itself may be gone when the timer
      // runs.
      toolkit->RunLater(std::chrono::milliseconds(0), [toolkit, name, tag] {
        const auto found = toolkit->menus_.find(name);
        if (found == toolkit->menus_.end() || !found->second.onChoose) return;
        // Copied because the handler may call SetMenuItems for this same menu, which would replace
        // the function while it runs.
        const MenuHandler handler = found->second.onChoose;
        handler(tag);
      });
    };
    g_signal_connect(entry, "activate", G_CALLBACK(+chosen), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
    gtk_widget_show(entry);
  }
}

GtkWidget* GtkToolkit::MenuBarWidget() {
  // The toolkit's own reference keeps menuBar_ a valid pointer even when the window that holds the
  // bar is destroyed first.
  if (menuBar_ == nullptr) menuBar_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_bar_new()));
  return menuBar_;
}

void GtkToolkit::SetMenuBar(const std::vector<MenuBarMenu>& menus, MenuBarHandlers handlers) {
  menuBarHandlers_ = std::move(handlers);
  GtkWidget* bar = MenuBarWidget();
  // Destroying the old top items takes their menus along. Submenus that came from Menu remove
  // themselves from menus_ through their destroy handler.
  GList* old = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* child = old; child != nullptr; child = child->next)
    gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  for (const auto& menu : menus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(menu.title.c_str());
    GtkWidget* shell = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(shell), AccelGroup());
    for (const auto& item : menu.items)
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), MenuBarItemWidget(item));
    // Each time the menu opens, its items ask whether they may run.
    g_signal_connect(shell, "show", G_CALLBACK(+[](GtkWidget* opened, gpointer self) {
                       static_cast<GtkToolkit*>(self)->ValidateMenu(opened);
                     }),
                     this);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), shell);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // Reaches the items inside the menus too: a menu item passes this on to its submenu, which shows
  // its items without opening.
  gtk_widget_show_all(bar);
}

GtkWidget* GtkToolkit::MenuBarItemWidget(const MenuBarItem& item) {
  // A separator carries no "gf-command", which is how ValidateMenu knows to leave it alone.
  if (item.title.empty()) return gtk_separator_menu_item_new();
  GtkWidget* widget = gtk_menu_item_new_with_label(item.title.c_str());
  g_object_set_data_full(G_OBJECT(widget), "gf-command", g_strdup(item.command.c_str()), g_free);
  if (!item.submenu.empty()) {
    // An item with a submenu only opens it: it gets no activate handler and no shortcut, but its
    // command is still validated.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), Menu(item.submenu));
    return widget;
  }
  g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkWidget* chosen, gpointer self) {
                     static_cast<GtkToolkit*>(self)->ActivateMenuBarItem(chosen);
                   }),
                   this);
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  if (!item.accelerator.empty()) gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
  // The key stays 0 when there is no accelerator or GTK cannot parse it; the item then works by
  // menu alone.
  if (key == 0) return widget;
  // This is the group the main window holds, so the keys work there with the menu closed.
  gtk_widget_add_accelerator(widget, "activate", AccelGroup(), key, modifiers, GTK_ACCEL_VISIBLE);
  // A shortcut reaches the item whatever its menu's last validation
  // said: the item asks the rule itself when it runs.
  g_signal_connect_after(widget, "can-activate-accel",
                         G_CALLBACK(+[](GtkWidget*, guint, gpointer) -> gboolean { return TRUE; }),
                         nullptr);
  return widget;
}

void GtkToolkit::ValidateMenu(GtkWidget* menu) {
  // A copy, so the rule stays whole if asking it leads to new handlers being set.
  const auto validate = menuBarHandlers_.validate;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child != nullptr; child = child->next) {
    const auto* command =
        static_cast<const char*>(g_object_get_data(G_OBJECT(child->data), "gf-command"));
    if (command == nullptr) continue;
    // Without a rule every command is greyed out, in line with ActivateMenuBarItem, which then
    // refuses shortcuts.
    gtk_widget_set_sensitive(GTK_WIDGET(child->data), validate && validate(command));
  }
  g_list_free(children);
}

void GtkToolkit::ActivateMenuBarItem(GtkWidget* item) {
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "gf-command"));
  if (name == nullptr) return;
  // Copied before any handler runs, as a command may rebuild the menu bar and destroy this item
  // with its data.
  const std::string command = name;
  const MenuBarHandlers handlers = menuBarHandlers_;
  // From a closed menu it was a shortcut: the rule has not been asked yet.
  GtkWidget* menu = gtk_widget_get_parent(item);
  // The menu is mapped only while open, and in that case its show handler has already greyed out
  // what may not run.
  const bool fromOpenMenu = menu != nullptr && gtk_widget_get_mapped(menu);
  if (!fromOpenMenu && !(handlers.validate && handlers.validate(command))) return;
  if (handlers.choose) handlers.choose(command);
}

bool GtkToolkit::IsWindowVisible(const std::string& window) {
  if (window != kMainWindow)
    return choosers_->Has(window) ? choosers_->IsVisible(window) : forms_->IsVisible(window);
  return mainWindow_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(mainWindow_));
}

bool GtkToolkit::IsWindowActive(const std::string& window) {
  // A chooser is reported as not active, even while it has the focus.
  if (window != kMainWindow) return !choosers_->Has(window) && forms_->IsActive(window);
  return mainWindow_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(mainWindow_)) &&
         gtk_window_is_active(mainWindow_);
}

void GtkToolkit::MinimiseWindow(const std::string& window) {
  if (window == kMainWindow && mainWindow_ != nullptr) gtk_window_iconify(mainWindow_);
}

GtkWindow* GtkToolkit::NamedWindow(const std::string& window) {
  if (window == kMainWindow) return mainWindow_;
  // These names have no window to measure here. WindowFrame then returns a default Frame,
  // SetWindowFrame does nothing and WorkArea falls back to another monitor.
  if (window.empty() || window == "help" || choosers_->Has(window)) return nullptr;
  return forms_->Window(window);
}

// The whole window as the user sees it: the title bar and borders (the
// window manager's or GTK's own) included. A window not shown yet: where
// and how large it will ask to be.
Frame GtkToolkit::WindowFrame(const std::string& window) {
  Frame frame;
  GtkWindow* own = NamedWindow(window);
  if (own == nullptr) return frame;
  // Null until the window is first realized, so there may be nothing to measure yet.
  GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(own));
  if (drawn != nullptr && gtk_widget_get_mapped(GTK_WIDGET(own))) {
    GdkRectangle outer{0, 0, 0, 0};
    gdk_window_get_frame_extents(drawn, &outer);
    return Frame{outer.x, outer.y, outer.width, outer.height};
  }
  // Where it asks to be is its frame's corner (the default gravity).
  gtk_window_get_position(own, &frame.x, &frame.y);
  if (own == mainWindow_)
    gtk_window_get_size(own, &frame.width, &frame.height);
  else
    SecondaryWindow::FramedSize(own, frame.width, frame.height);
  return frame;
}

// GTK sizes a window without its title bar and borders, and places it
// without its own borders; the frame counts them all, or a window given
// the work area would reach past it.
void GtkToolkit::SetWindowFrame(const std::string& window, const Frame& frame) {
  GtkWindow* own = NamedWindow(window);
  if (own == nullptr || frame.width <= 0 || frame.height <= 0) return;
  Frame inner;
  // Both measures are taken before anything changes: inner is what GTK counts, outer what the user
  // sees, and their differences turn the asked frame into GTK's terms.
  gtk_window_get_position(own, &inner.x, &inner.y);
  gtk_window_get_size(own, &inner.width, &inner.height);
  const Frame outer = WindowFrame(window);
  // An outer size of 1010 by 740 around an inner one of 1000 by 700 gives extras of 10 and 40, so
  // a frame of 1210 by 840 resizes the window to 1200 by 800.
  const int extraWidth = std::max(0, outer.width - inner.width);
  const int extraHeight = std::max(0, outer.height - inner.height);
  // GTK wants sizes above zero, also when the frame is smaller than the borders.
  const int width = std::max(1, frame.width - extraWidth);
  const int height = std::max(1, frame.height - extraHeight);
  // A window of a fixed size ignores resizing: it is asked for the size
  // instead (never less than its content needs).
  if (gtk_window_get_resizable(own))
    gtk_window_resize(own, width, height);
  else if (width != inner.width || height != inner.height)
    gtk_widget_set_size_request(GTK_WIDGET(own), width, height);
  // Shifts the frame's corner by the gap between GTK's position and the visible one: with inner.x
  // 100 and outer.x 95, a frame at x 0 is asked for at 5.
  gtk_window_move(own, frame.x + inner.x - outer.x, frame.y + inner.y - outer.y);
  if (own != mainWindow_) SecondaryWindow::Keep(own, frame.x, frame.y, frame.width, frame.height);
}

Frame GtkToolkit::WorkArea(const std::string& window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  GtkWindow* named = NamedWindow(window);
  if (named != nullptr) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(named));
    if (own != nullptr) monitor = gdk_display_get_monitor_at_window(display, own);
  }
  // Tried in turn: the window's own monitor, the primary one, then the first. There need not be a
  // primary monitor, and a window not realized yet has none of its own.
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  // Stays all zeros when the display has no monitor.
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return Frame{area.x, area.y, area.width, area.height};
}

// Only the pointer is kept, without a reference, so the widget must live as long as SetItemEnabled
// may be called for its name. Registering a name again replaces the widget.
void GtkToolkit::RegisterItem(const std::string& name, GtkWidget* widget) { items_[name] = widget; }

void GtkToolkit::SetItemEnabled(const std::string& item, bool enabled) {
  const auto found = items_.find(item);
  if (found != items_.end()) gtk_widget_set_sensitive(found->second, enabled ? TRUE : FALSE);
}

void GtkToolkit::SetClipboardText(const std::string& text) {
  // The length is in bytes, not characters: a single accented letter in UTF-8 counts as two.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
}

std::string GtkToolkit::ClipboardText() {
  // Waiting for the clipboard's owner runs the main loop, so other handlers may run before this
  // returns. Null, when there is no text, becomes an empty string.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

bool GtkToolkit::OpenFile(const std::string& path, const std::string& app, std::string* reason) {
  return launcher_.OpenFile(path, app, reason);
}

bool GtkToolkit::OpenUrl(const std::string& url, std::string* reason) {
  return launcher_.OpenUrl(url, reason);
}

std::vector<BrowserInfo> GtkToolkit::ListBrowsers() { return launcher_.ListBrowsers(); }

// As the user's folder settings (user-dirs.dirs) name it.
std::string GtkToolkit::DocumentsFolder() {
  // GLib owns this string, so it is not freed. It is null when no documents folder is set up.
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return documents != nullptr ? documents : homeDir();
}

void GtkToolkit::SetShellHooks(std::function<void()> quit,
                               std::function<void()> closeMainWindow) {
  quit_ = std::move(quit);
  closeMainWindow_ = std::move(closeMainWindow);
}

// A quit held back for a save: it goes ahead only when the core says so.
void GtkToolkit::AnswerPendingQuit(bool terminate) {
  // A false answer does nothing here, and the application stays open.
  if (terminate && quit_) quit_();
}

void GtkToolkit::CloseMainWindow() {
  if (closeMainWindow_) closeMainWindow_();
}

bool GtkToolkit::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

bool GtkToolkit::RunOnMain(std::function<void()> work) {
  // Waiting here for the main loop would block the very thread that serves it. Unlike PostToMain,
  // this direct call does not run the posted work first.
  if (IsMainThread()) {
    work();
    return true;
  }
  // Shared by the waiting caller and the handoff, so the callback still finds it when a shutdown
  // has made the caller give up.
  auto sync = std::make_shared<Sync>();
  sync->work = std::move(work);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // An early refusal only. A shutdown after this point is caught by the callback's own test and
    // by the wait below.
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
        Sync& sync = *handoff->sync;
        {
          std::lock_guard<std::mutex> guard(toolkit->lock_);
          // Dropped after a shutdown: its caller has returned false already.
          if (toolkit->shutDown_) return G_SOURCE_REMOVE;
          // Set under the same lock as the shutdown test, so the caller sees either work that will
          // not start or work it must wait for, with nothing in between.
          sync.started = true;
        }
        // What was posted before comes first.
        toolkit->RunPosted();
        // Runs without lock_, which is not recursive: the work may call toolkit methods that take
        // it.
        sync.work();
        {
          std::lock_guard<std::mutex> guard(toolkit->lock_);
          // Changed under lock_ so the notice cannot fall between the caller's test and its going
          // to sleep.
          sync.finished = true;
        }
        toolkit->done_.notify_all();
        return G_SOURCE_REMOVE;
      },
      new Handoff{this, sync}, [](gpointer data) { delete static_cast<Handoff*>(data); });
  std::unique_lock<std::mutex> guard(lock_);
  // Once started the work may use the caller's data: wait for its end even
  // during shutdown.
  done_.wait(guard, [&] { return sync->finished || (shutDown_ && !sync->started); });
  // False only when the shutdown came before the work had started.
  return sync->finished;
}

// From another thread this queues the work and returns without waiting. On the main thread the
// work runs before the return.
bool GtkToolkit::PostToMain(std::function<void()> work) {
  if (IsMainThread()) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (shutDown_) return false;
    }
    // Work posted earlier goes first, so the order of posting holds.
    RunPosted();
    work();
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutDown_) return false;
    posted_.push_back(std::move(work));
    // One idle source serves the whole queue: three posts before the loop gets to it make one
    // source and one batch of three.
    if (postedSource_ != 0) return true;
    // Scheduled while lock_ is held, so the callback cannot clear postedSource_ before its id is
    // stored, and a shutdown finds that id.
    postedSource_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* toolkit = static_cast<GtkToolkit*>(data);
          {
            std::lock_guard<std::mutex> guard(toolkit->lock_);
            // Cleared before the batch runs, so work posted from now on schedules a source of its
            // own.
            toolkit->postedSource_ = 0;
          }
          toolkit->RunPosted();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  return true;
}

void GtkToolkit::RunPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutDown_) return;
    // Swapped out so the work runs without lock_. What a piece of work posts while running goes
    // into the next batch.
    batch.swap(posted_);
  }
  for (const auto& work : batch) work();
}

void GtkToolkit::RunLater(std::chrono::milliseconds delay, std::function<void()> work) {
  struct Later {
    GtkToolkit* toolkit;
    std::function<void()> work;
    unsigned id = 0;
  };
  {
    std::lock_guard<std::mutex> guard(lock_);
    // After a shutdown the work is dropped without notice to the caller.
    if (shutDown_) return;
  }
  auto* later = new Later{this, std::move(work)};
  // Called on the main thread, this cannot fire before its id is stored and entered in timers_
  // below, as the callback needs the same thread.
  later->id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Later*>(data);
        {
          std::lock_guard<std::mutex> guard(pending->toolkit->lock_);
          // Erased before the work runs, so a shutdown started by the work does not try to remove
          // this timer too.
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
  // Declared outside the lock, so the dropped work and whatever it captured is destroyed after
  // lock_ is released.
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A second call does nothing, so the destructor can follow an earlier shutdown.
    if (shutDown_) return;
    shutDown_ = true;
    timers.swap(timers_);
    dropped.swap(posted_);
    // The idle source is removed the same way as the timers.
    if (postedSource_ != 0) timers.insert(postedSource_);
    postedSource_ = 0;
  }
  // Wakes callers waiting in RunOnMain: those whose work has not started return false, the others
  // go on waiting for its end.
  done_.notify_all();
  // Nothing serves the page once the queue has ended.
  webView_->ShutdownBridge();
  // Done without lock_, because removing a source deletes its Later and the work in it, whose
  // destructors may do anything.
  for (const unsigned id : timers) g_source_remove(id);
}

// The page methods from here on add no thread or shutdown check of their own; they hand over to
// the web view directly.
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
