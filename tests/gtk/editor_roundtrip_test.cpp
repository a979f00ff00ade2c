#include <atspi/atspi.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "AppRun.h"

namespace {

using namespace gf::test::app;
using namespace std::chrono_literals;

std::string owned(gchar* value) {
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// The application's first accessible window of that role (a file
// chooser, say), to unref; null when it shows none.
AtspiAccessible* windowOfRole(const char* role) {
  AtspiAccessible* found = nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint a = 0; a < apps && found == nullptr; ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    if (app == nullptr) continue;
    if (owned(atspi_accessible_get_name(app, nullptr)) == "glintforge") {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows && found == nullptr; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (window == nullptr) continue;
        if (owned(atspi_accessible_get_role_name(window, nullptr)) == role)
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

bool showsWindowOfRole(const char* role) {
  AtspiAccessible* window = windowOfRole(role);
  if (window != nullptr) g_object_unref(window);
  return window != nullptr;
}

// True when an entry below the object holds exactly the text.
bool holdsText(AtspiAccessible* object, const std::string& wanted, int depth = 0) {
  if (object == nullptr || depth > 30) return false;
  if (owned(atspi_accessible_get_role_name(object, nullptr)) == "text")
    if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
      const bool same = owned(atspi_text_get_text(text, 0, -1, nullptr)) == wanted;
      g_object_unref(text);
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
bool chooserHolds(const std::string& path) {
  AtspiAccessible* chooser = windowOfRole("file chooser");
  const bool holds = holdsText(chooser, path);
  if (chooser != nullptr) g_object_unref(chooser);
  return holds;
}

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return condition();
}

using Files = std::map<std::string, std::string>;

// The project file's entries and their content, or nothing while it is
// not a whole archive yet.
Files unpacked(const fs::path& archive, const fs::path& folder) {
  Files files;
  if (!fs::exists(archive)) return files;
  if (gf::test::runProgram({"/usr/bin/unzip", "-tq", archive.string()}, {}, 30s).exitCode != 0) return files;
  boost::system::error_code ignored;
  fs::remove_all(folder, ignored);
  gf::test::runProgram({"/usr/bin/unzip", "-q", "-o", archive.string(), "-d", folder.string()}, {}, 30s);
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (!fs::is_regular_file(it->path())) continue;
    std::ifstream in(it->path().string(), std::ios::binary);
    files[it->path().lexically_relative(folder).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

class EditorRoundTrip : public AppRun {
 protected:
  std::string WindowName() const {
    return gf::test::runProgram({"/usr/bin/xdotool", "getwindowname", window_}, {}, 10s).out;
  }
  // Answers the file chooser the key opened: the path typed into its
  // location field, as a person would.
  void ChooseFile(const char* key, const fs::path& path) {
    Xdotool({"windowfocus", "--sync", window_});
    const auto shown = VisibleWindows();
    Xdotool({"key", "--window", window_, key});
    // Keys once the chooser has the keyboard; Return once its location
    // entry holds the whole path (its completion has settled).
    ASSERT_TRUE(waitUntil([] { return showsWindowOfRole("file chooser"); }, 30s)) << key;
    ASSERT_NE("", FocusNewWindow(shown)) << key;
    Xdotool({"key", "ctrl+l"});
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "30", path.string()});
    ASSERT_TRUE(waitUntil([&path] { return chooserHolds(path.string()); }, 20s)) << path;
    // While it still loads the folder of the typed path the chooser may
    // let a Return pass: pressed again while it stays open.
    bool closed = false;
    for (int attempt = 0; attempt < 4 && !closed; ++attempt) {
      if (attempt > 0 && !chooserHolds(path.string())) break;
      Xdotool({"key", "Return"});
      closed = waitUntil([] { return !showsWindowOfRole("file chooser"); }, 8s);
    }
    ASSERT_TRUE(closed) << key;
  }
  Files SaveAs(const std::string& name) {
    const fs::path file = root_ / (name + ".gf");
    ChooseFile("ctrl+shift+s", file);
    Files files;
    waitUntil([&] { return !(files = unpacked(file, root_ / ("unpacked-" + name))).empty(); }, 30s);
    EXPECT_FALSE(files.empty()) << name << Log();
    EXPECT_TRUE(waitUntil([&] { return WindowName().find(name + ".gf") != std::string::npos; }, 20s))
        << WindowName();
    return files;
  }

  std::string window_;
};

// A menu designed in the page survives Save As, New and Open: the reopened
// project saves the same model and template files, and saving without
// edits leaves the saved styles as they were.
TEST_F(EditorRoundTrip, SaveAsNewAndOpenBringBackTheSameDesign) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  window_ = MainWindow();
  ASSERT_FALSE(window_.empty());
  // An item from the palette, by mouse; undone and redone by keyboard.
  ASSERT_TRUE(MakeChanges(window_)) << Log();
  for (const auto& [key, request] : {std::pair{"ctrl+z", "{\"method\":14206}"}, std::pair{"ctrl+shift+z", "{\"method\":14207}"}}) {
    const std::size_t mark = Log().size();
    Xdotool({"key", "--window", window_, key});
    // Done once the page answered.
    const std::size_t asked = WaitForLog(request, mark);
    ASSERT_NE(std::string::npos, asked) << key << Log().substr(mark);
    ASSERT_NE(std::string::npos, WaitForLog("dispatched message eTypeMessage 14100", asked)) << key;
  }

  const Files first = SaveAs("first");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(1u, first.count("stylesheets/saved_style.css"));
  ASSERT_EQ(1u, first.count("indexbackup.html"));
  // The palette's item, undone and redone, is in the saved menu.
  EXPECT_NE(std::string::npos, first.at("indexbackup.html").find("gf-item-5")) << first.at("indexbackup.html");
  const Files second = SaveAs("second");
  const Files third = SaveAs("third");
  ASSERT_FALSE(second.empty());
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(second.at("stylesheets/saved_style.css"), third.at("stylesheets/saved_style.css"));

  // The page has loaded a project once it told the core it is ready.
  const char* const loaded = kPageReady;
  const std::string before = WindowName();
  std::size_t mark = Log().size();
  Xdotool({"windowfocus", "--sync", window_});
  Xdotool({"key", "--window", window_, "ctrl+n"});
  ASSERT_TRUE(waitUntil([&] { return WindowName().find("first.gf") == std::string::npos &&
                                     WindowName().find("third.gf") == std::string::npos; },
                        30s))
      << before;
  ASSERT_NE(std::string::npos, WaitForLog(loaded, mark)) << Log().substr(mark);
  mark = Log().size();
  ChooseFile("ctrl+o", root_ / "first.gf");
  ASSERT_TRUE(waitUntil([&] { return WindowName().find("first.gf") != std::string::npos; }, 30s))
      << WindowName() << Log();
  ASSERT_NE(std::string::npos, WaitForLog(loaded, mark)) << Log().substr(mark);
  const Files reopened = SaveAs("reopened");
  ASSERT_FALSE(reopened.empty());

  // Every later save, with or without the reopening between, holds the
  // first one's design and template files. The template page of a reopened
  // project is the menu page it was saved with.
  EXPECT_EQ(first.at("indexbackup.html"), reopened.at("index.html"));
  for (const Files* later : {&second, &third, &reopened}) {
    const char* which = later == &second ? "second" : later == &third ? "third" : "reopened";
    std::vector<std::string> names, laterNames;
    for (const auto& entry : first) names.push_back(entry.first);
    for (const auto& entry : *later) laterNames.push_back(entry.first);
    EXPECT_EQ(names, laterNames) << which;
    for (const auto& [name, content] : first) {
      if (later->count(name) == 0 || (later == &reopened && name == "index.html")) continue;
      EXPECT_EQ(content, later->at(name)) << which << ": " << name;
    }
  }
  Screenshot("editor-round-trip");
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
