// The Window menu under a real window manager (WindowManagerRun.h).
#include "WindowManagerRun.h"

namespace {

using namespace gf::test::wm;

// Zoom takes the work area of the window's monitor, below the margin, and
// a second Zoom gives the window its frame back; Maximise takes the work
// area too, after which Zoom has nothing to give back.
TEST_F(WindowManagerRun, ZoomAndMaximiseTakeTheWorkAreaNotTheScreen) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  ASSERT_LT(area_.height, 1024) << "the margin leaves the work area as large as the screen";
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  // Placed by the window manager inside the work area, narrower than it.
  std::optional<Frame> placed;
  ASSERT_TRUE(WaitUntil([&] { return (placed = geometry(window)) && placed->y >= area_.y; }))
      << (placed ? placed->y : -1);
  ASSERT_LT(placed->width, area_.width);

  Choose("Zoom");
  EXPECT_EQ(area_, WaitForFrame(window, area_));
  Screenshot("window-manager-zoom");
  Choose("Zoom");
  EXPECT_EQ(*placed, WaitForFrame(window, *placed));

  Choose("Maximise");
  EXPECT_EQ(area_, WaitForFrame(window, area_));
  Choose("Zoom");
  // The menu opens again only once the zoom was handled.
  waitForNode("glintforge", "Glintforge - ", "menu", "Window", true, true);
  EXPECT_EQ(area_, geometry(window).value_or(Frame{}));
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// Minimise hands the window to the window manager as hidden; launching
// the application again brings it back.
TEST_F(WindowManagerRun, MinimiseHidesTheWindowAndALaunchBringsItBack) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  Choose("Minimise");
  EXPECT_TRUE(WaitUntil([&] { return hidden(window) && !IsMapped(window); }))
      << xprop({"-id", window, "_NET_WM_STATE"});
  EXPECT_TRUE(app_->running());

  const auto again = RunSecond({});
  EXPECT_EQ(0, again.exitCode) << again.err;
  EXPECT_TRUE(WaitUntil([&] { return !hidden(window) && IsMapped(window); }))
      << xprop({"-id", window, "_NET_WM_STATE"});
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
