// The application's secondary windows under openbox, as a user meets them:
// each opens over the main window, centred on it and inside the screen,
// reads right to a screen reader, closes by Escape, and leaves the page
// under it drawn as it was. A screenshot of each is kept.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "WindowManagerRun.h"

namespace {

using namespace gf::test::wm;

constexpr const char* kProgram = "glintforge";
constexpr const char* kMain = "Glintforge - ";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// The visible window of exactly that title; "" when none comes.
std::string windowTitled(const std::string& title) { return AppRun::VisibleWindow("^" + title + "$"); }

class SecondaryWindows : public WindowManagerRun {
 protected:
  void StartApp() {
    ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
    Launch();
    ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
    main_ = MainWindow();
    ASSERT_FALSE(main_.empty());
    WaitForLog(kPageReady);
  }
  void End() {
    app_->sendSignal(SIGTERM);
    ExpectCleanEnd();
  }

  // Opens a menu of the menu bar and chooses the item, by mouse.
  void FromMenu(const std::string& menu, const std::string& item) const {
    // A click on the menu bar while the window manager still hands the
    // focus back from a closed window may not open the menu: once more then.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Xdotool({"windowfocus", "--sync", main_});
      clickOn(waitForNode(kProgram, kMain, "menu", menu, true, true));
      const Node* shown = nullptr;
      std::vector<Node> tree;
      WaitUntil([&] {
        tree = windowTree(kProgram, kMain, true);
        shown = named(tree, "menu item", item);
        return shown != nullptr && shown->showing;
      }, 5s);
      if (shown != nullptr && shown->showing) {
        clickOn(*shown);
        return;
      }
      Xdotool({"key", "Escape"});
    }
    ADD_FAILURE() << "the menu " << menu << " did not open";
  }

  // The window of that title once shown: a frame centred on the main
  // window's (±2 px) and inside the screen, read by a screen reader as a
  // shown window of its name. Its X id.
  std::string ExpectCentred(const std::string& title, const std::string& shot) {
    const std::string window = windowTitled(title);
    EXPECT_FALSE(window.empty()) << title;
    if (window.empty()) return window;
    const std::optional<Frame> outer = frameOf(main_);
    // Placed before it shows: the first frame seen is the one it keeps (a
    // window moved after it shows takes clicks meant for where it was).
    const std::optional<Frame> inner = frameOf(window);
    const bool centred = outer && inner && centredOn(*outer, *inner);
    EXPECT_TRUE(centred) << title << ": " << inner.value_or(Frame{}) << " on " << outer.value_or(Frame{});
    if (inner) {
      EXPECT_GE(inner->x, 0) << title;
      EXPECT_GE(inner->y, 0) << title;
      EXPECT_LE(inner->x + inner->width, kScreenWidth) << title;
      EXPECT_LE(inner->y + inner->height, kScreenHeight) << title;
    }
    ExpectReadable(title);
    Screenshot(shot);
    const std::optional<Frame> later = frameOf(window);
    if (inner && later) {
      EXPECT_EQ(inner->x, later->x) << title << " moved after it showed";
      EXPECT_EQ(inner->y, later->y) << title << " moved after it showed";
    }
    return window;
  }

  // A window of its title, shown, as a screen reader finds it.
  static void ExpectReadable(const std::string& title) {
    std::vector<Node> tree;
    WaitUntil([&] { return !(tree = windowTree(kProgram, title)).empty() && tree.front().showing; });
    ASSERT_FALSE(tree.empty()) << "no accessible window \"" << title << "\"";
    EXPECT_TRUE(tree.front().role == "frame" || tree.front().role == "dialog") << tree.front().role;
    EXPECT_EQ(title, tree.front().name);
    EXPECT_TRUE(tree.front().showing) << title;
  }

  // Escape in the window closes it.
  static void ExpectEscapeCloses(const std::string& window, const std::string& title) {
    PressKeys(window, "Escape");
    EXPECT_TRUE(WaitUntilGone(window)) << title << " stayed after Escape";
  }

  // The main window's page (below the header and menu bars, above the
  // bottom bar), as a picture file, once the main window is active again.
  std::string PageShot(const std::string& name) const {
    Xdotool({"windowfocus", "--sync", main_});
    const std::optional<Frame> client = clientOf(main_);
    const int width = client ? client->width : 0;
    const int height = client ? client->height - 100 - 40 : 0;
    const std::string file = (root_ / (name + ".png")).string();
    gf::test::runProgram({"/usr/bin/import", "-window", main_, "-crop",
                          std::to_string(width) + "x" + std::to_string(height) + "+0+100", file},
                         {}, 30s);
    return file;
  }
  // How many pixels differ between two pictures, beyond a small fuzz.
  static long DifferingPixels(const std::string& one, const std::string& other) {
    const auto compared = gf::test::runProgram(
        {"/usr/bin/compare", "-metric", "AE", "-fuzz", "8%", one, other, "null:"}, {}, 30s);
    try {
      return std::stol(compared.err);
    } catch (...) {
      return -1;
    }
  }

  std::string main_;
};

struct Opening {
  const char* shot;
  const char* menu;   // "" for the header bar's button
  const char* item;
  const char* title;
};

// Each window from the menu bar or the header bar, one after the other:
// centred, readable, closed by Escape; the page under the settings window
// is drawn again as it was once that closes.
TEST_F(SecondaryWindows, EachOpensCentredOnTheMainWindowAndEscapeClosesIt) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const std::vector<Opening> openings = {
      {"window-settings", "", "Settings", "General"},
      {"window-preferences", "Edit", "Preferences…", "Preferences"},
      {"window-developer-tools", "Help", "Developer Tools…", "Develop"},
      {"window-wireframes", "View", "Wireframes…", "Wireframes"},
      {"window-new-from-layout", "File", "New from Layout…", "New from Layout"},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.title);
    const std::string before = PageShot(std::string(opening.shot) + "-before");
    if (*opening.menu == '\0')
      clickOn(waitForNode(kProgram, kMain, "push button", opening.item, true, true));
    else
      FromMenu(opening.menu, opening.item);
    const std::string window = ExpectCentred(opening.title, opening.shot);
    if (window.empty()) continue;
    ExpectEscapeCloses(window, opening.title);
    // What the window covered is drawn again.
    long differing = -1;
    WaitUntil([&] {
      differing = DifferingPixels(before, PageShot(std::string(opening.shot) + "-after"));
      return differing >= 0 && differing < 200;
    }, 10s);
    EXPECT_TRUE(differing >= 0 && differing < 200) << differing << " pixels differ after " << opening.title;
  }

  // About: the splash with its close button; Escape closes it too.
  FromMenu("Help", "About Glintforge");
  const std::string about = windowTitled("About Glintforge");
  ASSERT_FALSE(about.empty());
  ExpectReadable("About Glintforge");
  waitForNode(kProgram, "About Glintforge", "push button", "Close");
  Screenshot("window-about");
  ExpectEscapeCloses(about, "About Glintforge");
  End();
}

// The wireframe chooser applies a click at once; Escape and Cancel put back
// the page's wireframe of when it opened, from its first showing in a
// fresh program on. Each way is tried first in a process of its own, then
// the other way at the second showing.
class WireframeTakeBack : public SecondaryWindows, public ::testing::WithParamInterface<bool> {
 protected:
  std::string applied() const { return (root_ / "cache/Quillfern Software/Glintforge/editor/layout/wireframe").string(); }
  bool shows(const char* css) const { return fs::exists(fs::path(applied()) / css); }
  void ClickSidebarThenTakeBack(bool byEscape, const std::string& shot) {
    FromMenu("View", "Wireframes…");
    const std::string window = windowTitled("Wireframes");
    ASSERT_FALSE(window.empty());
    clickOn(waitForNode(kProgram, "Wireframes", "list item", "Sidebar"));
    ASSERT_TRUE(WaitUntil([&] { return shows("wireframe2.css"); })) << "a click applies at once";
    Screenshot(shot);
    if (byEscape)
      PressKeys(window, "Escape");
    else
      clickOn(waitForNode(kProgram, "Wireframes", "push button", "Cancel"));
    EXPECT_TRUE(WaitUntilGone(window));
    EXPECT_TRUE(WaitUntil([&] { return shows("wireframe1.css") && !shows("wireframe2.css"); }))
        << (byEscape ? "Escape" : "Cancel") << " left the clicked wireframe applied";
  }
};

TEST_P(WireframeTakeBack, EscapeAndCancelPutBackTheWireframeTheWindowOpenedWith) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const bool byEscape = GetParam();
  ClickSidebarThenTakeBack(byEscape, std::string("wireframe-clicked-") + (byEscape ? "escape" : "cancel"));
  ClickSidebarThenTakeBack(!byEscape, "wireframe-clicked-again");
  End();
}

INSTANTIATE_TEST_SUITE_P(FirstShowing, WireframeTakeBack, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Escape" : "Cancel");
                         });

// Narrowed to the least it takes, the main window keeps the project's name
// whole in its title, and the breakpoint tabs on one line.
TEST_F(SecondaryWindows, AtItsLeastWidthTheNameAndTheBreakpointTabsStayWhole) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const std::string title = AppRun::WindowName(main_);
  const std::string name = title.substr(title.find(" - ") + 3);
  ASSERT_FALSE(name.empty()) << title;
  const std::vector<std::string> tabs = {"All widths", "\u2264 768 px", "\u2264 480 px"};
  // A tab's role follows its pressed state.
  const auto tab = [](const std::vector<Node>& tree, const std::string& label) {
    const Node* found = named(tree, "toggle button", label);
    return found != nullptr ? found : named(tree, "push button", label);
  };
  struct Seen {
    AtspiRect name{0, 0, 0, 0};
    std::vector<AtspiRect> tabs;
  };
  const auto look = [&](Seen& seen) {
    return WaitUntil([&] {
      const auto trees = windowTrees(kProgram, kMain, true, true);
      if (trees.empty()) return false;
      const Node* label = named(trees.front(), "label", name);
      if (label == nullptr || !label->showing) return false;
      seen = Seen{label->box, {}};
      for (const auto& each : tabs) {
        const Node* found = tab(trees.front(), each);
        if (found == nullptr) return false;
        seen.tabs.push_back(found->box);
      }
      return true;
    }, 30s);
  };
  Seen wide;
  ASSERT_TRUE(look(wide)) << "no label \"" << name << "\" or no tabs at the default width";

  Xdotool({"windowsize", "--sync", main_, "100", "700"});
  const std::string hints = xprop({"-id", main_, "WM_NORMAL_HINTS"});
  const auto least = hints.find("minimum size: ");
  ASSERT_NE(std::string::npos, least) << hints;
  const int leastWidth = std::stoi(hints.substr(least + 14));
  ASSERT_TRUE(WaitUntil([&] {
    const auto client = clientOf(main_);
    return client && client->width == leastWidth;
  })) << clientOf(main_).value_or(Frame{}) << " for a least width of " << leastWidth;
  Seen narrow;
  ASSERT_TRUE(look(narrow)) << "no label \"" << name << "\" or no tabs at " << leastWidth << " px";
  Screenshot("main-window-least-width");
  EXPECT_GE(narrow.name.width, wide.name.width) << "the name cut at " << leastWidth << " px";
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(narrow.tabs[i].height, wide.tabs[i].height) << tabs[i] << ": on more than one line";
    EXPECT_EQ(narrow.tabs[i].y, narrow.tabs[0].y) << tabs[i] << ": not on the first tab's line";
  }
  End();
}

// A window the user did not move opens centred again, on the main window
// where that stands now; one they moved opens where they left it.
TEST_F(SecondaryWindows, AMovedWindowOpensWhereTheUserLeftIt) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  FromMenu("Edit", "Preferences…");
  std::string window = ExpectCentred("Preferences", "window-preferences-first");
  ASSERT_FALSE(window.empty());
  ExpectEscapeCloses(window, "Preferences");
  // Not moved: centred again the next time, also after the main window moved.
  const std::optional<Frame> before = frameOf(main_);
  ASSERT_TRUE(before);
  const int x = before->x > area_.x + 40 ? area_.x : area_.x + 80;
  Xdotool({"windowmove", "--sync", main_, std::to_string(x), std::to_string(area_.y + 20)});
  std::optional<Frame> mainMoved;
  ASSERT_TRUE(WaitUntil([&] { return (mainMoved = frameOf(main_)) && std::abs(mainMoved->x - before->x) > 20; }))
      << mainMoved.value_or(Frame{}) << " after " << *before;
  FromMenu("Edit", "Preferences…");
  window = ExpectCentred("Preferences", "window-preferences-again");
  ASSERT_FALSE(window.empty());
  Xdotool({"windowmove", "--sync", window, "40", "120"});
  std::optional<Frame> moved;
  ASSERT_TRUE(WaitUntil([&] { return (moved = frameOf(window)) && moved->x < 200; }));
  ExpectEscapeCloses(window, "Preferences");

  FromMenu("Edit", "Preferences…");
  window = windowTitled("Preferences");
  ASSERT_FALSE(window.empty());
  std::optional<Frame> again;
  EXPECT_TRUE(WaitUntil([&] {
    again = frameOf(window);
    return again && std::abs(again->x - moved->x) <= 2 && std::abs(again->y - moved->y) <= 2;
  }, 10s)) << again.value_or(Frame{}) << " after " << *moved;
  End();
}

// Under a dark theme the window's own parts (menu bar, bottom bar) are
// drawn dark, so that the theme's light labels read on them.
TEST_F(SecondaryWindows, ADarkThemeLeavesNoLightStripInTheMainWindow) {
  env_.push_back("GTK_THEME=Adwaita:dark");
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const std::optional<Frame> client = clientOf(main_);
  ASSERT_TRUE(client.has_value());
  Screenshot("main-window-dark");
  struct Strip {
    const char* name;
    int top;
    int height;
  };
  // Below the header bar: the menu bar; at the window's foot: the bottom bar.
  for (const Strip& strip : {Strip{"menu bar", 50, 20}, Strip{"bottom bar", client->height - 25, 20}}) {
    const auto mean = gf::test::runProgram(
        {"/usr/bin/import", "-window", main_, "-crop",
         std::to_string(client->width / 2) + "x" + std::to_string(strip.height) + "+0+" + std::to_string(strip.top),
         "-format", "%[fx:mean]", "info:"},
        {}, 30s);
    EXPECT_LT(std::stod(mean.out.empty() ? "1" : mean.out), 0.4) << strip.name << ": " << mean.out << mean.err;
  }
  End();
}

// A screen reader walking every window, page included, and a user tabbing
// through the main window: nothing for GTK or ATK to complain about (the
// suite fails on any critical or warning on stderr).
TEST_F(SecondaryWindows, ReadingAndTabbingThroughTheWindowsIsQuiet) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  for (int read = 0; read < 3; ++read) {
    const auto trees = windowTrees(kProgram, "", true, true);
    ASSERT_FALSE(trees.empty());
  }
  Xdotool({"windowfocus", "--sync", main_});
  for (int press = 0; press < 30; ++press) Xdotool({"key", "--window", main_, "Tab"});
  for (int press = 0; press < 10; ++press) Xdotool({"key", "--window", main_, "shift+Tab"});
  clickOn(waitForNode(kProgram, kMain, "push button", "Settings", true, true));
  const std::string settings = windowTitled("General");
  ASSERT_FALSE(settings.empty());
  Xdotool({"windowfocus", "--sync", settings});
  for (int press = 0; press < 15; ++press) Xdotool({"key", "--window", settings, "Tab"});
  const auto trees = windowTrees(kProgram, "", true, true);
  EXPECT_GE(trees.size(), 2u);
  ExpectEscapeCloses(settings, "General");
  End();
}

}  // namespace
