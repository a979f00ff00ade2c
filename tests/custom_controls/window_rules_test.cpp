// The main window's rules: the grip's resizing, the title bar's top edge
// and the key commands (y pointing down).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CustomControls/CustomResizeView.h"
#include "CustomControls/CustomView.h"
#include "CustomControls/CustomWindow.h"

namespace gf::platform {
// Found by the test's failure messages.
std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << f.x << "," << f.y << " " << f.width << "x" << f.height;
}
}  // namespace gf::platform

namespace {

using gf::platform::Frame;

// From a 1000 × 700 window at (100, 80), the pointer pressed at its
// bottom-right corner moves by (dx, dy); the minimum is 640 × 480 and the
// work area 1280 × 964 below a 60 px panel.
TEST(CustomResizeView, WidthAndHeightAreRefusedSeparately) {
  struct Row {
    const char* what;
    int dx, dy;
    int width, height;
  };
  const Row rows[] = {
      {"grows", 100, 50, 1100, 750},
      {"shrinks", -200, -100, 800, 600},
      {"to the minimum exactly", -360, -220, 640, 480},
      {"narrower than the minimum: the height still changes", -400, 40, 1000, 740},
      {"lower than the minimum: the width still changes", 50, -300, 1050, 700},
      {"wider than the area: the height still changes", 300, -50, 1000, 650},
      {"higher than the area: the width still changes", -100, 300, 900, 700},
      {"to the area exactly", 280, 264, 1280, 964},
      {"both refused", -500, 400, 1000, 700},
  };
  const Frame window{100, 80, 1000, 700};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CustomResizeView grip;
    grip.MouseDown(1100, 780);
    const Frame next = grip.MouseDragged(1100 + row.dx, 780 + row.dy, window, {640, 480}, {0, 60, 1280, 964});
    EXPECT_EQ((Frame{100, 80, row.width, row.height}), next) << "x and the top edge stay";
  }
}

// Each move counts from the last pointer position, refused or not.
TEST(CustomResizeView, EachMoveCountsFromTheLastPointer) {
  CustomResizeView grip;
  grip.MouseDown(500, 500);
  Frame window{0, 60, 1000, 700};
  window = grip.MouseDragged(510, 520, window, {640, 480}, {0, 60, 1280, 964});
  EXPECT_EQ((Frame{0, 60, 1010, 720}), window);
  window = grip.MouseDragged(100, 525, window, {640, 480}, {0, 60, 1280, 964});
  EXPECT_EQ((Frame{0, 60, 1010, 725}), window);
  window = grip.MouseDragged(90, 525, window, {640, 480}, {0, 60, 1280, 964});
  EXPECT_EQ((Frame{0, 60, 1000, 725}), window);
}

TEST(CustomView, TheTopEdgeStaysInsideTheArea) {
  struct Row {
    Frame window;
    Frame area;
    std::optional<int> top;
  };
  const Row rows[] = {
      {{0, 100, 800, 600}, {0, 60, 1280, 964}, std::nullopt},
      {{0, 60, 800, 600}, {0, 60, 1280, 964}, std::nullopt},
      {{0, 59, 800, 600}, {0, 60, 1280, 964}, 60},
      {{-500, -300, 800, 600}, {0, 60, 1280, 964}, 60},
      // The window's own monitor below another one.
      {{0, 1030, 800, 600}, {0, 1080, 1920, 1040}, 1080},
      // No work area known: left alone.
      {{0, -300, 800, 600}, {0, 0, 0, 0}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.window.y));
    EXPECT_EQ(row.top, CustomView::ClampedTop(row.window, row.area));
  }
}

TEST(CustomWindow, OnlyControlWithOneOrTwoIsACommand) {
  using Key = CustomWindow::Key;
  struct Row {
    Key key;
    bool onlyControl;
    const char* command;
    const char* log;
  };
  const Row rows[] = {
      {Key::One, true, "Command+1", "conmand + 1"},
      {Key::Two, true, "Command+2", "conmand + 2"},
      {Key::One, false, nullptr, nullptr},
      {Key::Two, false, nullptr, nullptr},
      {Key::Other, true, nullptr, nullptr},
      {Key::Other, false, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    std::vector<std::string> sent;
    std::vector<std::string> logged;
    CustomWindow window;
    window.SetDelegate([&](const std::string& press) { sent.push_back(press); });
    const bool handled =
        window.HandleKey(row.key, row.onlyControl, [&](const char* line) { logged.emplace_back(line); });
    EXPECT_EQ(row.command != nullptr, handled);
    EXPECT_EQ(row.command ? std::vector<std::string>{row.command} : std::vector<std::string>{}, sent);
    EXPECT_EQ(row.log ? std::vector<std::string>{row.log} : std::vector<std::string>{}, logged);
  }
}

}  // namespace
