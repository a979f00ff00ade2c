#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "Platform/Toolkit.h"

namespace gf::platform::gtk {

// The help window: bold headline, wrapped message, a link and OK, made on
// first use and reused. Its height fits the texts (hidden controls still
// count) plus a margin; its position and width stay. Main thread only.
class HelpWindow {
 public:
  HelpWindow() = default;
  ~HelpWindow();
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // onLink runs when the link is clicked; the toolkit opens nothing itself.
  void Show(const HelpWindowRequest& request, GtkWindow* parent, std::function<void()> onLink);

 private:
  void Build();
  void Rescale();

  GtkWidget* window_ = nullptr;
  GtkWidget* headline_ = nullptr;
  GtkWidget* message_ = nullptr;
  GtkWidget* link_ = nullptr;
  GtkWidget* ok_ = nullptr;
  std::function<void()> onLink_;
};

}  // namespace gf::platform::gtk
