#include "Platform/gtk/HelpWindow.h"

#include <utility>

#include "Platform/gtk/SecondaryWindow.h"

namespace gf::platform::gtk {
namespace {

constexpr int kWidth = 420;
constexpr int kMargin = 100;

int naturalHeight(GtkWidget* widget, int width) {
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_height_for_width(widget, width, &minimum, &natural);
  return natural;
}

}  // namespace

HelpWindow::~HelpWindow() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void HelpWindow::Build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Help");
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, -1);
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  GtkWindow* own = GTK_WINDOW(window_);
  SecondaryWindow::CloseOnEscape(own, [own] { gtk_window_close(own); });
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<HelpWindow*>(self)->window_ = nullptr;
                   }),
                   this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(column), 20);
  headline_ = gtk_label_new(nullptr);
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(headline_), bold);
  pango_attr_list_unref(bold);
  gtk_label_set_xalign(GTK_LABEL(headline_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(headline_), TRUE);
  message_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(message_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message_), 50);
  gtk_label_set_selectable(GTK_LABEL(message_), TRUE);
  link_ = gtk_link_button_new("");
  gtk_widget_set_halign(link_, GTK_ALIGN_START);
  // GTK reads it out as a plain button otherwise.
  atk_object_set_role(gtk_widget_get_accessible(link_), ATK_ROLE_LINK);
  // The owner decides what a click opens (web addresses only).
  g_signal_connect(link_, "activate-link", G_CALLBACK(+[](GtkLinkButton*, gpointer self) -> gboolean {
                     auto* help = static_cast<HelpWindow*>(self);
                     if (help->onLink_) help->onLink_();
                     return TRUE;
                   }),
                   this);
  ok_ = gtk_button_new_with_label("OK");
  gtk_widget_set_halign(ok_, GTK_ALIGN_END);
  gtk_widget_set_can_default(ok_, TRUE);
  g_signal_connect_swapped(ok_, "clicked", G_CALLBACK(gtk_widget_hide), window_);
  gtk_box_pack_start(GTK_BOX(column), headline_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), message_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), link_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(column), ok_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  gtk_widget_show_all(column);
}

void HelpWindow::Show(const HelpWindowRequest& request, GtkWindow* parent,
                      std::function<void()> onLink) {
  if (window_ == nullptr) Build();
  onLink_ = std::move(onLink);
  gtk_label_set_text(GTK_LABEL(headline_), request.headline.c_str());
  gtk_label_set_text(GTK_LABEL(message_), request.message.c_str());
  gtk_button_set_label(GTK_BUTTON(link_), request.linkText.c_str());
  gtk_link_button_set_uri(GTK_LINK_BUTTON(link_), request.linkUrl.c_str());
  // The window's own caption: the request's OK text is not shown.
  gtk_button_set_label(GTK_BUTTON(ok_), "OK");
  // Measured while every control is shown: hidden ones keep their room.
  for (GtkWidget* control : {headline_, message_, link_}) gtk_widget_show(control);
  Rescale();
  gtk_widget_set_visible(headline_, !request.headline.empty());
  gtk_widget_set_visible(message_, !request.message.empty());
  gtk_widget_set_visible(link_, !request.linkText.empty() && !request.linkUrl.empty());
  gtk_window_set_default(GTK_WINDOW(window_), ok_);
  // The focus starts on OK: the selectable message, taking it first, would
  // select its text and so replace the user's X primary selection.
  gtk_window_set_focus(GTK_WINDOW(window_), ok_);
  SecondaryWindow::Place(GTK_WINDOW(window_), parent);
  gtk_window_present(GTK_WINDOW(window_));
}

// The message wrapped at the window's width, the other controls whether
// shown or not, and a margin; position and width are kept.
void HelpWindow::Rescale() {
  int width = kWidth;
  if (gtk_widget_get_visible(window_)) gtk_window_get_size(GTK_WINDOW(window_), &width, nullptr);
  const int inner = width - 40;
  const int height = naturalHeight(message_, inner) + naturalHeight(headline_, inner) +
                     naturalHeight(link_, inner) + naturalHeight(ok_, inner) + kMargin;
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

}  // namespace gf::platform::gtk
