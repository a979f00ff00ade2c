#include <atspi/atspi.h>

#include <map>
#include <string>
#include <vector>

#include "AppRun.h"
#include "AtspiTree.h"

namespace {

using namespace gf::test::app;
using namespace std::chrono_literals;

std::string owned(gchar* value) {
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// True when the application shows an accessible window of that role
// (a file chooser, say).
bool showsWindowOfRole(const char* role) {
  bool found = false;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint a = 0; a < apps && !found; ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    if (app == nullptr) continue;
    if (owned(atspi_accessible_get_name(app, nullptr)) == "glintforge") {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows && !found; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (window == nullptr) continue;
        found = owned(atspi_accessible_get_role_name(window, nullptr)) == role;
        g_object_unref(window);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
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
    Xdotool({"key", "--window", window_, key});
    ASSERT_TRUE(waitUntil([] { return showsWindowOfRole("file chooser"); }, 30s)) << key;
    std::this_thread::sleep_for(500ms);
    Xdotool({"key", "ctrl+l"});
    std::this_thread::sleep_for(300ms);
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "30", path.string()});
    std::this_thread::sleep_for(300ms);
    Xdotool({"key", "Return"});
    ASSERT_TRUE(waitUntil([] { return !showsWindowOfRole("file chooser"); }, 30s)) << key;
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
  MakeChanges(window_);
  Xdotool({"key", "--window", window_, "ctrl+z"});
  std::this_thread::sleep_for(500ms);
  Xdotool({"key", "--window", window_, "ctrl+shift+z"});
  std::this_thread::sleep_for(500ms);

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

  const std::string before = WindowName();
  Xdotool({"windowfocus", "--sync", window_});
  Xdotool({"key", "--window", window_, "ctrl+n"});
  ASSERT_TRUE(waitUntil([&] { return WindowName().find("first.gf") == std::string::npos &&
                                     WindowName().find("third.gf") == std::string::npos; },
                        30s))
      << before;
  ChooseFile("ctrl+o", root_ / "first.gf");
  ASSERT_TRUE(waitUntil([&] { return WindowName().find("first.gf") != std::string::npos; }, 30s))
      << WindowName() << Log();
  std::this_thread::sleep_for(2s);  // the page loads the opened design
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

namespace {

using namespace gf::test::atspi;

// The text of one block of the saved form (from its header, "@media
// screen {" or a width's, to its "}}"), empty when there is none.
std::string blockOf(const std::string& css, const std::string& header) {
  const auto start = css.find(header);
  if (start == std::string::npos) return {};
  const auto end = css.find("}}", start);
  return css.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
}

// The declarations of one rule of a block ("" when it is not there). The
// saved form writes a rule right after its block's brace or on a line of
// its own, its brace with or without a blank.
std::string ruleOf(const std::string& block, const std::string& selector) {
  for (const char* before : {"\n", "{"})
    for (const char* after : {" {", "{"}) {
      const auto start = block.find(before + selector + after);
      if (start == std::string::npos) continue;
      const auto end = block.find('}', start + 1);
      return block.substr(start, end - start);
    }
  return {};
}

// The editor page's controls, found as a screen reader finds them (role and
// name in the web view's accessible tree) and used with the mouse and keys.
class EditorDesign : public EditorRoundTrip {
 protected:
  // The control, once the page holds it; a failure and nothing when it
  // does not come in time.
  Held Control(const std::string& role, const std::string& name, std::chrono::seconds limit = 30s) {
    Held found;
    const bool came = waitUntil(
        [&] {
          found = nullptr;
          if (Held page = findInWindows("glintforge", "Glintforge", true, "document web", "Glintforge editor"))
            found = findBelow(page.get(), role, name);
          return found != nullptr;
        },
        limit);
    if (!came) ADD_FAILURE() << role << " \"" << name << "\" is not in the page\n" << PageTree();
    return found;
  }
  bool Shows(const std::string& role, const std::string& name) {
    Held page = findInWindows("glintforge", "Glintforge", true, "document web", "Glintforge editor");
    return page != nullptr && findBelow(page.get(), role, name) != nullptr;
  }
  std::string PageTree() {
    std::string lines;
    for (const auto& tree : windowTrees("glintforge", "Glintforge", true, true)) lines += describe(tree);
    return lines;
  }
  // Where the control stands once scrolled into view.
  static Node InView(AtspiAccessible* control) {
    if (AtspiComponent* component = atspi_accessible_get_component_iface(control)) {
      atspi_component_scroll_to(component, ATSPI_SCROLL_ANYWHERE, nullptr);
      g_object_unref(component);
    }
    return nodeOf(control);
  }
  static void PointAt(const Node& node) {
    Xdotool({"mousemove", "--sync", std::to_string(node.box.x + node.box.width / 2),
             std::to_string(node.box.y + node.box.height / 2)});
  }
  void Click(const std::string& role, const std::string& name) {
    Held control = Control(role, name);
    ASSERT_NE(nullptr, control) << name;
    const Node node = InView(control.get());
    ASSERT_GT(node.box.width, 0) << name;
    PointAt(node);
    Xdotool({"click", "1"});
  }
  // Types into a field as a person does: click, select all, type (or
  // erase), Tab to leave it.
  void Fill(const std::string& name, const std::string& value) {
    Click("entry", name);
    Xdotool({"key", "ctrl+a"});
    if (value.empty())
      Xdotool({"key", "BackSpace"});
    else
      Xdotool({"type", "--delay", "20", value});
    Xdotool({"key", "Tab"});
  }
  static std::string TextOf(AtspiAccessible* control) {
    AtspiText* field = atspi_accessible_get_text_iface(control);
    if (field == nullptr) return {};
    const gint length = atspi_text_get_character_count(field, nullptr);
    std::string value = text(atspi_text_get_text(field, 0, length, nullptr));
    g_object_unref(field);
    return value;
  }
  // Waits until the field shows the value.
  bool FieldShows(const std::string& name, const std::string& value) {
    std::string last;
    const bool shown = waitUntil(
        [&] {
          Held field = Control("entry", name, 5s);
          last = field ? TextOf(field.get()) : "(no field)";
          return last == value;
        },
        20s);
    EXPECT_TRUE(shown) << name << ": \"" << last << "\", not \"" << value << "\"";
    return shown;
  }
  // The menu items' links, left to right and top to bottom.
  std::vector<Node> MenuLinks(const std::vector<std::string>& labels) {
    std::vector<Node> links;
    Held page = findInWindows("glintforge", "Glintforge", true, "document web", "Glintforge editor");
    for (const auto& label : labels) {
      Held link = page ? findBelow(page.get(), "link", label) : nullptr;
      links.push_back(link ? nodeOf(link.get()) : Node{});
    }
    return links;
  }
  // The links one after another in a row (or a column), left to right
  // (top to bottom).
  bool InLine(const std::vector<std::string>& labels, bool row) {
    const auto links = MenuLinks(labels);
    for (std::size_t i = 1; i < links.size(); ++i) {
      const AtspiRect& at = links[i].box;
      const AtspiRect& first = links[0].box;
      const AtspiRect& before = links[i - 1].box;
      const bool follows = row ? at.y == first.y && at.x > before.x : at.x == first.x && at.y > before.y;
      if (at.width == 0 || !follows) return false;
    }
    return !links.empty() && links[0].box.width > 0;
  }
  bool InARow(const std::vector<std::string>& labels) { return InLine(labels, true); }
  bool InAColumn(const std::vector<std::string>& labels) { return InLine(labels, false); }
  // The location field of the open panel, once it shows.
  static Held LocationField() {
    Held field;
    forEachWindow("glintforge", "Glintforge", false, [&](AtspiAccessible* window) {
      if (text(atspi_accessible_get_role_name(window, nullptr)) != "file chooser") return false;
      field = findBelow(window, "text", "");
      if (field != nullptr && !nodeOf(field.get()).showing) field = nullptr;
      return field != nullptr;
    });
    return field;
  }
  // Answers the open panel the click brought (no window of before) with the
  // path, typed into its location field.
  void AnswerChooser(const std::set<std::string>& before, const fs::path& path) {
    ASSERT_FALSE(FocusNewWindow(before).empty()) << "no open panel";
    ASSERT_TRUE(waitUntil([] { return showsWindowOfRole("file chooser"); }, 30s));
    Xdotool({"key", "ctrl+l"});
    Held field;
    ASSERT_TRUE(waitUntil([&] { return (field = LocationField()) != nullptr; }, 10s));
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "30", path.string()});
    ASSERT_TRUE(waitUntil([&] { return TextOf(field.get()) == path.string(); }, 10s)) << TextOf(field.get());
    // The field's completion list, when it came up, takes the first press
    // of Open only: pressed again while the panel stays.
    for (int press = 0; press < 3 && showsWindowOfRole("file chooser"); ++press) {
      Held open = findInWindows("glintforge", "Glintforge", false, "push button", "Open");
      ASSERT_NE(nullptr, open);
      PointAt(nodeOf(open.get()));
      Xdotool({"click", "1"});
      waitUntil([] { return !showsWindowOfRole("file chooser"); }, 5s);
    }
    ASSERT_TRUE(waitUntil([] { return !showsWindowOfRole("file chooser"); }, 30s));
  }
};

// A menu designed by hand in the staged application: an item from the
// palette, an uploaded icon, a drag, vertical and back, a theme, a
// breakpoint at 600 with its own bar colour, a button colour of one item,
// a cleared property, undo and redo. The saved project holds each, a theme
// applied after styling leaves no old width-block rule, and the cleared
// property stays cleared after New and Open.
TEST_F(EditorDesign, AMenuDesignedByHandIsSavedAndReopenedAsDesigned) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  const fs::path icon = root_ / "star.png";
  fs::copy_file(fs::path(GF_BIN_DIR).parent_path() / "share/glintforge/editor/templates/horizontal/images/checkbox_on_16.png",
                icon);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  window_ = MainWindow();
  ASSERT_FALSE(window_.empty());
  Xdotool({"windowfocus", "--sync", window_});

  // An item from the palette.
  Click("push button", "Blog");
  ASSERT_NE(nullptr, Control("link", "Blog"));
  ASSERT_TRUE(waitUntil([&] { return InARow({"Home", "About", "Services", "Contact", "Blog"}); }, 20s)) << PageTree();

  // An uploaded icon for About.
  Click("link", "About");
  const auto windows = VisibleWindows();
  Click("push button", "Upload icon\u2026");
  AnswerChooser(windows, icon);
  ASSERT_NE(nullptr, Control("push button", "star.png")) << Log();

  // Contact dragged in front of Home.
  {
    const Node contact = InView(Control("link", "Contact").get());
    const Node home = InView(Control("link", "Home").get());
    const int x = contact.box.x + contact.box.width / 2, y = contact.box.y + contact.box.height / 2;
    const int toX = home.box.x + 3, toY = home.box.y + home.box.height / 2;
    std::vector<std::string> steps{"mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"};
    for (int i = 1; i <= 8; ++i)
      steps.insert(steps.end(), {"sleep", "0.03", "mousemove", std::to_string(x + (toX - x) * i / 8),
                                 std::to_string(y + (toY - y) * i / 8)});
    steps.insert(steps.end(), {"sleep", "0.05", "mouseup", "1"});
    Xdotool(steps);
  }
  const std::vector<std::string> order = {"Contact", "Home", "About", "Services", "Blog"};
  ASSERT_TRUE(waitUntil([&] { return InARow(order); }, 20s)) << PageTree();

  // Vertical and back: the page loads again with each template and keeps
  // the items in their order.
  Click("push button", "Design");
  Click("push button", "Switch");
  ASSERT_TRUE(waitUntil([&] { return InAColumn(order); }, 60s)) << PageTree();
  Click("push button", "Design");
  Click("push button", "Switch");
  ASSERT_TRUE(waitUntil([&] { return InARow(order); }, 60s)) << PageTree();

  // A theme, then a breakpoint at 600 with a bar colour of its own.
  Click("push button", "Theme");
  Click("link", "coral");
  Click("push button", "Design");
  FieldShows("Menu bar: Bar colour", "#d9564a");
  Click("entry", "New breakpoint width");
  Xdotool({"type", "--delay", "20", "600"});
  Xdotool({"key", "Return"});
  ASSERT_NE(nullptr, Control("toggle button", "\u2264 600 px"));
  Fill("Menu bar: Bar colour", "#123456");
  Click("toggle button", "All widths");
  FieldShows("Menu bar: Bar colour", "#d9564a");
  // Blog's own button colour, for every width.
  Click("link", "Blog");
  Fill("Selected button only: Button colour", "#aa0000");

  const Files styled = SaveAs("styled");
  ASSERT_EQ(1u, styled.count("stylesheets/saved_style.css")) << Log();
  const std::string styledCss = styled.at("stylesheets/saved_style.css");
  EXPECT_NE(std::string::npos,
            ruleOf(blockOf(styledCss, "@media screen and (max-width: 600px) {"), "#gf-menu").find("background-color:#123456;"))
      << styledCss;
  EXPECT_NE(std::string::npos, ruleOf(blockOf(styledCss, "@media screen {"), "#gf-menu").find("background-color:#d9564a;"))
      << styledCss;
  EXPECT_NE(std::string::npos,
            ruleOf(blockOf(styledCss, "@media screen {"), "#gf-menu a.button.gf-item-5").find("background-color:#aa0000;"))
      << styledCss;
  EXPECT_NE(std::string::npos,
            ruleOf(blockOf(styledCss, "@media screen {"), "#gf-menu a.button.gf-item-2 .gf-icon").find("star.png"))
      << styledCss;

  // Another theme after the styling: the width's old rule goes, the item's
  // own rules stay.
  Click("push button", "Theme");
  Click("link", "graphite");
  Click("push button", "Design");
  ASSERT_TRUE(waitUntil([&] {
    Held field = Control("entry", "Menu bar: Bar colour", 5s);
    return field && TextOf(field.get()) != "#d9564a" && !TextOf(field.get()).empty();
  }, 20s));
  // A property the theme sets, cleared; undone and redone from the menu.
  Held padding = Control("entry", "Buttons: Padding");
  ASSERT_NE(nullptr, padding);
  const std::string themePadding = TextOf(padding.get());
  ASSERT_FALSE(themePadding.empty());
  Fill("Buttons: Padding", "");
  FieldShows("Buttons: Padding", "");
  Click("link", "Home");  // the keys reach the menu, not a field
  Xdotool({"key", "ctrl+z"});
  FieldShows("Buttons: Padding", themePadding);
  Xdotool({"key", "ctrl+shift+z"});
  FieldShows("Buttons: Padding", "");

  const Files final = SaveAs("final");
  ASSERT_EQ(1u, final.count("stylesheets/saved_style.css"));
  const std::string finalCss = final.at("stylesheets/saved_style.css");
  EXPECT_EQ(std::string::npos, finalCss.find("#123456")) << finalCss;
  EXPECT_NE(std::string::npos, finalCss.find("/* Begin max-width: 600px */")) << finalCss;
  const std::string base = blockOf(finalCss, "@media screen {");
  EXPECT_EQ(std::string::npos, ruleOf(base, "#gf-menu a.button").find("padding:")) << finalCss;
  EXPECT_NE(std::string::npos, ruleOf(base, "#gf-menu a.button.gf-item-5").find("background-color:#aa0000;")) << finalCss;
  EXPECT_NE(std::string::npos, ruleOf(base, "#gf-menu a.button.gf-item-2 .gf-icon").find("star.png")) << finalCss;
  // The icon's picture is in the project, under the name the rule gives.
  {
    std::string names;
    for (const auto& entry : final) names += entry.first + "\n";
    EXPECT_EQ(1u, final.count("images/star.png")) << names;
  }
  // The saved menu, in the dragged order, with About's icon.
  const std::string page = final.at("indexbackup.html");
  std::size_t at = 0;
  for (const auto& label : order) {
    const auto next = page.find(">" + label + "</a>", at);
    ASSERT_NE(std::string::npos, next) << label << " after " << at << " in " << page;
    at = next;
  }
  EXPECT_NE(std::string::npos, page.find("gf-item-2\" href=\"about.html\"><span class=\"gf-icon\"></span>About")) << page;

  // New, Open: the same design comes back and saves as it was.
  Xdotool({"windowfocus", "--sync", window_});
  Xdotool({"key", "--window", window_, "ctrl+n"});
  ASSERT_TRUE(waitUntil([&] { return WindowName().find("final.gf") == std::string::npos; }, 30s));
  ChooseFile("ctrl+o", root_ / "final.gf");
  ASSERT_TRUE(waitUntil([&] { return WindowName().find("final.gf") != std::string::npos; }, 30s)) << Log();
  Click("push button", "Design");
  FieldShows("Buttons: Padding", "");
  const Files reopened = SaveAs("reopened");
  ASSERT_EQ(1u, reopened.count("stylesheets/saved_style.css"));
  EXPECT_EQ(finalCss, reopened.at("stylesheets/saved_style.css"));
  EXPECT_EQ(final.at("indexbackup.html"), reopened.at("indexbackup.html"));
  Screenshot("editor-design");
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
