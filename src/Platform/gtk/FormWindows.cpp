#include "Platform/gtk/FormWindows.h"

#include <algorithm>
#include <utility>

#include "Platform/ControlRules.h"

namespace gf::platform::gtk {
namespace {

enum class ControlKind { Check, Button, Text, Password, Label, Spinner, Code, Lines };

struct KnownControl {
  const char* window;
  const char* control;
  ControlKind kind;
  const char* label;
};

const KnownControl kKnownControls[] = {
    {"preferences", "log", ControlKind::Check, "Write a log file"},
    {"preferences", "save_alert", ControlKind::Check, "Ask to save before publishing"},
    {"preferences", "open_log", ControlKind::Button, "Open the log file"},
    {"settings", "view", ControlKind::Label, "View"},
    {"settings", "layout_name", ControlKind::Text, "Layout name"},
    {"settings", "user_email", ControlKind::Text, "Korvo e-mail"},
    {"settings", "user_pass", ControlKind::Password, "Korvo password"},
    {"settings", "remember_korvo", ControlKind::Check, "Remember my Korvo login"},
    {"settings", "log_in", ControlKind::Button, "Log In"},
    {"settings", "korvo_user", ControlKind::Label, "Korvo account"},
    {"settings", "sites", ControlKind::Lines, "Sites"},
    {"settings", "slug_id", ControlKind::Text, "Site"},
    {"waiting", "progress", ControlKind::Spinner, "Working"},
    {"export_result", "head", ControlKind::Code, "Paste into the head of your page"},
    {"export_result", "copy_head", ControlKind::Button, "Copy Header"},
    {"export_result", "menu", ControlKind::Code, "Paste where the menu goes"},
    {"export_result", "copy_menu", ControlKind::Button, "Copy Menu"},
    {"export_result", "path", ControlKind::Label, "Folder"},
    {"export_result", "open_folder", ControlKind::Button, "Open Folder"},
    {"export_result", "help", ControlKind::Button, "Help"},
    {"export_help", "heading", ControlKind::Label, "Heading"},
    {"export_help", "message", ControlKind::Label, "Message"},
    {"export_help", "close", ControlKind::Button, "Close"},
    {"export_success", "path", ControlKind::Label, "Folder"},
    {"export_success", "open_folder", ControlKind::Button, "Open Folder"},
    {"export_success", "help", ControlKind::Button, "Help"},
    {"publish", "progress", ControlKind::Label, "Progress"},
    {"publish", "running", ControlKind::Spinner, "Working"},
    {"publish", "notifications", ControlKind::Lines, "Notifications"},
    {"publish", "cancel", ControlKind::Button, "Cancel"},
    {"publish", "retry", ControlKind::Button, "Retry"},
    {"publish_success", "url", ControlKind::Label, "Address"},
    {"publish_success", "copy", ControlKind::Button, "Copy"},
    {"publish_success", "open", ControlKind::Button, "Open"},
};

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
  return "Glintforge";
}

// The export result's code views grow with its window. A fixed-size
// window also costs GTK twice the time at every show (size hints worked
// out again), which the result window, shown after every export, feels.
bool isResizable(const std::string& window) { return window == "export_result"; }

// The first control in the window's order that takes focus and is not a
// label, looking inside framed controls; nullptr when there is none.
GtkWidget* firstFocusable(GtkWidget* widget) {
  if (!gtk_widget_get_visible(widget) || !gtk_widget_is_sensitive(widget)) return nullptr;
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

// A line list: one text column, newest line last, no selection.
GtkWidget* newLineList(const std::string& label) {
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);  // the view holds it
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  // Rows of one height are laid out without measuring each.
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                              GTK_SELECTION_NONE);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
  GtkTreeViewColumn* column =
      gtk_tree_view_column_new_with_attributes(label.c_str(), text, "text", 0, nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
  atk_object_set_name(gtk_widget_get_accessible(view), label.c_str());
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

// What a signal handler needs to report a control's use.
struct ControlUse {
  FormWindows* forms;
  std::string window;
  std::string control;
  void (FormWindows::*notify)(const std::string&, const std::string&, const std::string&);
};

}  // namespace

FormWindows::~FormWindows() {
  for (auto& [name, form] : forms_) {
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
  form.column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(form.column), 16);
  gtk_container_add(GTK_CONTAINER(form.window), form.column);
  gtk_widget_show(form.column);  // each control shows as it is placed
  g_signal_connect(form.window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_object_set_data_full(G_OBJECT(form.window), "gf-window", g_strdup(window.c_str()), g_free);
  auto focus = [](GtkWidget* widget, GdkEvent* event, gpointer self) -> gboolean {
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "gf-window"));
    const bool in = event->focus_change.in != 0;
    static_cast<FormWindows*>(self)->Notify(name, in ? "key" : "resign", "");
    return FALSE;
  };
  g_signal_connect(form.window, "focus-in-event", G_CALLBACK(+focus), this);
  g_signal_connect(form.window, "focus-out-event", G_CALLBACK(+focus), this);
  // Known controls take their places at once, the picture list above them.
  for (const auto& entry : kKnownControls)
    if (window == entry.window) Control(form, window, entry.control, "");
  return form;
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
  if (isLineList(window, control)) kind = ControlKind::Lines;
  if (isSecret(window, control)) kind = ControlKind::Password;
  GtkWidget* widget = nullptr;
  auto* use = new ControlUse{this, window, control, &FormWindows::Notify};
  auto report = [](GtkWidget*, gpointer data) {
    auto* used = static_cast<ControlUse*>(data);
    (used->forms->*used->notify)(used->window, "action", used->control);
  };
  auto release = [](gpointer data, GClosure*) { delete static_cast<ControlUse*>(data); };
  switch (kind) {
    case ControlKind::Check:
      widget = gtk_check_button_new_with_label(label.c_str());
      g_signal_connect_data(widget, "toggled", G_CALLBACK(+report), use, release, GConnectFlags(0));
      break;
    case ControlKind::Button:
      widget = gtk_button_new_with_label(label.c_str());
      g_signal_connect_data(widget, "clicked", G_CALLBACK(+report), use, release, GConnectFlags(0));
      break;
    case ControlKind::Text:
    case ControlKind::Password:
      widget = gtk_entry_new();
      gtk_entry_set_placeholder_text(GTK_ENTRY(widget), label.c_str());
      gtk_entry_set_visibility(GTK_ENTRY(widget), kind != ControlKind::Password);
      g_signal_connect_data(widget, "activate", G_CALLBACK(+report), use, release, GConnectFlags(0));
      break;
    case ControlKind::Label:
      widget = gtk_label_new("");
      gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
      gtk_label_set_xalign(GTK_LABEL(widget), 0);
      gtk_label_set_max_width_chars(GTK_LABEL(widget), kLabelChars);
      release(use, nullptr);  // a label reports nothing
      break;
    case ControlKind::Code:
      // Read-only text to copy from, in a fixed-width font.
      widget = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(widget), FALSE);
      gtk_text_view_set_monospace(GTK_TEXT_VIEW(widget), TRUE);
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_CHAR);
      atk_object_set_name(gtk_widget_get_accessible(widget), label.c_str());
      release(use, nullptr);
      break;
    case ControlKind::Spinner:
      widget = gtk_spinner_new();
      gtk_widget_set_size_request(widget, 32, 32);
      release(use, nullptr);
      break;
    case ControlKind::Lines:
      widget = newLineList(label);
      release(use, nullptr);
      break;
  }
  g_object_set_data(G_OBJECT(widget), "gf-kind", GINT_TO_POINTER(static_cast<int>(kind)));
  GtkWidget* placed = widget;
  const bool scrolls = kind == ControlKind::Code || kind == ControlKind::Lines;
  if (scrolls) {
    placed = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(placed), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(placed), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(placed, 520, kind == ControlKind::Code ? 90 : 120);
    gtk_container_add(GTK_CONTAINER(placed), widget);
  }
  gtk_box_pack_start(GTK_BOX(form.column), placed, scrolls, scrolls, 0);
  gtk_widget_show_all(placed);
  form.controls[control] = widget;
  return widget;
}

void FormWindows::Notify(const std::string& window, const std::string& kind,
                         const std::string& control) {
  const auto found = forms_.find(window);
  if (found == forms_.end() || !found->second.handler) return;
  // A copy: the handler may replace itself.
  const WindowEventHandler handler = found->second.handler;
  handler(WindowEvent{window, kind, control});
}

void FormWindows::Show(const std::string& window, GtkWindow* parent) {
  Form& form = FormNamed(window);
  // Setting the same parent again is not free: GTK drops and remakes the link.
  if (parent != nullptr && gtk_window_get_transient_for(GTK_WINDOW(form.window)) != parent)
    gtk_window_set_transient_for(GTK_WINDOW(form.window), parent);
  if (window == "export_success" || window == "publish_success")
    gtk_window_set_position(GTK_WINDOW(form.window), GTK_WIN_POS_CENTER_ON_PARENT);
  focusPastLabels(form.window, form.column);
  gtk_widget_show(form.window);
  gtk_window_present(GTK_WINDOW(form.window));
}

bool FormWindows::IsVisible(const std::string& window) const {
  const auto found = forms_.find(window);
  return found != forms_.end() && found->second.window != nullptr &&
         gtk_widget_get_visible(found->second.window);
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
  const auto kind =
      static_cast<ControlKind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "gf-kind")));
  switch (kind) {
    case ControlKind::Check: {
      // Setting a value is not the user's action: no report.
      g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_ID,
                                      g_signal_lookup("toggled", GTK_TYPE_TOGGLE_BUTTON), 0,
                                      nullptr, nullptr, nullptr);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), value == "1");
      g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_ID,
                                        g_signal_lookup("toggled", GTK_TYPE_TOGGLE_BUTTON), 0,
                                        nullptr, nullptr, nullptr);
      break;
    }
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
      appendLine(widget, value);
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
  const auto widget = found->second.controls.find(control);
  if (widget == found->second.controls.end()) return {};
  const auto kind = static_cast<ControlKind>(
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget->second), "gf-kind")));
  switch (kind) {
    case ControlKind::Check:
      return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget->second)) ? "1" : "0";
    case ControlKind::Button:
      return gtk_widget_get_sensitive(widget->second) ? "1" : "0";
    case ControlKind::Text:
    case ControlKind::Password:
      return gtk_entry_get_text(GTK_ENTRY(widget->second));
    case ControlKind::Label:
      return gtk_label_get_text(GTK_LABEL(widget->second));
    case ControlKind::Code: {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget->second));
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
      g_object_get(widget->second, "active", &active, nullptr);
      return active ? "1" : "0";
    }
    case ControlKind::Lines:
      return linesOf(widget->second);
  }
  return {};
}

void FormWindows::SetHandler(const std::string& window, WindowEventHandler handler) {
  if (!handler && forms_.count(window) == 0) return;
  FormNamed(window).handler = std::move(handler);
}

}  // namespace gf::platform::gtk
