// The two choosers as a screen reader finds them, under a window manager:
// shown by the core's own messages (route_window) with the shipped
// packages, their widgets read through AT-SPI and compared with a table,
// their size checked after repeated showings, a selection made by mouse
// and a screenshot kept.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "WindowManagerRun.h"
#include "Delegates/LayoutChooserDelegate.h"
#include "Delegates/WireframeChooserDelegate.h"

namespace {

using namespace gf::test::app;
using namespace gf::test::atspi;
using namespace std::chrono_literals;

constexpr const char* kProgram = "gf-route-window";

// The size X gives the window of that exact name, once it is shown.
std::optional<std::pair<int, int>> windowSize(const std::string& name) {
  const auto found = gf::test::runProgram(
      {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, {}, 10s);
  const std::string id = found.out.substr(0, found.out.find('\n'));
  if (id.empty()) return std::nullopt;
  const std::string text =
      gf::test::runProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}, {}, 10s).out;
  int width = -1;
  int height = -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
  }
  if (width < 0 || height < 0) return std::nullopt;
  return std::make_pair(width, height);
}

// Under openbox, as the other whole-application window tests run.
class ChooserWindowsA11y : public gf::test::wm::WindowManagerRun {};

TEST_F(ChooserWindowsA11y, BothChoosersHoldTheirWidgetsAtOneSizeAndTakeAClick) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  // Each chooser shown three times over.
  std::vector<std::string> messages;
  for (int showing = 0; showing < 3; ++showing)
    for (const char* show : {"29000 29101", "25000 25101"}) {
      std::istringstream words(show);
      std::string receiver;
      std::string message;
      words >> receiver >> message;
      messages.insert(messages.end(), {receiver, message, "{}"});
    }
  ASSERT_TRUE(RouteWindow(messages)) << app_->err();

  const std::string cell = "list item";
  const std::vector<Expected> layouts = {{cell, "Business"},
                                         {cell, "Portfolio"},
                                         {"push button", "Cancel"},
                                         {"push button", "Apply"}};
  const std::vector<Expected> wireframes = {{cell, "Classic"}, {cell, "Sidebar"}, {"slider", "Zoom"}};
  const std::vector<Node> layoutTree = waitForWindow(kProgram, "New from Layout", layouts);
  expectWindow(layoutTree, layouts);
  const std::vector<Node> wireframeTree = waitForWindow(kProgram, "Wireframes", wireframes);
  expectWindow(wireframeTree, wireframes);

  // The designed size plus one pixel each way, however often shown.
  const struct {
    const char* title;
    int width, height;
  } sizes[] = {{"New from Layout", gf::frontend::LayoutChooserDelegate::kDesignedWidth + 1,
                gf::frontend::LayoutChooserDelegate::kDesignedHeight + 1},
               {"Wireframes", gf::frontend::WireframeChooserDelegate::kDesignedWidth + 1,
                gf::frontend::WireframeChooserDelegate::kDesignedHeight + 1}};
  for (const auto& size : sizes) {
    const auto shown = windowSize(size.title);
    ASSERT_TRUE(shown.has_value()) << size.title;
    EXPECT_EQ(shown->first, size.width) << size.title;
    EXPECT_EQ(shown->second, size.height) << size.title;
  }

  // A click selects, as a person would choose (the sheet is modal: the
  // layout chooser takes it), and Apply then closes the sheet.
  clickOn(waitForNode(kProgram, "New from Layout", cell, "Portfolio"));
  const auto selected = [&] {
    Held portfolio = findInWindows(kProgram, "New from Layout", false, cell, "Portfolio");
    if (!portfolio) return false;
    // The list answers which of its cells is selected.
    Held list(atspi_accessible_get_parent(portfolio.get(), nullptr));
    AtspiSelection* selection = list ? atspi_accessible_get_selection_iface(list.get()) : nullptr;
    if (selection == nullptr) return false;
    Held chosen(atspi_selection_get_selected_child(selection, 0, nullptr));
    g_object_unref(selection);
    return chosen && text(atspi_accessible_get_name(chosen.get(), nullptr)) == "Portfolio";
  };
  EXPECT_TRUE(WaitUntil(selected, 10s));
  // Each cell tells a screen reader its own state too: the chosen one is
  // selected, the others not; the wireframe the program chose as well.
  const auto selectedState = [&](const char* window, const char* name) {
    Held item = findInWindows(kProgram, window, false, cell, name);
    AtspiStateSet* states = item ? atspi_accessible_get_state_set(item.get()) : nullptr;
    const bool on = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
    if (states != nullptr) g_object_unref(states);
    return on;
  };
  EXPECT_TRUE(WaitUntil([&] {
    return selectedState("New from Layout", "Portfolio") && !selectedState("New from Layout", "Business");
  }, 10s));
  EXPECT_TRUE(selectedState("Wireframes", "Classic"));
  EXPECT_FALSE(selectedState("Wireframes", "Sidebar"));
  // Only for the picture: the selection's redraw reaches the screen.
  std::this_thread::sleep_for(300ms);
  Screenshot("choosers-with-selection");
  clickOn(waitForNode(kProgram, "New from Layout", "push button", "Apply"));
  EXPECT_TRUE(WaitUntil([] { return !windowSize("New from Layout").has_value(); }));
  EXPECT_TRUE(windowSize("Wireframes").has_value()) << "the wireframe chooser stays";

  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
