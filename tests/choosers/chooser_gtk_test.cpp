#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Delegates/LayoutChooserDelegate.h"
#include "Delegates/WireframeChooserDelegate.h"
#include "Platform/gtk/GtkToolkit.h"

namespace gf::test {
namespace {

using platform::WindowEvent;

void pump() {
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

GtkWidget* toplevelNamed(const std::string& name) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(w->data), "gf-window"));
    if (tag != nullptr && name == tag) found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

// The first widget below root (root included) that matches.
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

// The toolkit's windows as the choosers and the settings window use them.
struct ChooserGtkTest : ::testing::Test {
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit = std::make_unique<platform::gtk::GtkToolkit>();
  std::vector<WindowEvent> events;

  // Focus comes and goes with the window manager: only the user's actions.
  void listen(const std::string& window) {
    toolkit->SetWindowHandler(window, [this](const WindowEvent& event) {
      if (event.kind == "select" || event.kind == "action") events.push_back(event);
    });
  }
  ~ChooserGtkTest() override {
    toolkit.reset();
    pump();
  }
};

TEST_F(ChooserGtkTest, PictureListReportsOnlyTheUsersSelection) {
  toolkit->SetPictureListStyle("wireframe_chooser", frontend::WireframeChooserDelegate::Style());
  listen("wireframe_chooser");
  const std::string image = std::string(GF_SHARE_DIR) + "/about.png";
  for (const char* title : {"One", "Two", "Three"})
    toolkit->AddWindowItem("wireframe_chooser", {image, title, "about it", title, nullptr});
  toolkit->AddWindowItem("wireframe_chooser", {"/no/such/image.png", "Four", "", "Four", nullptr});
  toolkit->ShowWindow("wireframe_chooser");
  pump();
  EXPECT_TRUE(events.empty()) << "coming up selects nothing";
  EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), -1);

  const struct {
    int select;
    int selected;
  } cases[] = {{2, 2}, {-1, -1}, {3, 3}, {9, -1}, {0, 0}};
  for (const auto& c : cases) {
    toolkit->SelectWindowItem("wireframe_chooser", c.select);
    EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), c.selected) << c.select;
  }
  EXPECT_TRUE(events.empty()) << "selecting by program reports nothing";

  GtkWidget* list = findWidget(toplevelNamed("wireframe_chooser"),
                               [](GtkWidget* w) { return GTK_IS_FLOW_BOX(w); });
  ASSERT_NE(list, nullptr);
  gtk_flow_box_select_child(GTK_FLOW_BOX(list), gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(list), 1));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "wireframe_chooser");
  EXPECT_EQ(events[0].kind, "select");
  EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), 1);
  EXPECT_EQ(toolkit->SelectedWindowItem("no_such_window"), -1);
}

TEST_F(ChooserGtkTest, LayoutChooserIsModalWithApplyAndCancel) {
  toolkit->SetPictureListStyle("layout_chooser", frontend::LayoutChooserDelegate::Style());
  listen("layout_chooser");
  toolkit->ShowWindow("layout_chooser");
  pump();
  GtkWidget* window = toplevelNamed("layout_chooser");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
  for (const char* label : {"Apply", "Cancel"}) {
    GtkWidget* button = findWidget(window, [label](GtkWidget* w) {
      return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
             std::string(gtk_button_get_label(GTK_BUTTON(w))) == label;
    });
    ASSERT_NE(button, nullptr) << label;
    gtk_button_clicked(GTK_BUTTON(button));
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].control, "apply");
  EXPECT_EQ(events[1].control, "cancel");
  toolkit->HideWindow("layout_chooser");
  EXPECT_FALSE(gtk_widget_get_visible(window));
}

TEST_F(ChooserGtkTest, SettingsWindowKeepsItsFieldsAndHidesThePassword) {
  const struct {
    const char* control;
    const char* value;
  } fields[] = {{"layout_name", "My menu"}, {"user_email", "ann@example.com"},
                {"user_pass", "pw-ann"},     {"remember_korvo", "1"},
                {"slug_id", "ann-site"},     {"view", "publish"}};
  for (const auto& field : fields) toolkit->SetControlValue("settings", field.control, field.value);
  for (const auto& field : fields)
    EXPECT_EQ(toolkit->ControlValue("settings", field.control), field.value) << field.control;

  GtkWidget* password = findWidget(toplevelNamed("settings"), [](GtkWidget* w) {
    return GTK_IS_ENTRY(w) && std::string(gtk_entry_get_text(GTK_ENTRY(w))) == "pw-ann";
  });
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
}

}  // namespace
}  // namespace gf::test
