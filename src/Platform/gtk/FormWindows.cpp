#include "Platform/gtk/FormWindows.h"

#include <algorithm>
#include <utility>

#include "Platform/ControlRules.h"
#include "Platform/gtk/SecondaryWindow.h"

namespace gf::platform::gtk {
namespace {

enum class ControlKind {
  Check,
  Button,
  Text,
  Password,
  Label,
  Spinner,
  Code,
  Lines,
  List,     // a line list whose rows the user selects and double-clicks
  Link,
  Choice,   // a pop-up of items; its value is the chosen index
  Toolbar,  // a row of items, one selected; its value is the item's name
  Stack,    // pages shown one at a time; its value is the page's name
};

struct KnownControl {
  const char* window;
  const char* control;
  ControlKind kind;
  const char* label;
  const char* page;  // on this page of the window's view stack; "": in the column
};

// In the window's order; a view stack comes before the controls on its pages.
const KnownControl kKnownControls[] = {
    {"preferences", "log", ControlKind::Check, "Write a log file", ""},
    {"preferences", "save_alert", ControlKind::Check, "Ask to save before publishing", ""},
    {"preferences", "open_log", ControlKind::Button, "Open the log file", ""},
    {"settings", "toolbar", ControlKind::Toolbar, "Sections", ""},
    {"settings", "view", ControlKind::Stack, "View", ""},
    {"settings", "layout_name", ControlKind::Text, "Layout name", "general"},
    {"settings", "user_email", ControlKind::Text, "Korvo e-mail", "login"},
    {"settings", "user_pass", ControlKind::Password, "Korvo password", "login"},
    {"settings", "remember_korvo", ControlKind::Check, "Remember my Korvo login", "login"},
    {"settings", "log_in", ControlKind::Button, "Log In", "login"},
    {"settings", "plans", ControlKind::Link, "See Korvo plans", "login"},
    {"settings", "korvo_user", ControlKind::Label, "Korvo account", "account"},
    {"settings", "change_account", ControlKind::Button, "Change Account", "account"},
    {"settings", "sites", ControlKind::List, "Sites", "account"},
    {"develop", "level", ControlKind::Choice, "Log level", ""},
    {"develop", "battery", ControlKind::Button, "Log Test Messages", ""},
    {"develop", "dir_list", ControlKind::Button, "List Folder in Log", ""},
    {"waiting", "progress", ControlKind::Spinner, "Working", ""},
    {"export_result", "head", ControlKind::Code, "Paste into the head of your page", ""},
    {"export_result", "copy_head", ControlKind::Button, "Copy Header", ""},
    {"export_result", "menu", ControlKind::Code, "Paste where the menu goes", ""},
    {"export_result", "copy_menu", ControlKind::Button, "Copy Menu", ""},
    {"export_result", "path", ControlKind::Label, "Folder", ""},
    {"export_result", "open_folder", ControlKind::Button, "Open Folder", ""},
    {"export_result", "help", ControlKind::Button, "Help", ""},
    {"export_help", "heading", ControlKind::Label, "Heading", ""},
    {"export_help", "message", ControlKind::Label, "Message", ""},
    {"export_help", "close", ControlKind::Button, "Close", ""},
    {"export_success", "path", ControlKind::Label, "Folder", ""},
    {"export_success", "open_folder", ControlKind::Button, "Open Folder", ""},
    {"export_success", "help", ControlKind::Button, "Help", ""},
    {"publish", "progress", ControlKind::Label, "Progress", ""},
    {"publish", "running", ControlKind::Spinner, "Working", ""},
    {"publish", "notifications", ControlKind::Lines, "Notifications", ""},
    {"publish", "cancel", ControlKind::Button, "Cancel", ""},
    {"publish", "retry", ControlKind::Button, "Retry", ""},
    {"publish_success", "url", ControlKind::Link, "Address", ""},
    {"publish_success", "copy", ControlKind::Button, "Copy", ""},
    {"publish_success", "open", ControlKind::Button, "Open", ""},
};

// The items of a toolbar, the pages of a view stack and the entries of a
// pop-up, in order: a name the program and the reports use, and a label.
struct ControlPart {
  const char* window;
  const char* control;
  const char* name;
  const char* label;
};

const ControlPart kControlParts[] = {
    {"settings", "toolbar", "general", "General"},
    {"settings", "toolbar", "publish", "Publish"},
    {"settings", "view", "general", "General"},
    {"settings", "view", "login", "Log In"},
    {"settings", "view", "account", "Account"},
    {"develop", "level", "0", "Off"},
    {"develop", "level", "1", "Fatal"},
    {"develop", "level", "2", "Error"},
    {"develop", "level", "3", "Warning"},
    {"develop", "level", "4", "Info"},
    {"develop", "level", "5", "Debug"},
};

template <typename Each>
void forEachPart(const std::string& window, const std::string& control, Each each) {
  for (const auto& part : kControlParts)
    if (window == part.window && control == part.control) each(part);
}

// A label's text wraps past this many characters.
constexpr int kLabelChars = 60;

const char* windowTitle(const std::string& window) {
  if (window == "preferences") return "Preferences";
  if (window == "settings") return "Project Settings";
  if (window == "waiting") return "Please Wait";
  if (window == "export_result") return "Export";
  if (window == "export_help") return "Export Help";
  if (window == "export_success") return "Export Finished";
  if (window == "publish") return "Publish";
  if (window == "publish_success") return "Publish Finished";
  if (window == "develop") return "Develop";
  return "Glintforge";
}

// The transfer window is a sheet: modal on the main window, closed by its
// owner only (a close button would leave the transfer without a window).
bool isSheet(const std::string& window) { return window == "publish"; }

// The export result's code views grow with its window. A fixed-size
// window also costs GTK twice the time at every show (size hints worked
// out again), which the result window, shown after every export, feels.
bool isResizable(const std::string& window) { return window == "export_result"; }

// The first control in the window's order that takes focus and is not a
// label, looking inside framed controls; nullptr when there is none.
GtkWidget* firstFocusable(GtkWidget* widget) {
  // A view stack's hidden pages are visible widgets that are not shown.
  if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget) ||
      !gtk_widget_is_sensitive(widget))
    return nullptr;
  if (gtk_widget_get_can_focus(widget)) return GTK_IS_LABEL(widget) ? nullptr : widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = firstFocusable(GTK_WIDGET(child->data));
  g_list_free(children);
  return found;
}

// A selectable label that takes the focus as its window shows selects its
// whole text, which replaces the user's X primary selection at every show:
// the focus starts on the first other control instead.
void focusPastLabels(GtkWidget* window, GtkWidget* column) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (focus != nullptr && !GTK_IS_LABEL(focus)) return;
  GtkWidget* target = firstFocusable(column);
  if (target != nullptr) gtk_window_set_focus(GTK_WINDOW(window), target);
}

const KnownControl* known(const std::string& window, const std::string& control) {
  for (const auto& entry : kKnownControls)
    if (window == entry.window && control == entry.control) return &entry;
  return nullptr;
}

ControlKind kindOf(GtkWidget* widget) {
  return static_cast<ControlKind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "gf-kind")));
}

void setAccessibleName(GtkWidget* widget, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

// A line list: one text column, newest line last; the user may select a
// row when it is selectable.
GtkWidget* newLineList(const std::string& label, bool selectable) {
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);  // the view holds it
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  // Rows of one height are laid out without measuring each.
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                              selectable ? GTK_SELECTION_SINGLE : GTK_SELECTION_NONE);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
  GtkTreeViewColumn* column =
      gtk_tree_view_column_new_with_attributes(label.c_str(), text, "text", 0, nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
  setAccessibleName(view, label);
  return view;
}

// "" empties the list; any other text becomes its last line, scrolled to.
void appendLine(GtkWidget* view, const std::string& line) {
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
  if (line.empty()) {
    gtk_list_store_clear(store);
    return;
  }
  GtkTreeIter row;
  gtk_list_store_insert_with_values(store, &row, -1, 0, line.c_str(), -1);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &row);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

std::string linesOf(GtkWidget* view) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  std::string lines;
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &row, 0, &text, -1);
    applyLineListValue(lines, text != nullptr ? text : "");
    g_free(text);
  }
  return lines;
}

int selectedRowOf(GtkTreeView* view) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &iter)) return -1;
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  const int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

// The row a list last reported, kept so that a selection signal without a
// change reports nothing.
int knownRow(GtkWidget* view) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "gf-row")) - 1; }
void setKnownRow(GtkWidget* view, int row) {
  g_object_set_data(G_OBJECT(view), "gf-row", GINT_TO_POINTER(row + 1));
}

void selectRow(GtkWidget* view, int row) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  if (row < 0 || row >= gtk_tree_model_iter_n_children(model, nullptr)) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(selection, path);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

// The toolbar item of that name; nullptr when there is none.
GtkToolItem* toolbarItem(GtkWidget* toolbar, const std::string& name) {
  const int count = gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar));
  for (int i = 0; i < count; ++i) {
    GtkToolItem* item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), i);
    const char* own = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "gf-item"));
    if (own != nullptr && name == own) return item;
  }
  return nullptr;
}

// Selects the item of that name, and only it; false when there is none.
bool selectToolbarItem(GtkWidget* toolbar, const std::string& name) {
  if (toolbarItem(toolbar, name) == nullptr) return false;
  const int count = gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar));
  for (int i = 0; i < count; ++i) {
    GtkToolItem* item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), i);
    const char* own = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "gf-item"));
    if (GTK_IS_TOGGLE_TOOL_BUTTON(item))
      gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(item), own != nullptr && name == own);
  }
  return true;
}

std::string selectedToolbarItem(GtkWidget* toolbar) {
  const int count = gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar));
  for (int i = 0; i < count; ++i) {
    GtkToolItem* item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), i);
    if (GTK_IS_TOGGLE_TOOL_BUTTON(item) &&
        gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(item)))
      return static_cast<const char*>(g_object_get_data(G_OBJECT(item), "gf-item"));
  }
  return {};
}

// A pop-up's index from its value; -1 (none) for anything else.
int choiceIndex(GtkWidget* choice, const std::string& value) {
  if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int index = std::stoi(value);
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(choice));
  return index < gtk_tree_model_iter_n_children(model, nullptr) ? index : -1;
}

// While the program changes controls their signals report nothing.
class Quiet {
 public:
  explicit Quiet(int& depth) : depth_(depth) { ++depth_; }
  ~Quiet() { --depth_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int& depth_;
};

}  // namespace

struct FormWindows::Use {
  FormWindows* forms;
  std::string window;
  std::string control;

  void Report(const char* kind) const { forms->Notify(window, kind, control); }
  // Changes made from a signal handler that are not the user's own.
  int& Quietness() const { return forms->quiet_; }

  static void Release(gpointer data, GClosure*) { delete static_cast<Use*>(data); }
  static void Connect(gpointer instance, const char* signal, GCallback handler, Use* use) {
    g_signal_connect_data(instance, signal, handler, use, &Use::Release, GConnectFlags(0));
  }
};

FormWindows::~FormWindows() {
  // What GTK signals while it takes the windows apart is nobody's doing.
  ++quiet_;
  for (auto& [name, form] : forms_) {
    if (form.settle != 0) g_source_remove(form.settle);
    for (GtkWidget* dialog : form.dialogs) g_signal_handlers_disconnect_by_data(dialog, this);
    g_signal_handlers_disconnect_by_data(form.window, this);
    gtk_widget_destroy(form.window);
  }
}

FormWindows::Form& FormWindows::FormNamed(const std::string& window) {
  auto found = forms_.find(window);
  if (found != forms_.end()) return found->second;
  Form& form = forms_[window];
  form.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(form.window), windowTitle(window));
  gtk_window_set_resizable(GTK_WINDOW(form.window), isResizable(window));
  if (isSheet(window)) {
    gtk_window_set_modal(GTK_WINDOW(form.window), TRUE);
    gtk_window_set_deletable(GTK_WINDOW(form.window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(form.window), GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  form.column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(form.column), 16);
  gtk_container_add(GTK_CONTAINER(form.window), form.column);
  gtk_widget_show(form.column);  // each control shows as it is placed
  // A sheet stays until its owner closes it, whatever the window manager asks.
  g_signal_connect(form.window, "delete-event",
                   isSheet(window) ? G_CALLBACK(gtk_true) : G_CALLBACK(gtk_widget_hide_on_delete),
                   nullptr);
  g_object_set_data_full(G_OBJECT(form.window), "gf-window", g_strdup(window.c_str()), g_free);
  // Escape closes it as its close button does (a sheet keeps it, as it
  // keeps its close); what the user typed is the owner's to keep then, as
  // it is when the window closes any other way.
  if (!isSheet(window)) {
    GtkWindow* own = GTK_WINDOW(form.window);
    SecondaryWindow::CloseOnEscape(own, [own] { gtk_window_close(own); });
  }
  // Active or not as the window manager has it, whatever holds the focus.
  auto activity = [](GObject* object, GParamSpec*, gpointer self) {
    auto* forms = static_cast<FormWindows*>(self);
    const char* name = static_cast<const char*>(g_object_get_data(object, "gf-window"));
    const auto found = forms->forms_.find(name);
    if (found == forms->forms_.end() || !found->second.dialogs.empty()) return;
    forms->ReportActive(name, gtk_window_is_active(GTK_WINDOW(object)) != FALSE);
  };
  g_signal_connect(form.window, "notify::is-active", G_CALLBACK(+activity), this);
  // Known controls take their places at once, in the window's order.
  for (const auto& entry : kKnownControls)
    if (window == entry.window) Control(form, window, entry.control, "");
  return form;
}

GtkWindow* FormWindows::Window(const std::string& window) {
  return GTK_WINDOW(FormNamed(window).window);
}

GtkWidget* FormWindows::Control(Form& form, const std::string& window, const std::string& control,
                                const std::string& value) {
  auto found = form.controls.find(control);
  if (found != form.controls.end()) return found->second;
  const KnownControl* entry = known(window, control);
  ControlKind kind = value == "1" || value == "0" ? ControlKind::Check : ControlKind::Text;
  std::string label = control;
  if (entry != nullptr) {
    kind = entry->kind;
    label = entry->label;
  }
  // Their values follow these rules on every toolkit.
  if (isLineList(window, control) && kind != ControlKind::List) kind = ControlKind::Lines;
  if (isSecret(window, control)) kind = ControlKind::Password;
  GtkWidget* widget = MakeControl(form, window, control, static_cast<int>(kind), label);
  g_object_set_data(G_OBJECT(widget), "gf-kind", GINT_TO_POINTER(static_cast<int>(kind)));
  Place(form, window, control, static_cast<int>(kind), widget);
  form.controls[control] = widget;
  return widget;
}

GtkWidget* FormWindows::MakeControl(Form& form, const std::string& window,
                                    const std::string& control, int kindNumber,
                                    const std::string& label) {
  const auto kind = static_cast<ControlKind>(kindNumber);
  auto use = [&] { return new Use{this, window, control}; };
  auto action = [](GtkWidget*, gpointer data) { static_cast<Use*>(data)->Report("action"); };
  GtkWidget* widget = nullptr;
  switch (kind) {
    case ControlKind::Check:
      widget = gtk_check_button_new_with_label(label.c_str());
      Use::Connect(widget, "toggled", G_CALLBACK(+action), use());
      break;
    case ControlKind::Button:
      widget = gtk_button_new_with_label(label.c_str());
      Use::Connect(widget, "clicked", G_CALLBACK(+action), use());
      break;
    case ControlKind::Text:
    case ControlKind::Password: {
      widget = gtk_entry_new();
      gtk_entry_set_placeholder_text(GTK_ENTRY(widget), label.c_str());
      gtk_entry_set_visibility(GTK_ENTRY(widget), kind != ControlKind::Password);
      setAccessibleName(widget, label);
      Use::Connect(widget, "activate", G_CALLBACK(+action), use());
      auto changed = [](GtkEditable*, gpointer data) { static_cast<Use*>(data)->Report("change"); };
      Use::Connect(widget, "changed", G_CALLBACK(+changed), use());
      break;
    }
    case ControlKind::Label:
      // Its name is its text, as a screen reader reads a label.
      widget = gtk_label_new("");
      gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
      gtk_label_set_xalign(GTK_LABEL(widget), 0);
      gtk_label_set_max_width_chars(GTK_LABEL(widget), kLabelChars);
      break;
    case ControlKind::Code:
      // Read-only text to copy from, in a fixed-width font.
      widget = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), FALSE);
      gtk_text_view_set_monospace(GTK_TEXT_VIEW(widget), TRUE);
      // Not wrapped: a wrap inside a word would add a hyphen that is not in
      // the code. Long lines scroll sideways.
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_NONE);
      setAccessibleName(widget, label);
      break;
    case ControlKind::Spinner:
      widget = gtk_spinner_new();
      gtk_widget_set_size_request(widget, 32, 32);
      setAccessibleName(widget, label);
      break;
    case ControlKind::Lines:
      widget = newLineList(label, false);
      break;
    case ControlKind::List: {
      widget = newLineList(label, true);
      setKnownRow(widget, -1);
      auto selected = [](GtkTreeSelection* selection, gpointer data) {
        GtkWidget* view = GTK_WIDGET(gtk_tree_selection_get_tree_view(selection));
        const int row = selectedRowOf(GTK_TREE_VIEW(view));
        if (row == knownRow(view)) return;  // GTK may signal without a change
        setKnownRow(view, row);
        static_cast<Use*>(data)->Report("select");
      };
      Use::Connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget)), "changed",
                   G_CALLBACK(+selected), use());
      // A double-click (or Return) on a row: the row becomes the selection
      // the report stands for, then the report.
      auto activated = [](GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
        auto* used = static_cast<Use*>(data);
        {
          Quiet quiet(used->Quietness());
          selectRow(GTK_WIDGET(view), gtk_tree_path_get_indices(path)[0]);
        }
        used->Report("double");
      };
      Use::Connect(widget, "row-activated", G_CALLBACK(+activated), use());
      break;
    }
    case ControlKind::Link: {
      // Its text is its value, else its label; the owner decides what a
      // click opens.
      widget = gtk_link_button_new_with_label("", label.c_str());
      g_object_set_data_full(G_OBJECT(widget), "gf-label", g_strdup(label.c_str()), g_free);
      gtk_widget_set_halign(widget, GTK_ALIGN_START);
      // GTK reads it out as a plain button otherwise.
      atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_LINK);
      auto clicked = [](GtkLinkButton*, gpointer data) -> gboolean {
        static_cast<Use*>(data)->Report("action");
        return TRUE;
      };
      Use::Connect(widget, "activate-link", G_CALLBACK(+clicked), use());
      break;
    }
    case ControlKind::Choice: {
      widget = gtk_combo_box_text_new();
      forEachPart(window, control, [&](const ControlPart& part) {
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(widget), part.name, part.label);
      });
      setAccessibleName(widget, label);
      Use::Connect(widget, "changed", G_CALLBACK(+action), use());
      break;
    }
    case ControlKind::Toolbar: {
      widget = gtk_toolbar_new();
      gtk_toolbar_set_style(GTK_TOOLBAR(widget), GTK_TOOLBAR_TEXT);
      gtk_toolbar_set_show_arrow(GTK_TOOLBAR(widget), FALSE);
      setAccessibleName(widget, label);
      forEachPart(window, control, [&](const ControlPart& part) {
        GtkToolItem* item = gtk_toggle_tool_button_new();
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), part.label);
        gtk_tool_item_set_is_important(item, TRUE);
        g_object_set_data_full(G_OBJECT(item), "gf-item", g_strdup(part.name), g_free);
        gtk_toolbar_insert(GTK_TOOLBAR(widget), item, -1);
        // A click selects the item, also the one already selected, and
        // reports it; what the program selects reports nothing.
        auto toggled = [](GtkToggleToolButton* button, gpointer data) {
          auto* used = static_cast<Use*>(data);
          if (used->Quietness() > 0) return;
          {
            Quiet quiet(used->Quietness());
            GtkWidget* toolbar = gtk_widget_get_parent(GTK_WIDGET(button));
            selectToolbarItem(toolbar, used->control);
          }
          used->Report("action");
        };
        Use::Connect(item, "toggled", G_CALLBACK(+toggled), new Use{this, window, part.name});
      });
      GtkToolItem* first = gtk_toolbar_get_nth_item(GTK_TOOLBAR(widget), 0);
      if (first != nullptr) {
        Quiet quiet(quiet_);
        gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(first), TRUE);
      }
      break;
    }
    case ControlKind::Stack: {
      widget = gtk_stack_new();
      // Sized for its largest page: the window opens at the size every
      // page needs and keeps it as the pages switch.
      gtk_stack_set_homogeneous(GTK_STACK(widget), TRUE);
      setAccessibleName(widget, label);
      forEachPart(window, control, [&](const ControlPart& part) {
        GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        setAccessibleName(page, part.label);
        gtk_stack_add_titled(GTK_STACK(widget), page, part.name, part.label);
        form.pages[part.name] = page;
      });
      break;
    }
  }
  return widget;
}

void FormWindows::Place(Form& form, const std::string& window, const std::string& control,
                        int kindNumber, GtkWidget* widget) {
  const auto kind = static_cast<ControlKind>(kindNumber);
  GtkWidget* placed = widget;
  const bool scrolls =
      kind == ControlKind::Code || kind == ControlKind::Lines || kind == ControlKind::List;
  if (scrolls) {
    placed = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(placed), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(placed), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(placed, 520, kind == ControlKind::Code ? 90 : 120);
    // Code does not wrap: its sideways scroll bar stays in sight.
    if (kind == ControlKind::Code) gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(placed), FALSE);
    gtk_container_add(GTK_CONTAINER(placed), widget);
  }
  GtkWidget* box = form.column;
  const KnownControl* entry = known(window, control);
  if (entry != nullptr && *entry->page != '\0') {
    const auto page = form.pages.find(entry->page);
    if (page != form.pages.end()) box = page->second;
  }
  // A field's placeholder goes as soon as it holds text: a caption above
  // it keeps saying what the field is.
  if (entry != nullptr && (kind == ControlKind::Text || kind == ControlKind::Password)) {
    GtkWidget* captioned = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* caption = gtk_label_new(entry->label);
    gtk_label_set_xalign(GTK_LABEL(caption), 0);
    gtk_label_set_mnemonic_widget(GTK_LABEL(caption), widget);
    // The same words twice would read as clutter.
    gtk_entry_set_placeholder_text(GTK_ENTRY(widget), nullptr);
    gtk_box_pack_start(GTK_BOX(captioned), caption, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(captioned), placed, FALSE, FALSE, 0);
    placed = captioned;
  }
  gtk_box_pack_start(GTK_BOX(box), placed, scrolls, scrolls, 0);
  gtk_widget_show_all(placed);
}

void FormWindows::Notify(const std::string& window, const std::string& kind,
                         const std::string& control) {
  if (quiet_ > 0) return;
  const auto found = forms_.find(window);
  if (found == forms_.end() || !found->second.handler) return;
  // A copy: the handler may replace itself.
  const WindowEventHandler handler = found->second.handler;
  handler(WindowEvent{window, kind, control});
}

void FormWindows::ReportActive(const std::string& window, bool active) {
  const auto found = forms_.find(window);
  if (found == forms_.end() || found->second.reportedActive == active) return;
  found->second.reportedActive = active;
  Notify(window, active ? "key" : "resign", "");
}

void FormWindows::CoverWith(GtkWindow* parent, GtkWidget* dialog) {
  for (auto& [name, form] : forms_) {
    if (parent == nullptr || GTK_WINDOW(form.window) != parent) continue;
    form.dialogs.push_back(dialog);
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer self) {
                       static_cast<FormWindows*>(self)->Uncover(gone);
                     }),
                     this);
    return;
  }
}

// The desktop gives the window back its activity a moment after the
// dialog went, or gives it to another window: the state is read then.
void FormWindows::Uncover(GtkWidget* dialog) {
  constexpr guint kSettleMilliseconds = 400;
  for (auto& [name, form] : forms_) {
    const auto at = std::find(form.dialogs.begin(), form.dialogs.end(), dialog);
    if (at == form.dialogs.end()) continue;
    form.dialogs.erase(at);
    if (!form.dialogs.empty()) return;
    if (form.settle != 0) g_source_remove(form.settle);
    struct Settle {
      FormWindows* forms;
      std::string window;
    };
    form.settle = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kSettleMilliseconds,
        [](gpointer data) -> gboolean {
          auto* settle = static_cast<Settle*>(data);
          Form& settled = settle->forms->forms_.at(settle->window);
          settled.settle = 0;
          if (settled.dialogs.empty())
            settle->forms->ReportActive(settle->window,
                                        gtk_widget_get_visible(settled.window) &&
                                            gtk_window_is_active(GTK_WINDOW(settled.window)));
          return G_SOURCE_REMOVE;
        },
        new Settle{this, name}, [](gpointer data) { delete static_cast<Settle*>(data); });
    return;
  }
}

void FormWindows::Show(const std::string& window, GtkWindow* parent) {
  Form& form = FormNamed(window);
  SecondaryWindow::Place(GTK_WINDOW(form.window), parent);
  focusPastLabels(form.window, form.column);
  gtk_widget_show(form.window);
  gtk_window_present(GTK_WINDOW(form.window));
}

bool FormWindows::IsVisible(const std::string& window) const {
  const auto found = forms_.find(window);
  return found != forms_.end() && found->second.window != nullptr &&
         gtk_widget_get_visible(found->second.window);
}

// As reported: a window with a dialog of ours over it is still active.
bool FormWindows::IsActive(const std::string& window) const {
  const auto found = forms_.find(window);
  if (found == forms_.end() || !gtk_widget_get_visible(found->second.window)) return false;
  const Form& form = found->second;
  return form.dialogs.empty() ? gtk_window_is_active(GTK_WINDOW(form.window)) != FALSE
                              : form.reportedActive;
}

void FormWindows::Hide(const std::string& window) {
  const auto found = forms_.find(window);
  if (found != forms_.end()) gtk_widget_hide(found->second.window);
}

void FormWindows::SetTitle(const std::string& window, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(FormNamed(window).window), title.c_str());
}

void FormWindows::SetValue(const std::string& window, const std::string& control,
                           const std::string& value) {
  Form& form = FormNamed(window);
  GtkWidget* widget = Control(form, window, control, value);
  Quiet quiet(quiet_);
  switch (kindOf(widget)) {
    case ControlKind::Check:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), value == "1");
      break;
    case ControlKind::Button:
      gtk_widget_set_sensitive(widget, value == "1");
      break;
    case ControlKind::Code:
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), value.c_str(),
                               static_cast<gint>(value.size()));
      break;
    case ControlKind::Spinner:
      if (value == "1")
        gtk_spinner_start(GTK_SPINNER(widget));
      else
        gtk_spinner_stop(GTK_SPINNER(widget));
      break;
    case ControlKind::Text:
    case ControlKind::Password:
      gtk_entry_set_text(GTK_ENTRY(widget), value.c_str());
      break;
    case ControlKind::Label:
      SetLabelText(widget, value);
      break;
    case ControlKind::Lines:
    case ControlKind::List:
      appendLine(widget, value);
      break;
    case ControlKind::Link: {
      g_object_set_data_full(G_OBJECT(widget), "gf-value", g_strdup(value.c_str()), g_free);
      const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "gf-label"));
      gtk_button_set_label(GTK_BUTTON(widget), value.empty() ? label : value.c_str());
      gtk_link_button_set_uri(GTK_LINK_BUTTON(widget), value.c_str());
      break;
    }
    case ControlKind::Choice:
      gtk_combo_box_set_active(GTK_COMBO_BOX(widget), choiceIndex(widget, value));
      break;
    case ControlKind::Toolbar:
      selectToolbarItem(widget, value);
      break;
    case ControlKind::Stack:
      if (gtk_stack_get_child_by_name(GTK_STACK(widget), value.c_str()) != nullptr &&
          value != Value(window, control)) {
        gtk_stack_set_visible_child_full(GTK_STACK(widget), value.c_str(),
                                         GTK_STACK_TRANSITION_TYPE_NONE);
      }
      break;
  }
}

// A label wraps at kLabelChars characters. A wrapping label costs GTK a
// text layout for every width it tries at each show (a third of the export
// result window's show), so only a text wider than that wraps: a shorter
// one shows the same on one line.
void FormWindows::SetLabelText(GtkWidget* label, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  PangoContext* context = gtk_widget_get_pango_context(label);
  const guint font = pango_font_description_hash(pango_context_get_font_description(context));
  if (wrapWidth_ == 0 || font != wrapFont_) {
    // As GTK measures a label's characters.
    PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
    const int character = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                   pango_font_metrics_get_approximate_digit_width(metrics));
    pango_font_metrics_unref(metrics);
    wrapFont_ = font;
    wrapWidth_ = PANGO_PIXELS(character * kLabelChars);
  }
  // Its own layout, unbounded: the label's may hold the last wrapped width.
  PangoLayout* layout = gtk_widget_create_pango_layout(label, text.c_str());
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  gtk_label_set_line_wrap(GTK_LABEL(label), width > wrapWidth_);
}

std::string FormWindows::Value(const std::string& window, const std::string& control) {
  const auto found = forms_.find(window);
  if (found == forms_.end()) return {};
  const auto entry = found->second.controls.find(control);
  if (entry == found->second.controls.end()) return {};
  GtkWidget* widget = entry->second;
  switch (kindOf(widget)) {
    case ControlKind::Check:
      return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? "1" : "0";
    case ControlKind::Button:
      return gtk_widget_get_sensitive(widget) ? "1" : "0";
    case ControlKind::Text:
    case ControlKind::Password:
      return gtk_entry_get_text(GTK_ENTRY(widget));
    case ControlKind::Label:
      return gtk_label_get_text(GTK_LABEL(widget));
    case ControlKind::Code: {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
      GtkTextIter start;
      GtkTextIter end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      std::string value = text != nullptr ? text : "";
      g_free(text);
      return value;
    }
    case ControlKind::Spinner: {
      gboolean active = FALSE;
      g_object_get(widget, "active", &active, nullptr);
      return active ? "1" : "0";
    }
    case ControlKind::Lines:
    case ControlKind::List:
      return linesOf(widget);
    case ControlKind::Link: {
      const char* value = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "gf-value"));
      return value != nullptr ? value : "";
    }
    case ControlKind::Choice: {
      const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
      return index >= 0 ? std::to_string(index) : std::string();
    }
    case ControlKind::Toolbar:
      return selectedToolbarItem(widget);
    case ControlKind::Stack: {
      const char* page = gtk_stack_get_visible_child_name(GTK_STACK(widget));
      return page != nullptr ? page : "";
    }
  }
  return {};
}

void FormWindows::SetHandler(const std::string& window, WindowEventHandler handler) {
  if (!handler && forms_.count(window) == 0) return;
  FormNamed(window).handler = std::move(handler);
}

void FormWindows::SelectRow(const std::string& window, const std::string& control, int row) {
  Form& form = FormNamed(window);
  const auto found = form.controls.find(control);
  if (found == form.controls.end() || kindOf(found->second) != ControlKind::List) return;
  Quiet quiet(quiet_);
  selectRow(found->second, row);
}

int FormWindows::SelectedRow(const std::string& window, const std::string& control) {
  const auto found = forms_.find(window);
  if (found == forms_.end()) return -1;
  const auto entry = found->second.controls.find(control);
  if (entry == found->second.controls.end() || kindOf(entry->second) != ControlKind::List) return -1;
  return selectedRowOf(GTK_TREE_VIEW(entry->second));
}

// The default button is drawn so and takes Return. It also takes the focus
// unless the user is typing in a field: a focused button would take Return
// itself.
void FormWindows::SetDefault(const std::string& window, const std::string& control) {
  Form& form = FormNamed(window);
  GtkWindow* own = GTK_WINDOW(form.window);
  const auto found = form.controls.find(control);
  if (control.empty() || found == form.controls.end() || kindOf(found->second) != ControlKind::Button) {
    gtk_window_set_default(own, nullptr);
    return;
  }
  GtkWidget* button = found->second;
  gtk_widget_set_can_default(button, TRUE);
  gtk_window_set_default(own, button);
  GtkWidget* focus = gtk_window_get_focus(own);
  if (gtk_widget_is_sensitive(button) && (focus == nullptr || !GTK_IS_EDITABLE(focus)))
    gtk_window_set_focus(own, button);
}

}  // namespace gf::platform::gtk
