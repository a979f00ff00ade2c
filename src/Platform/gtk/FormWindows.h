#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Toolkit.h"

namespace gf::platform::gtk {

// The application's secondary windows in their plainest form: a window per
// name holding its controls in a column, or on the pages of a view stack.
// Known windows list their controls with labels; any other control is made
// on first use (a check box for a "1"/"0" value, else a text field).
// Closing hides, never destroys. Only the user's doings are reported: what
// the program sets reports nothing.
class FormWindows {
 public:
  FormWindows() = default;
  ~FormWindows();
  FormWindows(const FormWindows&) = delete;
  FormWindows& operator=(const FormWindows&) = delete;

  void Show(const std::string& window, GtkWindow* parent);
  void Hide(const std::string& window);
  bool IsVisible(const std::string& window) const;
  bool IsActive(const std::string& window) const;
  void SetTitle(const std::string& window, const std::string& title);
  void SetValue(const std::string& window, const std::string& control, const std::string& value);
  std::string Value(const std::string& window, const std::string& control);
  void SetHandler(const std::string& window, WindowEventHandler handler);
  void SelectRow(const std::string& window, const std::string& control, int row);
  int SelectedRow(const std::string& window, const std::string& control);
  void SetDefault(const std::string& window, const std::string& control);
  // The window of that name, made when it did not exist yet.
  GtkWindow* Window(const std::string& window);
  // One of the toolkit's own dialogs opens over a form window: until it is
  // gone the window counts as still active (its user is answering), so
  // neither the "resign" nor the "key" around the dialog is reported; what
  // the window's state is once the desktop settled after it, is.
  void CoverWith(GtkWindow* parent, GtkWidget* dialog);

 private:
  struct Use;  // what a signal handler needs to report a control's use
  struct Form {
    GtkWidget* window = nullptr;
    GtkWidget* column = nullptr;
    std::map<std::string, GtkWidget*> controls;
    std::map<std::string, GtkWidget*> pages;  // of the window's view stack
    WindowEventHandler handler;
    bool reportedActive = false;
    std::vector<GtkWidget*> dialogs;  // covering it
    guint settle = 0;                 // the check after the last dialog went
  };

  Form& FormNamed(const std::string& window);
  GtkWidget* Control(Form& form, const std::string& window, const std::string& control,
                     const std::string& value);
  GtkWidget* MakeControl(Form& form, const std::string& window, const std::string& control,
                         int kind, const std::string& label);
  void Place(Form& form, const std::string& window, const std::string& control, int kind,
             GtkWidget* widget);
  void Notify(const std::string& window, const std::string& kind, const std::string& control);
  // Reports "key" or "resign" when it differs from what was last reported.
  void ReportActive(const std::string& window, bool active);
  void Uncover(GtkWidget* dialog);
  void SetLabelText(GtkWidget* label, const std::string& text);

  std::map<std::string, Form> forms_;
  // Set while the program changes a control: the signals it raises are not
  // the user's.
  int quiet_ = 0;
  // The width past which a label wraps, for the font it was worked out in.
  guint wrapFont_ = 0;
  int wrapWidth_ = 0;
};

}  // namespace gf::platform::gtk
