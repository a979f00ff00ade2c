/*
 * Handles GTK's drag signals on one widget ahead of the widget's default handlers and turns a drop
 * into a Verdict. A drop takes two steps: onDrop requests the address list and keeps the context
 * in awaited_, then onDataReceived matches that context, lets Judge decide and hands the result to
 * Conclude. Conclude ends the drag before it calls the handler. Drags that IsOwnDrag recognises
 * pass through to the widget.
 */
#include "Platform/gtk/EditorDropTarget.h"

#include <memory>

#include "Platform/gtk/GlibText.h"

namespace gf::platform::gtk {
namespace {

const char* const kUriList = "text/uri-list";

// The local path of a file address; "" for any other address.
std::string localPath(const std::string& uri) {
  // Percent escapes are decoded here, so "my%20site.gf" becomes "my site.gf"; a malformed address
  // gives null, as a non-file one does.
  const CharPtr path(
      g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  return path ? std::string(path.get()) : std::string();
}

// The extension is exactly "gf", after a name of at least one character.
bool isProjectFileName(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".gf") == 0;
}

bool offersUriList(GdkDragContext* context) {
  // Atoms are interned, so equal names share one atom and comparing pointers is enough.
  const GdkAtom wanted = gdk_atom_intern_static_string(kUriList);
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
       target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == wanted) return true;
  return false;
}

}  // namespace

EditorDropTarget::EditorDropTarget(GtkWidget* widget, VerdictHandler onVerdict)
    : widget_(widget), onVerdict_(std::move(onVerdict)) {
  g_signal_connect(widget_, "drag-motion", G_CALLBACK(onMotion), this);
  g_signal_connect(widget_, "drag-leave", G_CALLBACK(onLeave), this);
  g_signal_connect(widget_, "drag-drop", G_CALLBACK(onDrop), this);
  g_signal_connect(widget_, "drag-data-received", G_CALLBACK(onDataReceived), this);
}

// All four handlers were connected with this as their data, so one call removes them before the
// pointer dangles.
EditorDropTarget::~EditorDropTarget() { g_signal_handlers_disconnect_by_data(widget_, this); }

EditorDropTarget::Verdict EditorDropTarget::Judge(const std::vector<std::string>& uris) {
  // A web address, then notes.txt, then site.gf gives NotAProject: the first is skipped and the
  // second ends the search.
  for (const std::string& uri : uris) {
    const std::string path = localPath(uri);
    if (path.empty()) continue;
    if (isProjectFileName(path)) return {Verdict::Kind::ProjectFile, path};
    return {Verdict::Kind::NotAProject, {}};
  }
  return {Verdict::Kind::NoFileNames, {}};
}

// The page's own drags (a text moved between its fields) start in the view.
bool EditorDropTarget::IsOwnDrag(GdkDragContext* context) const {
  GtkWidget* source = gtk_drag_get_source_widget(context);
  return source != nullptr && (source == widget_ || gtk_widget_is_ancestor(source, widget_));
}

void EditorDropTarget::Conclude(GdkDragContext* context, guint time, const Verdict& verdict) {
  gtk_drag_finish(context, verdict.kind == Verdict::Kind::ProjectFile, FALSE, time);
  if (onVerdict_) {
    // The copy keeps the callable alive should the call destroy this object, so nothing here may
    // touch members afterwards.
    const VerdictHandler handler = onVerdict_;
    handler(verdict);
  }
}

gboolean EditorDropTarget::onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                    gpointer self) {
  if (static_cast<EditorDropTarget*>(self)->IsOwnDrag(context)) return FALSE;
  const bool copies = (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0;
  // Action 0 tells the source that a drop is not accepted here.
  gdk_drag_status(context, copies ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  return TRUE;
}

void EditorDropTarget::onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
  if (!static_cast<EditorDropTarget*>(self)->IsOwnDrag(context))
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

// Without a file-name list there is nothing to ask for; with one, the
// names arrive in drag-data-received.
gboolean EditorDropTarget::onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                  guint time, gpointer self) {
  auto* target = static_cast<EditorDropTarget*>(self);
  if (target->IsOwnDrag(context)) return FALSE;
  if (!offersUriList(context)) {
    target->Conclude(context, time, {Verdict::Kind::NoFileNames, {}});
    return TRUE;
  }
  // Set before the request, because a source in the same process can answer within the call.
  target->awaited_ = context;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
  return TRUE;
}

void EditorDropTarget::onDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                      GtkSelectionData* data, guint, guint time, gpointer self) {
  auto* target = static_cast<EditorDropTarget*>(self);
  // Data the widget requested for itself goes on to its own handler.
  if (context != target->awaited_) return;
  target->awaited_ = nullptr;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  // A failed transfer gives null, so Judge sees an empty list, answers NoFileNames, and the drag
  // still gets finished.
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = list; *uri != nullptr; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  target->Conclude(context, time, Judge(uris));
}

}  // namespace gf::platform::gtk
