// The splash window's rules against a recording desktop: placement, the
// close button, the timer, clicks and drags (y pointing down).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CustomControls/QFSplashWindow.h"

namespace {

using gf::platform::Frame;

const std::string kAbout = std::string(GF_SHARE_DIR) + "/about.png";

// Records what the splash asks of the desktop, and keeps its one timer.
class RecordingHost : public SplashHost {
 public:
  void Present() override {
    shown = true;
    calls.push_back("present");
  }
  void OrderOut() override {
    shown = false;
    calls.push_back("out");
  }
  void SetCloseButtonVisible(bool visible) override { button = visible; }
  void MoveTo(int x, int y) override {
    moves.push_back({x, y});
  }
  Frame VisibleArea() override { return area; }
  void StartTimer(unsigned milliseconds) override {
    timer = milliseconds;
    calls.push_back("timer " + std::to_string(milliseconds));
  }
  void StopTimer() override {
    timer = 0;
    calls.push_back("stop");
  }
  // The timer runs out.
  void Fire(QFSplashWindow& splash) {
    ASSERT_NE(0u, timer) << "no timer running";
    timer = 0;
    splash.TimerFired();
  }

  bool shown = false;
  bool button = false;
  unsigned timer = 0;
  Frame area{0, 60, 1280, 964};
  std::vector<QFSplashWindow::Point> moves;
  std::vector<std::string> calls;
};

class SplashRules : public ::testing::Test {
 protected:
  void SetUp() override {
    splash = QFSplashWindow::InitWithAppData(kAbout, "1.0", "7");
    ASSERT_NE(nullptr, splash);
    splash->SetHost(&host);
  }
  RecordingHost host;
  std::unique_ptr<QFSplashWindow> splash;
};

TEST_F(SplashRules, CentredOnTheScreenWithTheButtonNearTheBottomRight) {
  const int w = splash->View().Width();
  const int h = splash->View().Height();
  EXPECT_EQ((Frame{640 - w / 2, 512 - h / 2, w, h}), splash->ContentRect({0, 0, 1280, 1024}));
  // A second monitor to the right: centred on it.
  EXPECT_EQ((Frame{1280 + 960 - w / 2, 540 - h / 2, w, h}), splash->ContentRect({1280, 0, 1920, 1080}));
  EXPECT_EQ((Frame{w - 94, h - 42, 58, 28}), splash->CloseButtonRect());
  EXPECT_EQ("1.0", splash->View().AppVersion());
  EXPECT_EQ("7", splash->View().AppBuild());
}

TEST_F(SplashRules, SecondsDecideButtonAndTimer) {
  struct Row {
    double seconds;
    bool button;
    unsigned timer;
  };
  const Row rows[] = {{2, false, 2000}, {0.5, false, 500}, {0, true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    splash->ShowSplash(row.seconds);
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(row.button, host.button);
    EXPECT_EQ(row.button, splash->CanBecomeKeyWindow());
    EXPECT_EQ(row.timer, host.timer);
    EXPECT_TRUE(QFSplashWindow::InstanceBeingShown());
    splash->CustomClose();
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(0u, host.timer);
  }
  // Negative: shown, no timer, the button left as it was.
  splash->ShowSplash(0);
  splash->ShowSplash(-1);
  EXPECT_TRUE(host.shown);
  EXPECT_TRUE(host.button);
  EXPECT_EQ(0u, host.timer);
  splash->ShowSplash(2);
  splash->ShowSplash(-1);
  EXPECT_FALSE(host.button);
  EXPECT_EQ(0u, host.timer);
}

TEST_F(SplashRules, TimerClosesAndAClickClosesEarlier) {
  splash->ShowSplash(2);
  host.Fire(*splash);
  EXPECT_FALSE(host.shown);

  splash->ShowSplash(2);
  splash->MouseDown({5, 5});
  splash->MouseUp();
  EXPECT_FALSE(host.shown);
  EXPECT_EQ(0u, host.timer) << "the click stopped the timer";
}

// Opened from the menu within the launch's 2 s: the launch's timer is
// stopped, so the splash stays until closed.
TEST_F(SplashRules, ShowingAgainStopsThePendingTimer) {
  splash->ShowSplash(2);
  splash->ShowSplash(0);
  EXPECT_EQ(0u, host.timer);
  EXPECT_EQ((std::vector<std::string>{"present", "timer 2000", "stop", "present"}), host.calls);
  EXPECT_TRUE(host.shown);
  EXPECT_TRUE(host.button);
}

TEST_F(SplashRules, DragMovesWithThePointerAndKeepsTheTopInsideTheArea) {
  splash->ShowSplash(2);
  splash->MouseDown({100, 50});
  struct Row {
    QFSplashWindow::Point pointer;
    QFSplashWindow::Point origin;
  };
  const Row rows[] = {
      {{600, 500}, {500, 450}},    // down and right
      {{-300, 500}, {-400, 450}},  // sideways past the screen: free
      {{600, 100}, {500, 60}},     // above the area's top: held at it
      {{600, -400}, {500, 60}},
      {{2000, 1100}, {1900, 1050}},  // below and right: free
  };
  for (const Row& row : rows) {
    splash->MouseDragged(row.pointer);
    ASSERT_FALSE(host.moves.empty());
    EXPECT_EQ(row.origin.x, host.moves.back().x) << row.pointer.x << "," << row.pointer.y;
    EXPECT_EQ(row.origin.y, host.moves.back().y) << row.pointer.x << "," << row.pointer.y;
  }
  EXPECT_TRUE(splash->BeenDragged());
  // Releasing after a drag leaves it up, and the next click closes it.
  splash->MouseUp();
  EXPECT_TRUE(host.shown);
  EXPECT_FALSE(splash->BeenDragged());
  splash->MouseDown({5, 5});
  splash->MouseUp();
  EXPECT_FALSE(host.shown);
}

TEST_F(SplashRules, TimerDuringADragLeavesItUpUntilClicked) {
  splash->ShowSplash(2);
  splash->MouseDown({10, 10});
  splash->MouseDragged({300, 300});
  host.Fire(*splash);
  splash->MouseUp();
  EXPECT_TRUE(host.shown);
  splash->MouseDown({10, 10});
  splash->MouseUp();
  EXPECT_FALSE(host.shown);
}

// The timer runs out between the press and the first movement, as when a
// busy program reads the press and its timer in one turn: the release
// decides, as it does for a click.
TEST_F(SplashRules, TimerWhileTheMouseIsHeldLeavesTheChoiceToTheRelease) {
  for (const bool dragged : {true, false}) {
    SCOPED_TRACE(dragged ? "dragged" : "held without a movement");
    splash->ShowSplash(2);
    splash->MouseDown({10, 10});
    host.Fire(*splash);
    EXPECT_TRUE(host.shown) << "gone from under the pressed mouse";
    if (dragged) splash->MouseDragged({300, 300});
    splash->MouseUp();
    EXPECT_EQ(dragged, host.shown);
    splash->CustomClose();
  }
}

TEST_F(SplashRules, DraggedThenReleasedALaterTimerStillCloses) {
  splash->ShowSplash(2);
  splash->MouseDown({10, 10});
  splash->MouseDragged({300, 300});
  splash->MouseUp();
  EXPECT_TRUE(host.shown);
  host.Fire(*splash);
  EXPECT_FALSE(host.shown);
}

TEST_F(SplashRules, OneSplashAtATimeUntilItCloses) {
  // Made but not shown yet: another may be made.
  EXPECT_FALSE(QFSplashWindow::InstanceBeingShown());
  splash->ShowSplash(2);
  EXPECT_EQ(nullptr, QFSplashWindow::InitWithAppData(kAbout, "1.0", "7"));
  // Ordered out is not closed.
  splash->CustomClose();
  EXPECT_EQ(nullptr, QFSplashWindow::InitWithAppData(kAbout, "1.0", "7"));
  splash->WindowWillClose();
  EXPECT_FALSE(QFSplashWindow::InstanceBeingShown());
  auto another = QFSplashWindow::InitWithAppData(kAbout, "1.0", "7");
  EXPECT_NE(nullptr, another);
  // Shown again: closing it for good again clears the flag, and so does
  // its end.
  splash->ShowSplash(0);
  EXPECT_TRUE(QFSplashWindow::InstanceBeingShown());
  splash.reset();
  EXPECT_FALSE(QFSplashWindow::InstanceBeingShown());
}

TEST(SplashInit, APictureThatDoesNotDecodeGivesNoSplash) {
  EXPECT_EQ(nullptr, QFSplashWindow::InitWithAppData("/nonexistent/about.png", "1.0", "7"));
  EXPECT_EQ(nullptr,
            QFSplashWindow::InitWithAppData(std::string(GF_SOURCE_DIR) + "/tools/art/about.svg", "1.0", "7"));
  EXPECT_FALSE(QFSplashWindow::InstanceBeingShown());
}

}  // namespace
