#include <atspi/atspi.h>
#include <json/json.h>

#include <cstdlib>
#include <algorithm>
#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "AppRun.h"
#include "AtspiTree.h"
#include "ChildProcess.h"
#include "FileChooser.h"

namespace {

using namespace gf::test::app;
using namespace std::chrono_literals;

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
  // Answers the file chooser the key opened: the path typed into its
  // location field, as a person would.
  void ChooseFile(const char* key, const fs::path& path) {
    const auto shown = VisibleWindows();
    PressKeys(window_, key);
    // Keys once the chooser has the keyboard.
    ASSERT_TRUE(WaitUntil([] { return showsWindowOfRole("file chooser"); }, 30s)) << key;
    ASSERT_NE("", FocusNewWindow(shown)) << key;
    ASSERT_TRUE(typeIntoFileChooser(path.string())) << key;
  }
  // The application up, with the screen reader's view of it.
  void LaunchWithItsWindow() {
    ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
    Launch();
    ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
    // Save As waits for the editor page to set itself up.
    ASSERT_NE(std::string::npos, WaitForLog(kPageReady)) << Log();
    window_ = MainWindow();
    ASSERT_FALSE(window_.empty());
  }
  Files SaveAs(const std::string& name) {
    const fs::path file = root_ / (name + ".gf");
    ChooseFile("ctrl+shift+s", file);
    Files files;
    WaitUntil([&] { return !(files = unpacked(file, root_ / ("unpacked-" + name))).empty(); }, 30s);
    EXPECT_FALSE(files.empty()) << name << Log();
    EXPECT_TRUE(WaitUntil([&] { return WindowName(window_).find(name + ".gf") != std::string::npos; }, 20s))
        << WindowName(window_);
    return files;
  }

  std::string window_;
};

// A menu designed in the page survives Save As, New and Open: the reopened
// project saves the same model and template files, and saving without
// edits leaves the saved styles as they were.
TEST_F(EditorRoundTrip, SaveAsNewAndOpenBringBackTheSameDesign) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithItsWindow());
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
  const std::string before = WindowName(window_);
  std::size_t mark = Log().size();
  PressKeys(window_, "ctrl+n");
  ASSERT_TRUE(WaitUntil([&] { return WindowName(window_).find("first.gf") == std::string::npos &&
                                     WindowName(window_).find("third.gf") == std::string::npos; },
                        30s))
      << before;
  ASSERT_NE(std::string::npos, WaitForLog(loaded, mark)) << Log().substr(mark);
  mark = Log().size();
  ChooseFile("ctrl+o", root_ / "first.gf");
  ASSERT_TRUE(WaitUntil([&] { return WindowName(window_).find("first.gf") != std::string::npos; }, 30s))
      << WindowName(window_) << Log();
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

// A change made after a save goes with Revert to Saved: the page comes back
// with the saved design, so saving it again gives the saved files, and the
// project no longer counts as changed.
TEST_F(EditorRoundTrip, RevertToSavedBringsBackTheSavedDesign) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithItsWindow());
  ASSERT_TRUE(MakeChanges(window_)) << Log();
  const Files saved = SaveAs("saved");
  ASSERT_EQ(1u, saved.count("indexbackup.html"));
  ASSERT_NE(std::string::npos, saved.at("indexbackup.html").find("gf-item-5"));
  ASSERT_TRUE(MakeChanges(window_)) << Log();

  // The header bar's button, then the question's default button, Revert.
  using namespace gf::test::atspi;
  Held revert;
  ASSERT_TRUE(WaitUntil(
      [&] { return (revert = findInWindows("glintforge", "Glintforge", true, "push button", "Revert to Saved")) != nullptr; },
      30s));
  const std::size_t mark = Log().size();
  const auto shown = VisibleWindows();
  clickOn(nodeOf(revert.get()));
  const std::string question = FocusNewWindow(shown);
  ASSERT_NE("", question) << "no revert question" << Log().substr(mark);
  const std::size_t confirmed = Log().size();
  Xdotool({"key", "Return"});
  ASSERT_TRUE(WaitUntilGone(question));
  // The saved page has loaded and the save command is off again.
  ASSERT_NE(std::string::npos, WaitForLog(kPageReady, confirmed)) << Log().substr(confirmed);
  ASSERT_NE(std::string::npos, WaitForLog("{\"params\":\"saveAction\",\"value\":true}", confirmed))
      << Log().substr(confirmed);
  EXPECT_EQ(std::string::npos, Log().find(kChanged, confirmed)) << Log().substr(confirmed);

  // The page holds what was saved: a save now gives the same files.
  const Files reverted = SaveAs("reverted");
  ASSERT_FALSE(reverted.empty());
  EXPECT_EQ(std::string::npos, reverted.at("indexbackup.html").find("gf-item-6"))
      << "the change after the save is still in the page";
  for (const auto& [name, content] : saved) {
    ASSERT_EQ(1u, reverted.count(name)) << name;
    // The template page of a project loaded from its file is the menu page
    // it was saved with, as for an opened one.
    if (name == "index.html") continue;
    EXPECT_EQ(content, reverted.at(name)) << name;
  }
  EXPECT_EQ(saved.at("indexbackup.html"), reverted.at("index.html"));
  EXPECT_EQ(saved.size(), reverted.size());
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

// A page that frames the exported page at each width and writes, for each,
// every item's box from the menu's origin and its colours, and whether
// each picture the page uses loads. The frame's body margin (the
// browser's 8 px) is taken away so the menu is as wide as the frame, as in
// the editor's preview.
const char* const kCompare = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>compare</title></head><body>
<pre id="gf-out">waiting</pre>
<script>
var widths = WIDTHS, page = PAGE, out = {frames: {}, pictures: []}, left = widths.length;
function rgb(text) { var m = /rgba?\((\d+), (\d+), (\d+)(, ([\d.]+))?\)/.exec(text);
  return !m || m[5] === "0" ? "" : m[1] + "," + m[2] + "," + m[3]; }
function read(width, frame) {
  var doc = frame.contentDocument, nav = doc.getElementById("gf-menu"), origin = nav.getBoundingClientRect();
  var items = {};
  Array.prototype.forEach.call(nav.querySelectorAll("a.button"), function (a) {
    var r = a.getBoundingClientRect(), style = frame.contentWindow.getComputedStyle(a);
    items[a.textContent.trim()] = {x: Math.round(r.left - origin.left), y: Math.round(r.top - origin.top),
      w: Math.round(r.width), h: Math.round(r.height), color: rgb(style.color), background: rgb(style.backgroundColor)};
  });
  out.frames[width] = items;
  var loads = [];
  Array.prototype.forEach.call(doc.querySelectorAll("*"), function (element) {
    var image = frame.contentWindow.getComputedStyle(element).backgroundImage, m = /url\("?([^")]+)"?\)/.exec(image);
    if (!m) return;
    loads.push(new Promise(function (done) {
      var picture = new Image();
      picture.onload = function () { out.pictures.push({src: m[1], loaded: picture.naturalWidth > 0}); done(); };
      picture.onerror = function () { out.pictures.push({src: m[1], loaded: false}); done(); };
      picture.src = m[1];
    }));
  });
  return Promise.all(loads);
}
var waits = [];
widths.forEach(function (width) {
  var frame = document.createElement("iframe");
  frame.style.width = width + "px"; frame.style.height = "400px"; frame.style.border = "0";
  waits.push(new Promise(function (done) {
    frame.onload = function () { frame.contentDocument.body.style.margin = "0"; read(width, frame).then(done); };
  }));
  frame.src = page;
  document.body.appendChild(frame);
});
Promise.all(waits).then(function () { document.getElementById("gf-out").textContent = JSON.stringify(out); });
</script></body></html>
)HTML";

std::string replaced(std::string text, const std::string& what, const std::string& by) {
  const auto at = text.find(what);
  return at == std::string::npos ? text : text.replace(at, what.size(), by);
}

// The port a python3 http.server printed, or 0 when it did not start in time.
int serverPort(gf::test::ChildProcess& server) {
  const std::string announced = "port ";
  int port = 0;
  gf::test::waitUntil(
      [&] {
        const std::string out = server.out();
        const auto at = out.find(announced);
        if (at != std::string::npos) port = std::atoi(out.c_str() + at + announced.size());
        return port != 0 || !server.running();
      },
      20s, 100ms);
  return port;
}

// The editor page's controls, found as a screen reader finds them (role and
// name in the web view's accessible tree) and used with the mouse and keys.
class EditorDesign : public EditorRoundTrip {
 protected:
  // The control, once the page holds it; a failure and nothing when it
  // does not come in time.
  Held Control(const std::string& role, const std::string& name, std::chrono::seconds limit = 30s) {
    Held found;
    const bool came = WaitUntil([&] { return (found = Find(role, name)) != nullptr; }, limit);
    if (!came) ADD_FAILURE() << role << " \"" << name << "\" is not in the page\n" << PageTree();
    return found;
  }
  // The editor page in the main window, null while it is not there.
  static Held Page() {
    return findInWindows("glintforge", "Glintforge", true, "document web", "Glintforge editor");
  }
  // The control as the page holds it now, null when it does not: for a
  // wait of its own, which a page loading again may keep from it a while.
  static Held Find(const std::string& role, const std::string& name) {
    Held page = Page();
    return page != nullptr ? findBelow(page.get(), role, name) : nullptr;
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
    Xdotool(gf::test::pointerTo(node.box.x + node.box.width / 2, node.box.y + node.box.height / 2));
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
    const bool shown = WaitUntil(
        [&] {
          Held field = Find("entry", name);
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
    Held page = Page();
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
  // A menu item as a page draws it: its box from the menu's origin and its
  // colours ("r,g,b").
  struct Drawn {
    int x = 0, y = 0, w = 0, h = 0;
    std::string color, background;
  };
  static std::string AttributeOf(AtspiAccessible* object, const std::string& name) {
    AtspiText* field = atspi_accessible_get_text_iface(object);
    if (field == nullptr) return {};
    gint start = 0, end = 0;
    std::string value;
    if (GHashTable* attributes = atspi_text_get_attribute_run(field, 0, TRUE, &start, &end, nullptr)) {
      if (const auto* found = static_cast<const char*>(g_hash_table_lookup(attributes, name.c_str()))) value = found;
      g_hash_table_unref(attributes);
    }
    g_object_unref(field);
    return value;
  }
  // The preview's items at the breakpoint shown, read through AT-SPI: the
  // page found once per reading and every item searched below it, not a
  // search from the desktop down per item.
  static std::map<std::string, Drawn> Preview(const std::vector<std::string>& labels) {
    std::map<std::string, Drawn> drawn;
    Held page = Page();
    Held first = page ? findBelow(page.get(), "link", labels.front()) : nullptr;
    if (first == nullptr) return drawn;
    Held menu(atspi_accessible_get_parent(first.get(), nullptr));
    const Node origin = nodeOf(menu.get());
    for (const auto& label : labels) {
      Held link = findBelow(page.get(), "link", label);
      if (link == nullptr) continue;
      const Node node = nodeOf(link.get());
      Drawn& item = drawn[label];
      item = {node.box.x - origin.box.x, node.box.y - origin.box.y, node.box.width, node.box.height,
              AttributeOf(link.get(), "fg-color"), AttributeOf(link.get(), "bg-color")};
    }
    return drawn;
  }
  // Chooses File > Export…, the home folder and Export, and waits for the result.
  void ExportToHome() {
    const Node file = waitForNode("glintforge", "Glintforge - ", "menu", "File", true, true);
    PointAt(file);
    Xdotool({"click", "1"});
    PointAt(waitForNode("glintforge", "Glintforge - ", "menu item", "Export\u2026", true, true));
    Xdotool({"click", "1"});
    // The chooser (its Export waits for a folder only until it has read one).
    waitForNode("glintforge", "Choose the Export Folder", "push button", "Export", std::nullopt, true);
    PointAt(waitForNode("glintforge", "Choose the Export Folder", "label", "Home", true, true));
    Xdotool({"click", "1"});
    PointAt(waitForNode("glintforge", "Choose the Export Folder", "push button", "Export", true, true));
    Xdotool({"click", "1"});
    waitForNode("glintforge", "Export", "push button", "Help", true, true);
    // Without a window manager the result opens over the editor: out of the way.
    Xdotool({"windowmove", "--sync", VisibleWindow("^Export$", 20s), "0", "870"});
  }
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
  // The panel's location field as found afresh, against the one typed
  // into: for failure messages.
  static std::string FieldNow(AtspiAccessible* typedInto) {
    const Held now = LocationField();
    if (now == nullptr) return "none shown";
    return std::string(now.get() == typedInto ? "the same" : "another") + ", holding \"" + TextOf(now.get()) + "\"";
  }
  // Answers the open panel the click brought (no window of before) with the
  // path, typed into its location field.
  void AnswerChooser(const std::set<std::string>& before, const fs::path& path) {
    ASSERT_FALSE(FocusNewWindow(before).empty()) << "no open panel";
    ASSERT_TRUE(WaitUntil([] { return showsWindowOfRole("file chooser"); }, 30s));
    Xdotool({"key", "ctrl+l"});
    Held field;
    ASSERT_TRUE(WaitUntil([&] { return (field = LocationField()) != nullptr; }, 10s));
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "30", path.string()});
    ASSERT_TRUE(WaitUntil([&] { return TextOf(field.get()) == path.string(); }, 10s))
        << "the location field holds \"" << TextOf(field.get()) << "\"; the panel's location field now: "
        << FieldNow(field.get()) << "\n" << NewWindowsAndFocus(before);
    // The field's completion list, when it came up, takes the first press
    // of Open only: pressed again while the panel stays.
    for (int press = 0; press < 3 && showsWindowOfRole("file chooser"); ++press) {
      Held open = findInWindows("glintforge", "Glintforge", false, "push button", "Open");
      ASSERT_NE(nullptr, open);
      PointAt(nodeOf(open.get()));
      Xdotool({"click", "1"});
      WaitUntil([] { return !showsWindowOfRole("file chooser"); }, 5s);
    }
    ASSERT_TRUE(WaitUntil([] { return !showsWindowOfRole("file chooser"); }, 30s));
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
  // One font for the editor and the browser alike: DejaVu only, whatever
  // else the machine has (a Helvetica stand-in one side takes, the other not).
  {
    std::ofstream fonts((root_ / "fonts.conf").string());
    fonts << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
          << "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>" << (root_ / "fontconfig").string()
          << "</cachedir>\n</fontconfig>\n";
  }
  env_.push_back("FONTCONFIG_FILE=" + (root_ / "fonts.conf").string());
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
  ASSERT_TRUE(WaitUntil([&] { return InARow({"Home", "About", "Services", "Contact", "Blog"}); }, 20s)) << PageTree();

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
    std::vector<std::string> steps = gf::test::pointerTo(x, y);
    steps.insert(steps.end(), {"mousedown", "1"});
    for (int i = 1; i <= 8; ++i)
      steps.insert(steps.end(), {"sleep", "0.03", "mousemove", std::to_string(x + (toX - x) * i / 8),
                                 std::to_string(y + (toY - y) * i / 8)});
    steps.insert(steps.end(), {"sleep", "0.05", "mouseup", "1"});
    Xdotool(steps);
  }
  const std::vector<std::string> order = {"Contact", "Home", "About", "Services", "Blog"};
  ASSERT_TRUE(WaitUntil([&] { return InARow(order); }, 20s)) << PageTree();

  // Vertical and back: the page loads again with each template and keeps
  // the items in their order.
  Click("push button", "Design");
  Click("push button", "Switch");
  ASSERT_TRUE(WaitUntil([&] { return InAColumn(order); }, 60s)) << PageTree();
  Click("push button", "Design");
  Click("push button", "Switch");
  ASSERT_TRUE(WaitUntil([&] { return InARow(order); }, 60s)) << PageTree();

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
  ASSERT_TRUE(WaitUntil([&] {
    Held field = Find("entry", "Menu bar: Bar colour");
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
  PressKeys(window_, "ctrl+n");
  ASSERT_TRUE(WaitUntil([&] { return WindowName(window_).find("final.gf") == std::string::npos; }, 30s));
  ChooseFile("ctrl+o", root_ / "final.gf");
  ASSERT_TRUE(WaitUntil([&] { return WindowName(window_).find("final.gf") != std::string::npos; }, 30s)) << Log();
  Click("push button", "Design");
  FieldShows("Buttons: Padding", "");
  const Files reopened = SaveAs("reopened");
  ASSERT_EQ(1u, reopened.count("stylesheets/saved_style.css"));
  EXPECT_EQ(finalCss, reopened.at("stylesheets/saved_style.css"));
  EXPECT_EQ(final.at("indexbackup.html"), reopened.at("indexbackup.html"));

  // The exported page in a browser at each breakpoint against the preview
  // at that breakpoint: boxes within 2 px, the same colours, every picture
  // loads. The widest frame stands for "All widths".
  ExportToHome();
  ASSERT_TRUE(fs::exists(root_ / "reopened_exported/reopened.html")) << Log();
  const std::vector<std::pair<std::string, int>> breakpoints = {
      {"All widths", 1000}, {"\u2264 768 px", 768}, {"\u2264 600 px", 600}, {"\u2264 480 px", 480}};
  {
    std::ofstream compare((root_ / "gf-compare.html").string());
    compare << replaced(replaced(kCompare, "WIDTHS", "[1000, 768, 600, 480]"), "PAGE", "\"reopened_exported/reopened.html\"");
  }
  gf::test::ChildProcess server({"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                 root_.string(), "0"});
  const int port = serverPort(server);
  ASSERT_NE(0, port) << server.err();
  const gf::test::RunResult browser = gf::test::runProgram(
      {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
       "--user-data-dir=" + (root_ / "browser").string(), "--virtual-time-budget=10000", "--dump-dom",
       "http://127.0.0.1:" + std::to_string(port) + "/gf-compare.html"},
      {"HOME=" + root_.string(), "FONTCONFIG_FILE=" + (root_ / "fonts.conf").string()}, 120s);
  server.sendSignal(SIGTERM);
  server.waitFor(5s);
  ASSERT_TRUE(browser.finished) << browser.err;
  const std::string marker = "<pre id=\"gf-out\">";
  const auto start = browser.out.find(marker);
  ASSERT_NE(std::string::npos, start) << browser.out;
  Json::Value exported;
  const auto from = start + marker.size();
  std::string dump = browser.out.substr(from, browser.out.find("</pre>", from) - from);
  for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&lt;", "<"},
                                          {"&gt;", ">"}, {"&amp;", "&"}})
    for (auto at = dump.find(entity); at != std::string::npos; at = dump.find(entity, at + 1))
      dump.replace(at, entity.size(), character);
  {
    std::istringstream in(dump);
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &exported, &errors)) << errors << dump;
  }
  ASSERT_TRUE(exported.isObject() && exported["frames"].isObject() && exported["pictures"].isArray()) << dump;
  ASSERT_FALSE(exported["pictures"].empty()) << dump;
  for (const auto& picture : exported["pictures"])
    EXPECT_TRUE(picture["loaded"].asBool()) << picture["src"].asString() << "\n" << server.err();

  Click("push button", "Design");
  for (const auto& [toggle, width] : breakpoints) {
    SCOPED_TRACE(toggle);
    Click("toggle button", toggle);
    // The preview is drawn at that width once the bar shows it chosen and
    // two readings agree.
    ASSERT_TRUE(WaitUntil([&] {
      Held chosen = Find("toggle button", toggle);
      AtspiStateSet* states = chosen ? atspi_accessible_get_state_set(chosen.get()) : nullptr;
      const bool pressed = states != nullptr && (atspi_state_set_contains(states, ATSPI_STATE_PRESSED) ||
                                                 atspi_state_set_contains(states, ATSPI_STATE_CHECKED));
      if (states != nullptr) g_object_unref(states);
      return pressed;
    }, 20s)) << PageTree();
    std::map<std::string, Drawn> preview, again;
    WaitUntil([&] {
      preview = again;
      again = Preview(order);
      return !preview.empty() && preview.size() == again.size() &&
             std::equal(preview.begin(), preview.end(), again.begin(), [](const auto& a, const auto& b) {
               return a.first == b.first && a.second.x == b.second.x && a.second.y == b.second.y &&
                      a.second.w == b.second.w && a.second.h == b.second.h;
             });
    }, 20s);
    EXPECT_EQ(order.size(), preview.size()) << "items missing from the preview\n" << PageTree();
    const Json::Value& frame = exported["frames"][std::to_string(width)];
    ASSERT_TRUE(frame.isObject()) << width << ": " << dump;
    for (const auto& label : order) {
      const Json::Value& item = frame[label];
      ASSERT_TRUE(item.isObject()) << label << " not in the exported page at " << width << ": " << dump;
      const Drawn& shown = preview[label];
      const std::string where = label + " at " + std::to_string(width) + ": preview " + std::to_string(shown.x) +
                                "," + std::to_string(shown.y) + " " + std::to_string(shown.w) + "x" +
                                std::to_string(shown.h) + ", exported " + Json::writeString(Json::StreamWriterBuilder(), item);
      EXPECT_LE(std::abs(shown.x - item["x"].asInt()), 2) << where;
      EXPECT_LE(std::abs(shown.y - item["y"].asInt()), 2) << where;
      EXPECT_LE(std::abs(shown.w - item["w"].asInt()), 2) << where;
      EXPECT_LE(std::abs(shown.h - item["h"].asInt()), 2) << where;
      EXPECT_EQ(item["color"].asString(), shown.color) << where;
      EXPECT_EQ(item["background"].asString(), shown.background) << where;
    }
  }
  Screenshot("editor-design");
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
