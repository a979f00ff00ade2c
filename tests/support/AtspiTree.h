#pragma once

// A program's windows as a screen reader sees them, through AT-SPI: each
// accessible object's role, name, states and extents, and a check of a
// window against a table of the widgets it should hold.

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Pointer.h"
#include "TestTime.h"

namespace gf::test::atspi {

// A walk of a program's accessible tree costs it many calls: a wait for
// one asks this often.
inline constexpr std::chrono::milliseconds kTreeStep{100};

// One accessible object.
struct Node {
  std::string role;
  std::string name;
  bool showing = false;
  bool sensitive = false;
  bool visible = false;
  bool focusable = false;
  AtspiRect box{0, 0, 0, 0};
  int depth = 0;  // below the object the reading began at
};

inline std::string text(gchar* owned) {
  std::string value = owned != nullptr ? owned : "";
  g_free(owned);
  return value;
}

// How long one call may wait for the program's answer, and how long
// after the program's start no limit holds. AT-SPI's own 0.8 s is less
// than a sanitized program on a busy machine may need: each call that
// runs out leaves a hole in the tree it was reading.
inline void callLimits() {
  static const bool set = [] {
    atspi_set_timeout(static_cast<gint>(gf::test::scaled(std::chrono::seconds(3)).count()),
                      static_cast<gint>(gf::test::scaled(std::chrono::seconds(15)).count()));
    return true;
  }();
  (void)set;
}

// A walk's first failed call, in words; the others are not looked at.
inline void noteFailure(std::string* cut, const std::string& call, GError* error) {
  if (cut != nullptr && cut->empty())
    *cut = call + (error != nullptr ? std::string(": ") + error->message : std::string(": no answer"));
  if (error != nullptr) g_error_free(error);
}

// An accessible object held for as long as it is needed.
struct Unref {
  void operator()(AtspiAccessible* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
using Held = std::unique_ptr<AtspiAccessible, Unref>;

// How many children object has; -1 when the call failed (noted in cut).
inline gint childCount(AtspiAccessible* object, const std::string& what, std::string* cut) {
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(object, &error);
  if (count >= 0 && error == nullptr) return count;
  noteFailure(cut, what, error);
  return -1;
}

// The object's name; a failed call is noted in cut.
inline std::string nameOf(AtspiAccessible* object, const std::string& what, std::string* cut) {
  GError* error = nullptr;
  std::string name = text(atspi_accessible_get_name(object, &error));
  if (error != nullptr) noteFailure(cut, what, error);
  return name;
}

// Child i of count; null when the call failed (noted in cut).
inline Held childAt(AtspiAccessible* object, gint i, gint count, const std::string& what, std::string* cut) {
  GError* error = nullptr;
  Held child(atspi_accessible_get_child_at_index(object, i, &error));
  if (child != nullptr && error == nullptr) return child;
  noteFailure(cut, what + " " + std::to_string(i + 1) + " of " + std::to_string(count), error);
  return nullptr;
}

// One object as it is now; a call that fails is noted in cut.
inline Node nodeOf(AtspiAccessible* object, std::string* cut = nullptr) {
  callLimits();
  Node node;
  GError* error = nullptr;
  node.role = text(atspi_accessible_get_role_name(object, &error));
  if (error != nullptr) noteFailure(cut, "role", error);
  node.name = nameOf(object, "name of a " + node.role, cut);
  if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
    node.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    node.sensitive = atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
    node.visible = atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
    node.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
    g_object_unref(states);
  }
  if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
    error = nullptr;
    if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error)) {
      if (error == nullptr) node.box = *box;
      g_free(box);
    }
    if (error != nullptr) noteFailure(cut, "extents of " + node.role + " \"" + node.name + "\"", error);
    g_object_unref(component);
  }
  return node;
}

// The role a walk's last node takes when a call failed: the tree has a
// hole there, and the node's name says which call failed.
inline constexpr const char* kCut = "(walk cut)";

// collect puts it last.
inline bool isCut(const std::vector<Node>& nodes) { return !nodes.empty() && nodes.back().role == kCut; }

// intoPage: a web view's page too, not only the window's own controls.
// Bounded in depth and in the number of objects: a page's tree can be huge.
// A call that fails ends the walk with a kCut node, which a wait does not
// take for the program's answer.
inline void collectInto(AtspiAccessible* object, std::vector<Node>& nodes, int depth, bool intoPage,
                        int maxDepth, std::string& cut) {
  constexpr std::size_t kMaxNodes = 20000;
  if (!cut.empty() || depth > maxDepth || nodes.size() >= kMaxNodes) return;
  nodes.push_back(nodeOf(object, &cut));
  nodes.back().depth = depth;
  if (!cut.empty()) return;
  // The page's own tree is the web view's: the window's controls are enough.
  if (nodes.back().role == "document web" && !intoPage) return;
  const std::string parent = nodes.back().role + " \"" + nodes.back().name + "\"";
  const gint count = childCount(object, "children of " + parent, &cut);
  for (gint i = 0; i < count && cut.empty(); ++i) {
    const Held child = childAt(object, i, count, "child", &cut);
    if (child == nullptr) {
      cut += " (of " + parent + ")";
      return;
    }
    collectInto(child.get(), nodes, depth + 1, intoPage, maxDepth, cut);
  }
}

inline void collect(AtspiAccessible* object, std::vector<Node>& nodes, int depth, bool intoPage = false,
                    int maxDepth = 40) {
  if (object == nullptr) return;
  std::string cut;
  collectInto(object, nodes, depth, intoPage, maxDepth, cut);
  if (!cut.empty()) nodes.push_back(Node{kCut, cut, false, false, false, false, AtspiRect{0, 0, 0, 0}, depth});
}

// Calls visit(window) for each window of the program of that name (with
// prefix: whose name starts with it); stops when visit answers true.
// Answers why the pass was cut short by a failed call, "" when it saw every
// window (or visit stopped it).
template <typename Visit>
std::string forEachWindow(const std::string& program, const std::string& title, bool prefix, Visit visit) {
  callLimits();
  std::string cut;
  const Held desktop(atspi_get_desktop(0));
  const gint apps = childCount(desktop.get(), "programs on the desktop", &cut);
  for (gint a = 0; a < apps && cut.empty(); ++a) {
    const Held app = childAt(desktop.get(), a, apps, "program", &cut);
    if (app == nullptr || nameOf(app.get(), "program's name", &cut) != program) continue;
    const gint windows = childCount(app.get(), "windows of " + program, &cut);
    for (gint w = 0; w < windows && cut.empty(); ++w) {
      const Held window = childAt(app.get(), w, windows, "window", &cut);
      if (window == nullptr) break;
      const std::string name = nameOf(window.get(), "window's name", &cut);
      if (cut.empty() && (prefix ? name.rfind(title, 0) == 0 : name == title) && visit(window.get()))
        return std::string();
    }
  }
  return cut;
}

// Runs pass, a fresh look over the program's windows, until one saw every
// window: a list with a hole could pass for one without the window looked
// for, and a wait for a window to go would end on it. A window closing under
// a pass cuts it, and the desktop may list a program that has just ended
// until its registry catches up: passes go on, a step apart, within a limit
// a loaded machine meets. A program that fails every pass ends the test.
template <typename Pass>
void everyWindowSeen(const std::string& title, Pass pass) {
  std::string cut;
  const bool seen = gf::test::waitUntil(
      [&] {
        const std::string before = cut;
        cut = pass();
        if (!cut.empty() && cut != before)
          std::fprintf(stderr, "AT-SPI list of the windows \"%s\" cut (%s): read again\n", title.c_str(),
                       cut.c_str());
        return cut.empty();
      },
      std::chrono::seconds(10), kTreeStep);
  if (!seen) throw std::runtime_error("AT-SPI could not list the windows \"" + title + "\": " + cut);
}

// The accessible trees of the program's windows of that name (with
// prefix: whose name starts with it), one a window.
inline std::vector<std::vector<Node>> windowTrees(const std::string& program, const std::string& title,
                                                  bool prefix = false, bool intoPage = false) {
  // A walk that a failed call cut is read again, a few times: a tree with
  // a hole could pass for one that lacks the widget looked for.
  constexpr int kWalks = 3;
  std::vector<std::vector<Node>> trees;
  everyWindowSeen(title, [&] {
    trees.clear();
    return forEachWindow(program, title, prefix, [&](AtspiAccessible* window) {
      trees.emplace_back();
      for (int walk = 0; walk < kWalks && (walk == 0 || isCut(trees.back())); ++walk) {
        // Said in the test's output: a walk cut often is a program slow to
        // answer. The failed call has waited its limit already: read at once.
        if (walk > 0)
          std::fprintf(stderr, "AT-SPI walk of \"%s\" cut (%s): read again\n", title.c_str(),
                       trees.back().back().name.c_str());
        trees.back().clear();
        collect(window, trees.back(), 0, intoPage);
      }
      return false;
    });
  });
  return trees;
}

// The first object of that role and name below object, depth first,
// pages included.
// Page text may carry blanks around a name.
inline std::string trimmed(const std::string& value) {
  const auto first = value.find_first_not_of(" \t\n");
  const auto last = value.find_last_not_of(" \t\n");
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

inline Held findBelow(AtspiAccessible* object, const std::string& role, const std::string& name, int depth = 0) {
  callLimits();
  if (object == nullptr || depth > 40) return nullptr;
  if (text(atspi_accessible_get_role_name(object, nullptr)) == role &&
      trimmed(text(atspi_accessible_get_name(object, nullptr))) == name)
    return Held(static_cast<AtspiAccessible*>(g_object_ref(object)));
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    Held child(atspi_accessible_get_child_at_index(object, i, nullptr));
    if (Held found = findBelow(child.get(), role, name, depth + 1)) return found;
  }
  return nullptr;
}

// The same in the program's windows of that name (see forEachWindow).
inline Held findInWindows(const std::string& program, const std::string& title, bool prefix,
                          const std::string& role, const std::string& name) {
  Held found;
  everyWindowSeen(title, [&] {
    found.reset();
    return forEachWindow(program, title, prefix, [&](AtspiAccessible* window) {
      found = findBelow(window, role, name);
      return found != nullptr;
    });
  });
  return found;
}

// The first of them; empty when there is none.
inline std::vector<Node> windowTree(const std::string& program, const std::string& title,
                                    bool prefix = false) {
  std::vector<std::vector<Node>> trees = windowTrees(program, title, prefix);
  return trees.empty() ? std::vector<Node>() : trees.front();
}

inline const Node* named(const std::vector<Node>& nodes, const std::string& role,
                         const std::string& name) {
  for (const auto& node : nodes)
    if (node.role == role && node.name == name) return &node;
  return nullptr;
}

inline bool inside(const AtspiRect& inner, const AtspiRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

inline bool overlap(const AtspiRect& a, const AtspiRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The tree, one line a node, for a failure's message. Its first line says
// how much was read and why a walk ended early: a summary of the failure
// may keep only the message's first lines.
inline std::string describe(const std::vector<Node>& nodes) {
  std::string lines = "(" + std::to_string(nodes.size()) + " objects read" +
                      (isCut(nodes) ? "; the walk was cut: " + nodes.back().name : std::string()) + ")\n";
  for (const auto& node : nodes)
    lines += node.role + " \"" + node.name + "\"" + (node.showing ? " showing" : "") +
             (node.sensitive ? " sensitive" : "") + " " + std::to_string(node.box.x) + "," +
             std::to_string(node.box.y) + " " + std::to_string(node.box.width) + "x" +
             std::to_string(node.box.height) + "\n";
  return lines;
}

// A widget a window should hold.
struct Expected {
  std::string role;
  std::string name;
  bool showing = true;
  bool sensitive = true;
};

// Polls the window's tree (with prefix: of the window whose name starts
// with the title) until every expected widget is there and shown
// as the table says, or the time is up; the last tree read.
inline std::vector<Node> waitForWindow(const std::string& program, const std::string& title,
                                       const std::vector<Expected>& expected, bool prefix = false,
                                       std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::vector<Node> nodes;
  gf::test::waitUntil(
      [&] {
        // Windows may share a name (a question over its chooser): the one
        // that holds the table.
        for (std::vector<Node>& tree : windowTrees(program, title, prefix)) {
          bool complete = true;
          for (const auto& want : expected) {
            const Node* node = named(tree, want.role, want.name);
            complete = complete && node != nullptr && node->showing == want.showing;
          }
          nodes = std::move(tree);
          if (complete) return true;
        }
        return false;
      },
      limit, kTreeStep);
  return nodes;
}

// The widget, once shown and as sensitive as asked (nullopt: either), in a
// window of the program of that name (with prefix: whose name starts with
// it); a failure and an empty node when it does not come.
inline Node waitForNode(const std::string& program, const std::string& title, const std::string& role,
                        const std::string& name, std::optional<bool> sensitive = true, bool prefix = false) {
  std::string last;
  Node found;
  const bool came = gf::test::waitUntil(
      [&] {
        last.clear();
        for (auto& tree : windowTrees(program, title, prefix)) {
          const Node* node = named(tree, role, name);
          if (node != nullptr && node->showing && (!sensitive || node->sensitive == *sensitive)) {
            found = *node;
            return true;
          }
          last += describe(tree);
        }
        return false;
      },
      std::chrono::seconds(20), kTreeStep);
  // Every window of that name, as last read.
  if (!came) ADD_FAILURE() << role << " \"" << name << "\" not there in\n" << last;
  return found;
}

// Every widget of the table in the window (the tree's first node): role,
// name, shown and enabled as the table says; the shown ones inside the
// window and none over another.
inline void expectWindow(const std::vector<Node>& nodes, const std::vector<Expected>& expected) {
  ASSERT_FALSE(nodes.empty()) << "no accessible window";
  const Node& frame = nodes.front();
  std::vector<const Node*> placed;
  for (const auto& want : expected) {
    const Node* node = named(nodes, want.role, want.name);
    ASSERT_NE(nullptr, node) << want.role << " \"" << want.name << "\" in\n" << describe(nodes);
    EXPECT_EQ(want.showing, node->showing) << want.name;
    EXPECT_EQ(want.sensitive, node->sensitive) << want.name;
    if (!node->showing) continue;
    EXPECT_TRUE(inside(node->box, frame.box)) << want.name;
    for (const Node* other : placed)
      EXPECT_FALSE(overlap(node->box, other->box)) << want.name << " / " << other->name;
    placed.push_back(node);
  }
}

// Clicks in the middle of the widget, as a person would. A node that never
// came (its wait has failed already, and left it without a role) is not
// clicked: a click at the screen's corner would only add failures of its
// own. A node read without its place on the screen is a failure here.
inline void clickOn(const Node& node) {
  if (node.role.empty()) return;
  if (node.box.width <= 0 || node.box.height <= 0) {
    ADD_FAILURE() << node.role << " \"" << node.name << "\" has no place on the screen to click: "
                  << node.box.width << "x" << node.box.height << " at " << node.box.x << "," << node.box.y;
    return;
  }
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  const std::vector<std::string> steps =
      gf::test::clickAt(node.box.x + node.box.width / 2, node.box.y + node.box.height / 2);
  argv.insert(argv.end(), steps.begin(), steps.end());
  const gf::test::RunResult clicked = gf::test::runProgram(argv, {}, std::chrono::seconds(10));
  EXPECT_TRUE(clicked.finished && clicked.exitCode == 0)
      << "xdotool did not click " << node.role << " \"" << node.name << "\": " << clicked.err;
}

}  // namespace gf::test::atspi
