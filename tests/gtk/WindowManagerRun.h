#pragma once

// A real window manager for the whole-application tests: openbox, started
// by its process id with a top margin, so that the work area is smaller
// than the screen and a frame taken from the screen instead shows at once.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppRun.h"
#include "AtspiTree.h"

namespace gf::test::wm {

using namespace gf::test::app;
using namespace gf::test::atspi;
using namespace std::chrono_literals;


inline constexpr int kTopMargin = 60;

struct Frame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Frame& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Frame& frame) {
  return out << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
}

inline std::string xprop(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xprop"};
  argv.insert(argv.end(), args.begin(), args.end());
  return gf::test::runProgram(argv, {}, 10s).out;
}

// The work area the window manager publishes (its first desktop).
inline std::optional<Frame> workArea() {
  const std::string text = xprop({"-root", "_NET_WORKAREA"});
  const auto equals = text.find(" = ");
  if (equals == std::string::npos) return std::nullopt;
  Frame area;
  char comma = 0;
  std::istringstream in(text.substr(equals + 3));
  if (!(in >> area.x >> comma >> area.y >> comma >> area.width >> comma >> area.height)) return std::nullopt;
  return area;
}

// Where the window stands on the screen and its size, as X has it.
inline std::optional<Frame> geometry(const std::string& window) {
  const std::string text =
      gf::test::runProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window}, {}, 10s).out;
  Frame frame;
  int found = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    int* field = name == "X" ? &frame.x : name == "Y" ? &frame.y : name == "WIDTH" ? &frame.width
               : name == "HEIGHT" ? &frame.height : nullptr;
    if (field == nullptr) continue;
    *field = std::stoi(line.substr(equals + 1));
    ++found;
  }
  return found == 4 ? std::optional<Frame>(frame) : std::nullopt;
}

inline bool hidden(const std::string& window) {
  return xprop({"-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

// The client's place on the screen and size, as xwininfo has it (xdotool
// counts a reparenting window manager's frame into the position).
inline std::optional<Frame> clientOf(const std::string& window) {
  const std::string text = gf::test::runProgram({"/usr/bin/xwininfo", "-id", window}, {}, 10s).out;
  Frame frame;
  int found = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
    int* field = name == "Absolute upper-left X" ? &frame.x : name == "Absolute upper-left Y" ? &frame.y
               : name == "Width" ? &frame.width : name == "Height" ? &frame.height : nullptr;
    if (field == nullptr) continue;
    *field = std::stoi(line.substr(colon + 1));
    ++found;
  }
  return found == 4 ? std::optional<Frame>(frame) : std::nullopt;
}

// The window's frame as the window manager draws it around the client.
inline std::optional<Frame> frameOf(const std::string& window) {
  std::optional<Frame> frame = clientOf(window);
  if (!frame) return std::nullopt;
  const std::string text = xprop({"-id", window, "_NET_FRAME_EXTENTS"});
  const auto equals = text.find(" = ");
  if (equals == std::string::npos) return frame;  // drawn by the client itself
  int left = 0, right = 0, top = 0, bottom = 0;
  char comma = 0;
  std::istringstream in(text.substr(equals + 3));
  if (!(in >> left >> comma >> right >> comma >> top >> comma >> bottom)) return frame;
  return Frame{frame->x - left, frame->y - top, frame->width + left + right, frame->height + top + bottom};
}

// Whether the inner frame stands centred on the outer one (±2 px).
inline bool centredOn(const Frame& outer, const Frame& inner) {
  return std::abs(outer.x + outer.width / 2 - (inner.x + inner.width / 2)) <= 2 &&
         std::abs(outer.y + outer.height / 2 - (inner.y + inner.height / 2)) <= 2;
}

class WindowManagerRun : public AppRun {
 protected:
  void SetUp() override {
    AppRun::SetUp();
    const fs::path rc = root_ / "openbox-rc.xml";
    std::ofstream(rc.string()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                  "  <margins><top>"
                               << kTopMargin
                               << "</top><bottom>0</bottom><left>0</left><right>0</right></margins>\n"
                                  "  <desktops><number>1</number></desktops>\n"
                                  "</openbox_config>\n";
    wm_ = std::make_unique<gf::test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable", "--config-file", rc.string()}, env_);
    // Up once it publishes the work area without the margin.
    ASSERT_TRUE(AppRun::WaitUntil([] {
      const auto area = workArea();
      return area && area->y == kTopMargin;
    })) << "openbox gave no work area: " << wm_->err();
    area_ = *workArea();
  }
  void TearDown() override {
    app_.reset();
    if (wm_) {
      wm_->sendSignal(SIGTERM);
      wm_->waitFor(10s);
      wm_.reset();
    }
    AppRun::TearDown();
  }

  // Opens the Window menu and chooses the item, by mouse.
  static void Choose(const char* item) {
    clickOn(waitForNode("glintforge", "Glintforge - ", "menu", "Window", true, true));
    clickOn(waitForNode("glintforge", "Glintforge - ", "menu item", item, true, true));
  }
  // Waits for the window to stand in the frame; the last one seen.
  static Frame WaitForFrame(const std::string& window, const Frame& wanted) {
    std::optional<Frame> now;
    AppRun::WaitUntil([&] { return (now = geometry(window)) && *now == wanted; });
    return now.value_or(Frame{});
  }

  std::unique_ptr<gf::test::ChildProcess> wm_;
  Frame area_;
};

}  // namespace gf::test::wm
