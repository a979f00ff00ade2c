#pragma once

// The application's file choosers as a screen reader finds them, and a
// path typed into one as a person types it.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AtspiTree.h"
#include "ChildProcess.h"
#include "TestTime.h"

namespace gf::test::app {

using atspi::text;

// The application's first accessible window of that role (a file
// chooser, say), to unref; null when it shows none.
inline AtspiAccessible* windowOfRole(const char* role) {
  AtspiAccessible* found = nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint a = 0; a < apps && found == nullptr; ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    if (app == nullptr) continue;
    if (text(atspi_accessible_get_name(app, nullptr)) == "glintforge") {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows && found == nullptr; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (window == nullptr) continue;
        if (text(atspi_accessible_get_role_name(window, nullptr)) == role)
          found = window;
        else
          g_object_unref(window);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

inline bool showsWindowOfRole(const char* role) {
  AtspiAccessible* window = windowOfRole(role);
  if (window != nullptr) g_object_unref(window);
  return window != nullptr;
}

// True when an entry below the object holds exactly the text.
inline bool holdsText(AtspiAccessible* object, const std::string& wanted, int depth = 0) {
  if (object == nullptr || depth > 30) return false;
  if (text(atspi_accessible_get_role_name(object, nullptr)) == "text")
    if (AtspiText* entry = atspi_accessible_get_text_iface(object)) {
      const bool same = text(atspi_text_get_text(entry, 0, -1, nullptr)) == wanted;
      g_object_unref(entry);
      if (same) return true;
    }
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    const bool found = holdsText(child, wanted, depth + 1);
    if (child != nullptr) g_object_unref(child);
    if (found) return true;
  }
  return false;
}

// True when the file chooser's location entry holds the path.
inline bool chooserHolds(const std::string& path) {
  AtspiAccessible* chooser = windowOfRole("file chooser");
  const bool holds = holdsText(chooser, path);
  if (chooser != nullptr) g_object_unref(chooser);
  return holds;
}

// The focused editable text below the object (the chooser's location
// entry once it has the keyboard), to unref; null when there is none.
inline AtspiAccessible* focusedEntry(AtspiAccessible* object, int depth = 0) {
  if (object == nullptr || depth > 30) return nullptr;
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  const bool focusedText = states != nullptr &&
                           atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) &&
                           atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
  if (states != nullptr) g_object_unref(states);
  if (focusedText) return static_cast<AtspiAccessible*>(g_object_ref(object));
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    AtspiAccessible* found = focusedEntry(child, depth + 1);
    if (child != nullptr) g_object_unref(child);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Puts the whole path into the shown chooser's focused entry at once;
// false when it has no such entry yet.
inline bool fillChooserEntry(const std::string& path) {
  AtspiAccessible* chooser = windowOfRole("file chooser");
  AtspiAccessible* entry = focusedEntry(chooser);
  bool filled = false;
  if (entry != nullptr)
    if (AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(entry)) {
      filled = atspi_editable_text_set_text_contents(editable, path.c_str(), nullptr);
      g_object_unref(editable);
    }
  if (entry != nullptr) g_object_unref(entry);
  if (chooser != nullptr) g_object_unref(chooser);
  return filled;
}

// Puts the path into the shown file chooser's location entry, then
// presses Return once the entry holds the whole path. The path goes in
// whole, as a paste does: keys typed one by one race the entry's own
// completion while the chooser loads the typed folder on a busy machine.
// While it still loads that folder the chooser may let a Return pass:
// pressed again while it stays open. True once no chooser holds the path
// (another may follow at once: the export's after the save panel); a
// failure otherwise.
inline bool typeIntoFileChooser(const std::string& path) {
  using namespace std::chrono_literals;
  const auto xdotool = [](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    gf::test::runProgram(args, {}, 10s);
  };
  xdotool({"key", "ctrl+l"});
  if (!gf::test::waitUntil([&path] { return fillChooserEntry(path) && chooserHolds(path); }, 20s,
                           100ms)) {
    ADD_FAILURE() << "the chooser's entry never held " << path;
    return false;
  }
  for (int attempt = 0; attempt < 4; ++attempt) {
    xdotool({"key", "Return"});
    if (gf::test::waitUntil([&path] { return !chooserHolds(path); }, 8s, 100ms)) return true;
  }
  ADD_FAILURE() << "the chooser stayed open with " << path;
  return false;
}

}  // namespace gf::test::app
