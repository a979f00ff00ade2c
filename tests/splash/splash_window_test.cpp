// The splash window and the main window's own parts in the staged
// application under openbox (a top margin makes the work area smaller than
// the screen), driven through xdotool and read through X and AT-SPI.
#include "CustomControls/QFSplashWindow.h"
#include "MapWatch.h"
#include "WindowManagerRun.h"

namespace {

using namespace gf::test::wm;
using Clock = std::chrono::steady_clock;

// At launch it tells that the program starts; from the menu it is About.
constexpr const char* kLaunchTitle = "Starting Glintforge";
constexpr const char* kAboutTitle = "About Glintforge";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr auto kLaunchTimer =
    std::chrono::milliseconds(static_cast<int>(QFSplashWindow::kLaunchSeconds * 1000));

class SplashRun : public WindowManagerRun {
 protected:
  // The splash's X id once it shows; "" when it does not come.
  static std::string Splash(const char* title, std::chrono::seconds limit = 20s) {
    std::string id;
    AppRun::WaitUntil([&] {
      const auto found = gf::test::runProgram(
          {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", std::string("^") + title + "$"}, {}, 10s);
      id = found.out.substr(0, found.out.find('\n'));
      return !id.empty();
    }, limit);
    return id;
  }
  static bool Visible(const std::string& window) { return VisibleWindows().count(window) != 0; }
  // Presses at a point, moves there in steps, releases.
  static void Drag(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds hold = 0ms, int steps = 4) {
    Xdotool(gf::test::pointerTo(fromX, fromY));
    Xdotool({"mousedown", "1"});
    for (int step = 1; step <= steps; ++step)
      Xdotool({"mousemove", std::to_string(fromX + (toX - fromX) * step / steps),
               std::to_string(fromY + (toY - fromY) * step / steps)});
    std::this_thread::sleep_for(hold);
    Xdotool({"mouseup", "1"});
  }
  // Drags the splash by the offset from a point inside it; true once it
  // stands there. A release the splash took as a close leaves it where it
  // was: X hands this drag over only after that release.
  static bool DragsBy(const std::string& splash, const Frame& from, int dx, int dy) {
    Drag(from.x + 100, from.y + 100, from.x + 100 + dx, from.y + 100 + dy);
    Frame now;
    const bool moved = AppRun::WaitUntil([&] {
      now = geometry(splash).value_or(Frame{});
      return now.x == from.x + dx && now.y == from.y + dy;
    }, 5s);
    EXPECT_TRUE(moved) << now << " after a drag by " << dx << "," << dy << " from " << from;
    return moved;
  }
  static void Click(int x, int y) {
    Xdotool(gf::test::clickAt(x, y));
  }
  static void ChooseHelp(const char* item) {
    clickOn(waitForNode("glintforge", "Glintforge", "menu", "Help", true, true));
    clickOn(waitForNode("glintforge", "Glintforge", "menu item", item, true, true));
  }
  void StartAndWaitForLaunchSplashToGo() {
    Launch();
    ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
    const std::string splash = Splash(kLaunchTitle, 5s);
    if (!splash.empty()) {
      ASSERT_TRUE(WaitUntilGone(splash, 10s));
    }
  }
  size_t Count(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  void End() {
    app_->sendSignal(SIGTERM);
    ExpectCleanEnd();
  }
};

// At launch the splash is on the screen before the start-up work begins,
// centred on the screen, and goes by itself after its timer (2 s).
TEST_F(SplashRun, LaunchShowsTheSplashFirstAndHidesItAfterTwoSeconds) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  gf::test::MapWatch watch;
  Launch();
  std::string logAtMap = "(not seen)";
  Clock::time_point shownAt;
  bool mainShownFirst = false;
  ASSERT_TRUE(watch.WaitFor(kLaunchTitle, [&] {
    shownAt = Clock::now();
    logAtMap = Log();
    mainShownFirst = !gf::test::runProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--name",
                                            "^Glintforge( - .*)?$"}, {}, 10s).out.empty();
  })) << app_->err();
  EXPECT_EQ(std::string::npos, logAtMap.find(kReady)) << "start-up ran before the splash showed";
  // Not a blank main window first: the splash is the first thing shown.
  EXPECT_FALSE(mainShownFirst) << "the main window showed before the splash";

  const std::string splash = Splash(kLaunchTitle);
  ASSERT_FALSE(splash.empty());
  const auto frame = geometry(splash);
  ASSERT_TRUE(frame);
  EXPECT_EQ((Frame{(kScreenWidth - 420) / 2, (kScreenHeight - 260) / 2, 420, 260}), *frame);
  Screenshot("splash-at-launch");
  // The start-up work holds the main loop, and the timer with it: the
  // splash goes once both its time is up and the start-up work is done.
  std::optional<Clock::time_point> readyAt;
  ASSERT_TRUE(AppRun::WaitUntil([&] {
    if (!readyAt && Log().find(kReady) != std::string::npos) readyAt = Clock::now();
    return !Visible(splash);
  }, 60s));
  const auto goneAt = Clock::now();
  const auto shownFor = std::chrono::duration_cast<std::chrono::milliseconds>(goneAt - shownAt);
  EXPECT_GE(shownFor.count(), (kLaunchTimer - 200ms).count());
  const auto due = std::max(shownAt + kLaunchTimer, readyAt.value_or(goneAt));
  EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(goneAt - due).count(),
            gf::test::scaled(4s).count())
      << "shown for " << shownFor.count() << " ms";
  EXPECT_NE(std::string::npos, WaitForLog(kReady));
  End();
}

// A drag that lasts past the timer: the splash stays, is not limited
// sideways, stops at the work area's top, and a click then closes it.
TEST_F(SplashRun, ADraggedSplashOutlivesItsTimerAndStopsAtTheTop) {
  Launch();
  const std::string splash = Splash(kLaunchTitle, 60s);
  ASSERT_FALSE(splash.empty()) << app_->err();
  const Frame start = geometry(splash).value_or(Frame{});
  // Up past the top and to the left, held until its timer has gone off
  // however late a busy machine runs it.
  const int grabX = start.x + 60;
  const int grabY = start.y + 100;
  Drag(grabX, grabY, 20, 5, gf::test::scaled(kLaunchTimer + 1s));
  Frame moved;
  EXPECT_TRUE(AppRun::WaitUntil([&] {
    moved = geometry(splash).value_or(Frame{});
    return moved.y == area_.y;
  }, 5s)) << moved;
  EXPECT_EQ(20 - 60, moved.x) << "sideways is free, past the screen's edge too";
  Screenshot("splash-dragged");
  // Neither its timer during the drag nor the release closed it.
  ASSERT_TRUE(DragsBy(splash, moved, 40, 40)) << "closed by its timer during the drag";
  moved = geometry(splash).value_or(Frame{});
  Click(moved.x + 200, moved.y + 130);
  EXPECT_TRUE(WaitUntilGone(splash, 5s));
  End();
}

// From the Help menu the splash shows its close button and stays until
// closed; a drag and release leave it up; the button closes it.
TEST_F(SplashRun, FromTheMenuItStaysUntilClosed) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  StartAndWaitForLaunchSplashToGo();
  ChooseHelp("About Glintforge");
  const std::string splash = Splash(kAboutTitle);
  ASSERT_FALSE(splash.empty());
  // That it starts no timer is decided by the About item and the splash's
  // rules, tested there; here it stays through everything below.
  ASSERT_TRUE(Visible(splash)) << "closed by itself";

  const std::vector<Expected> table = {{"push button", "Close"}};
  const std::vector<Node> tree = waitForWindow("glintforge", kAboutTitle, table);
  expectWindow(tree, table);
  ASSERT_FALSE(tree.empty());
  const Node* close = named(tree, "push button", "Close");
  ASSERT_NE(nullptr, close);
  // 58 × 28 at 94 px from the right and 42 from the bottom.
  EXPECT_EQ(tree.front().box.x + 420 - 94, close->box.x);
  EXPECT_EQ(tree.front().box.y + 260 - 42, close->box.y);
  EXPECT_EQ(58, close->box.width);
  EXPECT_EQ(28, close->box.height);
  Screenshot("splash-from-menu");
  // Its round corners show the main window behind it, not black, with or
  // without a compositor.
  const Frame shown = geometry(splash).value_or(Frame{});
  const auto corner = gf::test::runProgram(
      {"/usr/bin/import", "-window", "root", "-crop", "1x1+" + std::to_string(shown.x) + "+" + std::to_string(shown.y),
       "-format", "%[fx:mean]", "info:"},
      {}, 30s);
  EXPECT_GT(std::stod(corner.out.empty() ? "0" : corner.out), 0.05) << corner.out << corner.err;

  const Frame before = geometry(splash).value_or(Frame{});
  ASSERT_TRUE(DragsBy(splash, before, 50, 80));
  const Frame after = geometry(splash).value_or(Frame{});
  ASSERT_TRUE(DragsBy(splash, after, -20, 30)) << "a release after a drag closed it";
  clickOn(waitForNode("glintforge", kAboutTitle, "push button", "Close"));
  EXPECT_TRUE(WaitUntilGone(splash, 5s));
  End();
}

// The main window's bottom bar holds the grip; the title bar drags the
// window sideways freely and never above the work area; the grip keeps
// the top-left corner, and refuses width and height separately.
TEST_F(SplashRun, TitleBarAndGripKeepTheWindowInsideItsLimits) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  StartAndWaitForLaunchSplashToGo();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  const std::vector<Expected> table = {
      {"push button", "Save", true, false}, {"push button", "Preview"}, {"menu", "File"}, {"panel", "Resize"}};
  const std::vector<Node> tree = waitForWindow("glintforge", "Glintforge", table, true);
  expectWindow(tree, table);
  ASSERT_FALSE(tree.empty());
  const Node* grip = named(tree, "panel", "Resize");
  ASSERT_NE(nullptr, grip);
  // In the bottom-right corner of the window, inside its frame.
  EXPECT_LE(tree.front().box.x + tree.front().box.width - grip->box.x - grip->box.width, 8);
  EXPECT_LE(tree.front().box.y + tree.front().box.height - grip->box.y - grip->box.height, 8);
  Screenshot("main-window-grip");

  // The title bar: up past the top stops at the work area; left is free.
  const Frame placed = geometry(window).value_or(Frame{});
  const Node save = waitForNode("glintforge", "Glintforge", "push button", "Preview", true, true);
  const int barX = save.box.x - 60;  // blank header bar left of Preview
  const int barY = save.box.y + save.box.height / 2;
  Drag(barX, barY, barX - 300, 0);
  // Where the drag's last step leaves it (the steps before stand 75 px
  // apart), its top held at the work area's, never above it.
  Frame dragged;
  EXPECT_TRUE(AppRun::WaitUntil([&] {
    dragged = geometry(window).value_or(Frame{});
    return dragged.x <= placed.x - 260 && dragged.y == area_.y;
  }, 10s)) << dragged << " from " << placed << " in " << area_;
  EXPECT_LT(dragged.x, 0) << "sideways past the screen's edge";

  // The grip: narrower than the minimum keeps the width, the height still
  // follows; then wider than the work area keeps the width too.
  auto gripNode = [&] {
    return waitForNode("glintforge", "Glintforge", "panel", "Resize", true, true);
  };
  Node g = gripNode();
  const Frame before = geometry(window).value_or(Frame{});
  // One move each: a second would count from where the first left off.
  Drag(g.box.x + g.box.width / 2, g.box.y + g.box.height / 2, g.box.x - 700, g.box.y + g.box.height / 2 - 60,
       200ms, 1);
  Frame narrower;
  EXPECT_TRUE(AppRun::WaitUntil([&] {
    narrower = geometry(window).value_or(Frame{});
    return narrower.height == before.height - 60;
  }, 10s)) << narrower << " from " << before;
  EXPECT_EQ(before.width, narrower.width);
  EXPECT_EQ(before.x, narrower.x);
  EXPECT_EQ(before.y, narrower.y);

  g = gripNode();
  Drag(g.box.x + g.box.width / 2, g.box.y + g.box.height / 2, kScreenWidth - 1, g.box.y + g.box.height / 2 + 30,
       200ms, 1);
  Frame wider;
  EXPECT_TRUE(AppRun::WaitUntil([&] {
    wider = geometry(window).value_or(Frame{});
    return wider.height == narrower.height + 30;
  }, 10s)) << wider << " from " << narrower;
  // The pointer at the screen's right edge would make the window wider
  // than the work area: refused.
  EXPECT_EQ(narrower.width, wider.width);
  EXPECT_EQ(narrower.y, wider.y);
  End();
}

// Control+1 reaches the page once as 14217, also under Num Lock and with
// a French layout (the key of 1); with Shift or another digit nothing goes;
// typing in a page field is never swallowed.
TEST_F(SplashRun, ControlOneByItsKeyReachesThePageOnce) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  StartAndWaitForLaunchSplashToGo();
  ASSERT_NE(std::string::npos, WaitForLog(kPageReady));
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  const std::string one = "{\"method\":14217,\"params\":\"\"}";
  const std::string two = "{\"method\":14218,\"params\":\"\"}";
  // X hands the keys over in order: once a later key's message is there,
  // an earlier key that sent nothing has been seen too.
  auto press = [&](const std::string& keys) { PressKeys(window, keys); };
  press("ctrl+1");
  EXPECT_TRUE(AppRun::WaitUntil([&] { return Count(one) == 1; }, 5s)) << Count(one);
  press("ctrl+shift+1");
  press("ctrl+3");
  press("ctrl+2");
  EXPECT_TRUE(AppRun::WaitUntil([&] { return Count(two) == 1; }, 5s));
  EXPECT_EQ(1u, Count(one));

  press("Num_Lock");
  press("ctrl+1");
  press("Num_Lock");
  EXPECT_TRUE(AppRun::WaitUntil([&] { return Count(one) == 2; }, 5s)) << Count(one);
  // Either Control key.
  press("Control_R+1");
  EXPECT_TRUE(AppRun::WaitUntil([&] { return Count(one) == 3; }, 5s)) << Count(one);

  // The French layout puts 1 on the key of "&": Control with that key.
  const std::string layout = gf::test::runProgram({"/usr/bin/setxkbmap", "-query"}, {}, 10s).out;
  const auto at = layout.find("layout:");
  ASSERT_NE(std::string::npos, at) << layout;
  std::istringstream fields(layout.substr(at + 7));
  std::string before;
  ASSERT_TRUE(fields >> before) << layout;
  gf::test::runProgram({"/usr/bin/setxkbmap", "fr"}, {}, 10s);
  press("ctrl+ampersand");
  // Read under the French layout: the old one back only after.
  EXPECT_TRUE(AppRun::WaitUntil([&] { return Count(one) == 4; }, 5s)) << Count(one);
  gf::test::runProgram({"/usr/bin/setxkbmap", before}, {}, 10s);
  EXPECT_NE(std::string::npos,
            gf::test::runProgram({"/usr/bin/setxkbmap", "-query"}, {}, 10s).out.find(before));
  EXPECT_EQ(4u, Count(one));
  EXPECT_NE(std::string::npos, app_->err().find("conmand + 1"));
  EXPECT_NE(std::string::npos, app_->err().find("conmand + 2"));

  // Digits and Control+A typed into a page field arrive.
  // The page's own Design tab.
  Held tab;
  ASSERT_TRUE(AppRun::WaitUntil([&] {
    Held page = findInWindows("glintforge", "Glintforge", true, "document web", "Glintforge editor");
    tab = page ? findBelow(page.get(), "push button", "Design") : nullptr;
    return tab != nullptr;
  }, 30s));
  clickOn(nodeOf(tab.get()));
  Held field;
  ASSERT_TRUE(AppRun::WaitUntil([&] {
    Held page = findInWindows("glintforge", "Glintforge", true, "document web", "Glintforge editor");
    field = page ? findBelow(page.get(), "entry", "Buttons: Padding") : nullptr;
    return field != nullptr;
  }, 30s));
  if (AtspiComponent* component = atspi_accessible_get_component_iface(field.get())) {
    atspi_component_scroll_to(component, ATSPI_SCROLL_ANYWHERE, nullptr);
    g_object_unref(component);
  }
  clickOn(nodeOf(field.get()));
  Xdotool({"key", "ctrl+a"});
  Xdotool({"type", "--delay", "30", "1px 2px"});
  std::string text;
  EXPECT_TRUE(AppRun::WaitUntil([&] {
    AtspiText* iface = atspi_accessible_get_text_iface(field.get());
    if (iface == nullptr) return false;
    text = gf::test::atspi::text(atspi_text_get_text(iface, 0, -1, nullptr));
    g_object_unref(iface);
    return text == "1px 2px";
  }, 10s)) << "\"" << text << "\"";
  EXPECT_EQ(4u, Count(one));
  End();
}

}  // namespace
