#include <atspi/atspi.h>

#include <map>
#include <string>
#include <vector>

#include "AppRun.h"

namespace {

using namespace gf::test::app;
using namespace std::chrono_literals;

// One accessible object as a screen reader sees it.
struct Node {
  std::string role;
  std::string name;
  bool showing = false;
  bool sensitive = false;
  AtspiRect box{0, 0, 0, 0};
};

std::string text(gchar* owned) {
  std::string value = owned != nullptr ? owned : "";
  g_free(owned);
  return value;
}

void collect(AtspiAccessible* object, std::vector<Node>& nodes, int depth) {
  if (object == nullptr || depth > 40) return;
  Node node;
  node.role = text(atspi_accessible_get_role_name(object, nullptr));
  node.name = text(atspi_accessible_get_name(object, nullptr));
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    node.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    node.sensitive = atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
    g_object_unref(states);
  }
  if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
    if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
      node.box = *box;
      g_free(box);
    }
    g_object_unref(component);
  }
  nodes.push_back(node);
  // The page's own tree is the web view's: the window's controls are enough.
  if (node.role == "document web") return;
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    collect(child, nodes, depth + 1);
    if (child != nullptr) g_object_unref(child);
  }
}

// The accessible tree of the application's window of that name (with
// prefix: whose name starts with it).
std::vector<Node> windowTree(const std::string& title, bool prefix) {
  std::vector<Node> nodes;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint a = 0; a < apps && nodes.empty(); ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    if (app == nullptr) continue;
    if (text(atspi_accessible_get_name(app, nullptr)) == "glintforge") {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (window == nullptr) continue;
        const std::string name = text(atspi_accessible_get_name(window, nullptr));
        if (nodes.empty() && (prefix ? name.rfind(title, 0) == 0 : name == title))
          collect(window, nodes, 0);
        g_object_unref(window);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return nodes;
}

bool inside(const AtspiRect& inner, const AtspiRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const AtspiRect& a, const AtspiRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

class AppA11y : public AppRun {};

// The main window as a screen reader finds it: the menu bar's menus and
// the toolbar's buttons, shown, enabled as they should be, inside the
// window and none over another.
TEST_F(AppA11y, TheMainWindowsMenusAndButtonsAreThereAndApart) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  ASSERT_FALSE(MainWindow().empty());
  std::vector<Node> nodes;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    nodes = windowTree("Glintforge - ", true);
    bool complete = false;
    for (const auto& node : nodes) complete = complete || (node.role == "menu" && node.name == "Help");
    if (complete) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(nodes.empty()) << "no accessible main window";
  const Node& frame = nodes.front();
  EXPECT_EQ("frame", frame.role);

  struct Expected {
    const char* role;
    const char* name;
    bool sensitive;
  };
  const Expected expected[] = {
      {"menu", "File", true},           {"menu", "Edit", true},
      {"menu", "View", true},           {"menu", "Window", true},
      {"menu", "Help", true},           {"push button", "Save", false},
      {"push button", "Revert to Saved", true}, {"push button", "Publish", true},
      {"push button", "Settings", true}, {"push button", "Elements", true},
      {"push button", "Design", true},  {"push button", "Theme", true},
      {"push button", "Preview", true}, {"toggle button", "Preview in", true},
  };
  std::vector<const Node*> found;
  for (const auto& want : expected) {
    const Node* match = nullptr;
    for (const auto& node : nodes)
      if (node.role == want.role && node.name == want.name) match = &node;
    ASSERT_NE(nullptr, match) << want.role << " " << want.name;
    EXPECT_TRUE(match->showing) << want.name;
    EXPECT_EQ(want.sensitive, match->sensitive) << want.name;
    EXPECT_TRUE(inside(match->box, frame.box)) << want.name;
    for (const Node* other : found) EXPECT_FALSE(overlap(match->box, other->box)) << want.name << " / " << other->name;
    found.push_back(match);
  }
  Screenshot("main-window");
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

const Node* named(const std::vector<Node>& nodes, const char* role, const char* name) {
  for (const auto& node : nodes)
    if (node.role == role && node.name == name) return &node;
  return nullptr;
}

// The ask-for-save alert: its three buttons in a row, the default one
// (Save...) rightmost, all inside the alert and apart.
TEST_F(AppA11y, TheAskForSaveAlertPutsItsDefaultButtonRightmost) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  MakeChanges(window);
  const std::size_t mark = Log().size();
  Xdotool({"key", "--window", window, "ctrl+q"});
  ASSERT_NE(std::string::npos, WaitForLog("eTypeMessage 26103", mark)) << Log().substr(mark);

  std::vector<Node> alert;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The alert is a window of its own, named as the application.
  while (std::chrono::steady_clock::now() < deadline) {
    alert = windowTree("Glintforge", false);
    if (named(alert, "push button", "Save...") != nullptr) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(alert.empty()) << "no accessible alert";
  std::vector<Node> buttons;
  for (const char* name : {"Cancel", "Don't Save", "Save..."}) {
    const Node* button = nullptr;
    for (const auto& node : alert)
      if (node.role == "push button" && node.name == name) button = &node;
    ASSERT_NE(nullptr, button) << name;
    EXPECT_TRUE(button->showing) << name;
    EXPECT_TRUE(button->sensitive) << name;
    buttons.push_back(*button);
  }
  EXPECT_LT(buttons[0].box.x, buttons[1].box.x);
  EXPECT_LT(buttons[1].box.x, buttons[2].box.x);
  for (std::size_t i = 1; i < buttons.size(); ++i)
    EXPECT_FALSE(overlap(buttons[i - 1].box, buttons[i].box));
  EXPECT_NE(nullptr, named(alert, "label", "Do you want to save the current project"));
  Screenshot("ask-for-save");
  Xdotool({"key", "Escape"});
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// Each menu opened from the menu bar: its items shown, enabled by their
// rule (nothing unsaved yet; Revert, Publish and Settings never).
TEST_F(AppA11y, EachMenuOpensWithItsItemsEnabledByTheirRule) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  struct Menu {
    const char* name;
    const char* x;  // where its title stands in the menu bar
    std::map<std::string, bool> items;
  };
  const Menu menus[] = {
      {"File", "23",
       {{"New", true}, {"Open…", true}, {"Save", false}, {"Save As…", true},
        {"Revert to Saved", false}, {"Export…", true}, {"Publish…", false},
        {"Settings…", false}, {"Quit", true}}},
      {"Edit", "64", {{"Undo", true}, {"Cut", true}, {"Delete", true}, {"Preferences…", true}}},
      {"View", "108", {{"Elements", true}, {"Apply Theme", true}, {"Preview in", true}}},
      {"Window", "166", {{"Minimise", true}, {"Zoom", true}, {"Maximise", true}, {"Close", true}}},
      {"Help", "224", {{"Quick Start Guide", true}, {"Getting Started", true}}},
  };
  for (const Menu& menu : menus) {
    SCOPED_TRACE(menu.name);
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"mousemove", "--sync", menu.x, "62"});
    Xdotool({"click", "1"});
    std::vector<Node> nodes;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      nodes = windowTree("Glintforge - ", true);
      const Node* first = named(nodes, "menu item", menu.items.begin()->first.c_str());
      if (first != nullptr && first->showing) break;
      std::this_thread::sleep_for(200ms);
    }
    for (const auto& [item, enabled] : menu.items) {
      const Node* node = named(nodes, "menu item", item.c_str());
      if (node == nullptr) node = named(nodes, "menu", item.c_str());  // a submenu's item
      ASSERT_NE(nullptr, node) << item;
      EXPECT_TRUE(node->showing) << item;
      EXPECT_EQ(enabled, node->sensitive) << item;
    }
    Screenshot(std::string("menu-") + menu.name);
    Xdotool({"key", "Escape"});
    std::this_thread::sleep_for(300ms);
  }
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
