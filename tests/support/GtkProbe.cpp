/*
 * Looks up widgets in the program's own GTK windows and serves the main loop so that pending work
 * can show its effect. Most queries find a window by its tag with formWindow and search the tree
 * below it with findWidget; a missing window passes through as nullptr and ends as false or an
 * empty list. The lookups do not wait for a widget to appear, so a test calls pump or runUntil
 * before them.
 */
#include "GtkProbe.h"
#include "TestTime.h"

#include <atomic>
#include <thread>

namespace gf::test {
namespace {

// Only the list is freed, since GTK owns the windows; the result is borrowed and valid only while
// its window lives.
GtkWidget* toplevel(const std::function<bool(GtkWindow*)>& matches) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next)
    if (matches(GTK_WINDOW(w->data))) found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

}  // namespace

void pump() {
  // The bound keeps a source that is always ready from holding the test here forever.
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + scaled(limit);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Does not block, so the deadline is checked even when no event arrives; it sleeps only after
    // a turn that dispatched nothing.
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool fromWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const bool ended = runUntil([&] { return done.load(); }, std::chrono::seconds(10));
  // Waits for the work even past the limit, because the thread uses this frame's variables; false
  // therefore means late, not abandoned. The pump after it serves what the worker queued last.
  worker.join();
  pump();
  return ended;
}

GtkWidget* formWindow(const std::string& name) {
  return toplevel([&](GtkWindow* window) {
    const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "gf-window"));
    return tag != nullptr && name == tag;
  });
}

bool shown(const std::string& name) {
  GtkWidget* window = formWindow(name);
  // formWindow also finds hidden windows, hence the second test.
  return window != nullptr && gtk_widget_get_visible(window);
}

// Depth first, a parent before its children. A null root comes straight back without calling
// matches, so callers need not check formWindow's result.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
  if (root == nullptr || matches(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
    found = findWidget(GTK_WIDGET(c->data), matches);
  g_list_free(children);
  return found;
}

GtkWidget* button(const std::string& window, const std::string& label) {
  return findWidget(formWindow(window), [&](GtkWidget* widget) {
    // Check and radio buttons are toggle buttons, so they are left out. The label compares as it
    // was set, including any mnemonic underscore.
    return GTK_IS_BUTTON(widget) && !GTK_IS_TOGGLE_BUTTON(widget) &&
           gtk_button_get_label(GTK_BUTTON(widget)) != nullptr &&
           label == gtk_button_get_label(GTK_BUTTON(widget));
  });
}

bool sensitive(const std::string& window, const std::string& label) {
  GtkWidget* widget = button(window, label);
  return widget != nullptr && gtk_widget_get_sensitive(widget);
}

bool hasLabel(const std::string& window, const std::string& text) {
  return findWidget(formWindow(window), [&](GtkWidget* widget) {
           return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
         }) != nullptr;
}

std::vector<std::string> rows(const std::string& window, const std::string& list) {
  GtkWidget* view = findWidget(formWindow(window), [&](GtkWidget* widget) {
    return GTK_IS_TREE_VIEW(widget) && list == atk_object_get_name(gtk_widget_get_accessible(widget));
  });
  std::vector<std::string> lines;
  if (view == nullptr) return lines;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    gchar* text = nullptr;
    // Column 0 must hold strings. The model hands out a copy, freed below, and a null cell becomes
    // "" so that the line count still matches the rows.
    gtk_tree_model_get(model, &row, 0, &text, -1);
    lines.push_back(text != nullptr ? text : "");
    g_free(text);
  }
  return lines;
}

bool spinning(const std::string& window) {
  GtkWidget* spinner =
      findWidget(formWindow(window), [](GtkWidget* widget) { return GTK_IS_SPINNER(widget); });
  // Stays FALSE when the window has no spinner.
  gboolean active = FALSE;
  if (spinner != nullptr) g_object_get(spinner, "active", &active, nullptr);
  return active != FALSE;
}

GtkWidget* openAlert(const std::string& message) {
  return toplevel([&](GtkWindow* window) {
    // Skips a dialog that was hidden but not destroyed.
    if (!GTK_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    gchar* text = nullptr;
    g_object_get(window, "text", &text, nullptr);
    const bool same = text != nullptr && message == text;
    g_free(text);
    return same;
  });
}

std::string clipboardText() {
  // Runs the main loop while it waits, so other handlers may run during the call. A clipboard
  // without text gives null, returned as an empty string.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string copied = text != nullptr ? text : "";
  g_free(text);
  return copied;
}

}  // namespace gf::test
