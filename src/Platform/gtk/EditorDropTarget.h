#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace gf::platform::gtk {

// What the editor does with a drag that comes from outside its page: a
// project file is opened, a drag without file names (a text, a link) is
// refused with a message, any other file is refused silently. Drags the
// page makes itself stay the web view's. Main thread only.
class EditorDropTarget {
 public:
  struct Verdict {
    enum class Kind { NoFileNames, ProjectFile, NotAProject };
    Kind kind;
    std::string path;  // the project file
  };
  using VerdictHandler = std::function<void(const Verdict&)>;

  // Takes the drags of widget, which must outlive this object.
  EditorDropTarget(GtkWidget* widget, VerdictHandler onVerdict);
  ~EditorDropTarget();
  EditorDropTarget(const EditorDropTarget&) = delete;
  EditorDropTarget& operator=(const EditorDropTarget&) = delete;

  // The addresses of a dropped "text/uri-list": the first file name decides.
  static Verdict Judge(const std::vector<std::string>& uris);

 private:
  bool IsOwnDrag(GdkDragContext* context) const;
  void Conclude(GdkDragContext* context, guint time, const Verdict& verdict);

  static gboolean onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                           gpointer self);
  static void onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self);
  static gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                         gpointer self);
  static void onDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                             GtkSelectionData* data, guint, guint time, gpointer self);

  GtkWidget* widget_;
  VerdictHandler onVerdict_;
  // The drop whose file names were asked for (compared, never used).
  const GdkDragContext* awaited_ = nullptr;
};

}  // namespace gf::platform::gtk
