/*
 * Drives the toolkit's real GTK windows inside the test process and reads the result back from the
 * widgets themselves. The fixture owns one toolkit; listen() collects the select and action events
 * of a window, and toplevelNamed() with findWidget leads from a window's name to its widgets. Some
 * tests call the toolkit directly, others fill the choosers through their delegates. GTK does its
 * layout and event work in the main loop, so a test must pump it, or run it until a condition
 * holds, before it measures or counts. A display is needed, and for some tests also the import and
 * xdotool programs.
 */
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "GtkProbe.h"

#include "Delegates/LayoutChooserDelegate.h"
#include "Delegates/WireframeChooserDelegate.h"
#include "Platform/gtk/GtkToolkit.h"

namespace gf::test {
namespace {

using platform::WindowEvent;

// Finds a window by the "gf-window" tag attached to it, not by its title. Windows without a tag
// are passed over, and the result is null when none matches.
GtkWidget* toplevelNamed(const std::string& name) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(w->data), "gf-window"));
    if (tag != nullptr && name == tag) found = GTK_WIDGET(w->data);
  }
  // Frees only the list, which belongs to the caller; the windows in it are not touched.
  g_list_free(windows);
  return found;
}

// The whole screen, for a person to look at, with the other gui tests' screenshots.
void keepScreenshot(const std::string& name) {
  // The folder lies beside the one for the binaries. An error in creating it is ignored here
  // because the screenshot program then fails to write its file, and its exit code is checked.
  const boost::filesystem::path folder =
      boost::filesystem::path(GF_BIN_DIR).parent_path() / "Testing" / "screenshots";
  boost::system::error_code ignored;
  boost::filesystem::create_directories(folder, ignored);
  const auto shot = runProgram({"/usr/bin/import", "-window", "root", (folder / name).string()}, {},
                               std::chrono::seconds(30));
  EXPECT_EQ(shot.exitCode, 0) << shot.err;
}

// The toolkit's windows as the choosers and the settings window use them.
struct ChooserGtkTest : ::testing::Test {
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit = std::make_unique<platform::gtk::GtkToolkit>();
  std::vector<WindowEvent> events;

  // Focus comes and goes with the window manager: only the user's actions.
  void listen(const std::string& window) {
    // The handler keeps a pointer to the fixture and writes to events, so it must not run after
    // the fixture is gone.
    toolkit->SetWindowHandler(window, [this](const WindowEvent& event) {
      if (event.kind == "select" || event.kind == "action") events.push_back(event);
    });
  }
  ~ChooserGtkTest() override {
    // Releases the toolkit while events still exists: being declared later, events would otherwise
    // be destroyed first. Pumping afterwards lets GTK finish the work that closing the windows
    // left behind.
    toolkit.reset();
    pump();
  }
};

TEST_F(ChooserGtkTest, PictureListReportsOnlyTheUsersSelection) {
  toolkit->SetPictureListStyle("wireframe_chooser", frontend::WireframeChooserDelegate::Style());
  listen("wireframe_chooser");
  const std::string image = std::string(GF_SHARE_DIR) + "/about.png";
  for (const char* title : {"One", "Two", "Three"})
    toolkit->AddWindowItem("wireframe_chooser", {image, title, "about it", title, {}});
  // The picture file does not exist, but the item must still take its place in the list; index 3
  // below relies on it.
  toolkit->AddWindowItem("wireframe_chooser", {"/no/such/image.png", "Four", "", "Four", {}});
  toolkit->ShowWindow("wireframe_chooser");
  pump();
  EXPECT_TRUE(events.empty()) << "coming up selects nothing";
  EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), -1);

  // The order matters, as each step starts from the selection before it. There are four items, so
  // 3 is the last; 9 is out of range and must clear the selection, not keep 3; and 0 shows that
  // selecting works again afterwards.
  const struct {
    int select;
    int selected;
  } cases[] = {{2, 2}, {-1, -1}, {3, 3}, {9, -1}, {0, 0}};
  for (const auto& c : cases) {
    toolkit->SelectWindowItem("wireframe_chooser", c.select);
    EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), c.selected) << c.select;
  }
  EXPECT_TRUE(events.empty()) << "selecting by program reports nothing";

  GtkWidget* list = findWidget(toplevelNamed("wireframe_chooser"),
                               [](GtkWidget* w) { return GTK_IS_FLOW_BOX(w); });
  ASSERT_NE(list, nullptr);
  // Selecting through GTK itself stands for the user, since the toolkit has not been told. The
  // selection was on 0, so moving to 1 is a real change and has to be reported once.
  gtk_flow_box_select_child(GTK_FLOW_BOX(list), gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(list), 1));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "wireframe_chooser");
  EXPECT_EQ(events[0].kind, "select");
  EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), 1);
  EXPECT_EQ(toolkit->SelectedWindowItem("no_such_window"), -1);
}

TEST_F(ChooserGtkTest, LayoutChooserIsModalWithApplyAndCancel) {
  toolkit->SetPictureListStyle("layout_chooser", frontend::LayoutChooserDelegate::Style());
  listen("layout_chooser");
  toolkit->ShowWindow("layout_chooser");
  pump();
  GtkWidget* window = toplevelNamed("layout_chooser");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
  for (const char* label : {"Apply", "Cancel"}) {
    // A button without a label returns null here, and a std::string must not be built from that,
    // hence the test before the comparison.
    GtkWidget* button = findWidget(window, [label](GtkWidget* w) {
      return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
             std::string(gtk_button_get_label(GTK_BUTTON(w))) == label;
    });
    ASSERT_NE(button, nullptr) << label;
    // Emits the signal directly, so no pointer or focus is needed. The events then arrive in the
    // order of the labels, Apply before Cancel.
    gtk_button_clicked(GTK_BUTTON(button));
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].control, "apply");
  EXPECT_EQ(events[1].control, "cancel");
  toolkit->HideWindow("layout_chooser");
  // The pointer is used after the window was hidden, so this relies on hiding to keep the widget
  // alive.
  EXPECT_FALSE(gtk_widget_get_visible(window));
}

struct Placed {
  GtkWidget* widget;
  GdkRectangle box;  // in the window's coordinates
};

// Carries the widget's own corner (0, 0) over into the window's coordinates. The size is the
// allocated one, so the window has to be shown and laid out first.
Placed placed(GtkWidget* window, GtkWidget* widget) {
  Placed where{widget, {0, 0, 0, 0}};
  gtk_widget_translate_coordinates(widget, window, 0, 0, &where.box.x, &where.box.y);
  where.box.width = gtk_widget_get_allocated_width(widget);
  where.box.height = gtk_widget_get_allocated_height(widget);
  return where;
}

// The comparisons are strict, so boxes that merely touch do not overlap: with one at x 0 and width
// 10 and the next at x 10, 10 < 10 is false.
bool overlap(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

// Both choosers filled through their controllers, each shown three times
// with a selection: every expected widget shows, inside its window, apart
// from the others, and the window keeps its one size.
TEST_F(ChooserGtkTest, BothChoosersShowTheirWidgetsAtOneFixedSize) {
  frontend::LayoutChooserDelegate layouts(*toolkit, nullptr);
  frontend::WireframeChooserDelegate wireframes(*toolkit, nullptr);
  const std::string image = std::string(GF_SHARE_DIR) + "/about.png";
  for (const char* name : {"Business", "Portfolio", "Studio"}) {
    layouts.addLayout(image, name, std::string("The ") + name + " layout", name);
    wireframes.addWireframe(image, name, std::string("The ") + name + " wireframe", name);
  }
  // A fourth layout with neither a readable picture nor a description. Its cell is expected among
  // the widgets below all the same.
  layouts.addLayout("/no/such/thumbnail.png", "Blank", "", "Blank");
  const struct {
    const char* window;
    std::function<void()> show;
    int width, height;
  } choosers[] = {
      {"layout_chooser", [&] { layouts.showLayoutChooser(); },
       frontend::LayoutChooserDelegate::kDesignedWidth + 1,
       frontend::LayoutChooserDelegate::kDesignedHeight + 1},
      {"wireframe_chooser", [&] { wireframes.showWireframeChooser(); },
       frontend::WireframeChooserDelegate::kDesignedWidth + 1,
       frontend::WireframeChooserDelegate::kDesignedHeight + 1},
  };
  for (const auto& chooser : choosers) {
    // A size that crept up with each showing would be seen in the second or third. The last
    // showing is not hidden again, because the checks below need both windows open.
    for (int showing = 0; showing < 3; ++showing) {
      chooser.show();
      pump();
      GtkWidget* window = toplevelNamed(chooser.window);
      ASSERT_NE(window, nullptr);
      int width = 0;
      int height = 0;
      gtk_window_get_size(GTK_WINDOW(window), &width, &height);
      EXPECT_EQ(width, chooser.width) << chooser.window << " showing " << showing;
      EXPECT_EQ(height, chooser.height) << chooser.window << " showing " << showing;
      if (showing < 2) toolkit->HideWindow(chooser.window);
    }
  }
  // Selects by identity: "Portfolio" was added second, so index 1 is awaited below.
  wireframes.setSelectedWireframe("Portfolio");
  toolkit->SelectWindowItem("layout_chooser", 0);
  gtk_window_move(GTK_WINDOW(toplevelNamed("wireframe_chooser")), 540, 440);
  // The main loop runs until the selection is there, for at most ten seconds, so it need not be in
  // place when the call above returns.
  EXPECT_TRUE(runUntil([&] { return toolkit->SelectedWindowItem("wireframe_chooser") == 1; },
                       std::chrono::seconds(10)))
      << toolkit->SelectedWindowItem("wireframe_chooser");
  pump();

  // Role, name and whether it is a cell of the list.
  const struct {
    const char* window;
    // ATK_ROLE_INVALID marks a row whose widget is a cell of the list and is recognised by its
    // type. For the others the role is needed too: the slider and its label are both named "Zoom".
    AtkRole role;
    const char* name;
  } expected[] = {
      {"layout_chooser", ATK_ROLE_PUSH_BUTTON, "Apply"},
      {"layout_chooser", ATK_ROLE_PUSH_BUTTON, "Cancel"},
      {"layout_chooser", ATK_ROLE_INVALID, "Business"},
      {"layout_chooser", ATK_ROLE_INVALID, "Blank"},
      {"wireframe_chooser", ATK_ROLE_SLIDER, "Zoom"},
      {"wireframe_chooser", ATK_ROLE_LABEL, "Zoom"},
      {"wireframe_chooser", ATK_ROLE_PUSH_BUTTON, "Apply"},
      {"wireframe_chooser", ATK_ROLE_PUSH_BUTTON, "Cancel"},
      {"wireframe_chooser", ATK_ROLE_INVALID, "Portfolio"},
      {"wireframe_chooser", ATK_ROLE_INVALID, "Studio"},
  };
  // Kept by window, because the boxes are in each window's own coordinates and those of two
  // windows cannot be compared.
  std::map<std::string, std::vector<Placed>> seen;
  for (const auto& row : expected) {
    GtkWidget* window = toplevelNamed(row.window);
    GtkWidget* widget = findWidget(window, [&row](GtkWidget* w) {
      const char* name = atk_object_get_name(gtk_widget_get_accessible(w));
      return name != nullptr && std::string(name) == row.name && w != nullptr &&
             (row.role == ATK_ROLE_INVALID ? GTK_IS_FLOW_BOX_CHILD(w)
                                           : atk_object_get_role(gtk_widget_get_accessible(w)) ==
                                                 row.role);
    });
    ASSERT_NE(widget, nullptr) << row.window << " " << row.name;
    // Visible alone means that the widget and its parents are flagged to show; mapped means that
    // it really is on display.
    EXPECT_TRUE(gtk_widget_is_visible(widget) && gtk_widget_get_mapped(widget)) << row.name;
    const Placed where = placed(window, widget);
    EXPECT_GT(where.box.width, 0) << row.name;
    EXPECT_GT(where.box.height, 0) << row.name;
    EXPECT_GE(where.box.x, 0) << row.name;
    EXPECT_GE(where.box.y, 0) << row.name;
    EXPECT_LE(where.box.x + where.box.width, gtk_widget_get_allocated_width(window)) << row.name;
    // Cells are held to the window's width but not to its height, so a cell may reach below the
    // lower edge.
    if (!GTK_IS_FLOW_BOX_CHILD(widget)) {
      EXPECT_LE(where.box.y + where.box.height, gtk_widget_get_allocated_height(window))
          << row.name;
    }
    // The new box is added only after this loop, so it is not compared with itself and each pair
    // in a window is checked once.
    for (const Placed& other : seen[row.window])
      EXPECT_FALSE(overlap(where.box, other.box)) << row.name << " overlaps another widget";
    seen[row.window].push_back(where);
  }
  // The first picture keeps a margin from the window's edges.
  GtkWidget* first = findWidget(toplevelNamed("wireframe_chooser"),
                                [](GtkWidget* w) { return GTK_IS_FLOW_BOX_CHILD(w); });
  ASSERT_NE(first, nullptr);
  const Placed corner = placed(toplevelNamed("wireframe_chooser"), first);
  EXPECT_GE(corner.box.x, 12);
  EXPECT_GE(corner.box.y, 12);
  GtkWidget* cell = findWidget(toplevelNamed("wireframe_chooser"), [](GtkWidget* w) {
    return GTK_IS_FLOW_BOX_CHILD(w) && gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(w));
  });
  ASSERT_NE(cell, nullptr);
  // GTK returns a new string that the caller must free. The check after it does not stop the test,
  // so the free is always reached.
  gchar* tip = gtk_widget_get_tooltip_text(cell);
  EXPECT_STREQ(tip, "The Portfolio wireframe");
  g_free(tip);

  keepScreenshot("choosers.png");
}

// A click on a wireframe selects it, reports it, and the cell shows it:
// the selection colour appears around the picture and its name.
TEST_F(ChooserGtkTest, AClickSelectsAWireframeVisibly) {
  frontend::WireframeChooserDelegate wireframes(*toolkit, nullptr);
  const std::string image = std::string(GF_SHARE_DIR) + "/about.png";
  for (const char* name : {"One", "Two"}) wireframes.addWireframe(image, name, "", name);
  listen("wireframe_chooser");
  wireframes.showWireframeChooser();
  GtkWidget* window = toplevelNamed("wireframe_chooser");
  ASSERT_NE(window, nullptr);
  // Until the window is mapped it has no place on the screen that a real click could reach.
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window); }, std::chrono::seconds(10)));
  GtkWidget* second = nullptr;
  // Used as a walk and not as a search: the predicate always returns false, so it goes on through
  // the widgets, and the wanted cell is kept on the side.
  findWidget(window, [&](GtkWidget* w) {
    if (GTK_IS_FLOW_BOX_CHILD(w) && gtk_flow_box_child_get_index(GTK_FLOW_BOX_CHILD(w)) == 1) second = w;
    return false;
  });
  ASSERT_NE(second, nullptr);
  GtkWidget* area = gtk_bin_get_child(GTK_BIN(second));
  const controls::Colour selection = frontend::WireframeChooserDelegate::Style().look.selection;
  // Pixels of the selection colour in the cell as it draws itself.
  const auto marked = [&] {
    // The widget is drawn afresh into a picture in memory at each call, so the count shows its
    // present state and does not depend on windows lying over it.
    const int width = gtk_widget_get_allocated_width(area);
    const int height = gtk_widget_get_allocated_height(area);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(area, cr);
    cairo_destroy(cr);
    // Cairo may still hold back drawing; it has to be flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    int count = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
      // Rows are stride bytes apart, which may be more than four times the width. A pixel is one
      // 32-bit number with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
      for (int x = 0; x < width; ++x) {
        // Colours are given from 0 to 1 and pixels from 0 to 255. A difference of 2 is allowed for
        // rounding: 0.5 becomes 127, so channels from 125 to 129 match.
        const auto near = [](uint32_t channel, double want) { return std::abs(int(channel) - int(want * 255)) <= 2; };
        count += near(row[x] >> 16 & 255, selection.red) && near(row[x] >> 8 & 255, selection.green) &&
                 near(row[x] & 255, selection.blue);
      }
    }
    cairo_surface_destroy(surface);
    return count;
  };
  // The colour must not occur in an unselected cell, or the count after the click would prove
  // nothing.
  EXPECT_EQ(marked(), 0) << "nothing selected yet";

  int x = 0;
  int y = 0;
  // Aims at the middle of the cell's width and a third of the way down, given in the window's
  // coordinates.
  ASSERT_TRUE(gtk_widget_translate_coordinates(area, window, gtk_widget_get_allocated_width(area) / 2,
                                               gtk_widget_get_allocated_height(area) / 3, &x, &y));
  int originX = 0;
  int originY = 0;
  // The pointer is moved in screen coordinates, so the window's own position on the screen is
  // added to the point within it.
  gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
  // A separate program makes the click, so it comes in through the display like a user's and not
  // through a GTK call.
  const auto click = runProgram({"/usr/bin/xdotool", "mousemove", std::to_string(originX + x),
                                 std::to_string(originY + y), "click", "1"},
                                {}, std::chrono::seconds(20));
  ASSERT_EQ(click.exitCode, 0) << click.err;
  // The program may end before GTK has seen the click, so the loop runs until an event arrives.
  // The pump after it gives a second, unwanted event time to show up before the count.
  ASSERT_TRUE(runUntil([&] { return !events.empty(); }, std::chrono::seconds(10))) << "the click is reported";
  pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "select");
  EXPECT_EQ(toolkit->SelectedWindowItem("wireframe_chooser"), 1);
  // Asks for an area of the colour, as a handful of matching pixels would not be a visible mark.
  EXPECT_GT(marked(), 100) << "the selection shows";

  keepScreenshot("wireframe-chooser-selected.png");
}

// The wireframe chooser's slider starts at its zoom, keeps to its range and
// scales every cell with it.
TEST_F(ChooserGtkTest, ZoomSliderScalesTheWireframeCells) {
  frontend::WireframeChooserDelegate wireframes(*toolkit, nullptr);
  const std::string image = std::string(GF_SHARE_DIR) + "/about.png";
  for (const char* name : {"One", "Two"}) wireframes.addWireframe(image, name, "", name);
  wireframes.showWireframeChooser();
  pump();
  GtkWidget* window = toplevelNamed("wireframe_chooser");
  GtkWidget* slider = findWidget(window, [](GtkWidget* w) { return GTK_IS_SCALE(w); });
  ASSERT_NE(slider, nullptr);
  const auto style = frontend::WireframeChooserDelegate::Style();
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(slider)), style.zoom);
  // 0.1 and 3.0 lie outside the slider's range, and GTK moves them to the nearest end. The step to
  // 0.75 afterwards shows that the cells leave the end of the range again.
  const struct {
    double set, zoom;
  } cases[] = {{0.5, 0.5}, {1.0, 1.0}, {0.1, style.zoomMin}, {3.0, style.zoomMax}, {0.75, 0.75}};
  for (const auto& c : cases) {
    gtk_range_set_value(GTK_RANGE(slider), c.set);
    pump();
    int cells = 0;
    // Another walk that never stops early. It reads the size a cell asks for, not the one
    // allotted, so spare room in the list does not affect the result.
    findWidget(window, [&](GtkWidget* w) {
      if (!GTK_IS_DRAWING_AREA(w)) return false;
      int width = 0;
      int height = 0;
      gtk_widget_get_size_request(w, &width, &height);
      // Halves are rounded away from zero: a side of 101 at zoom 0.5 is 50.5 and becomes 51.
      EXPECT_EQ(width, static_cast<int>(std::lround(style.cellWidth * c.zoom))) << c.set;
      EXPECT_EQ(height, static_cast<int>(std::lround(style.cellHeight * c.zoom))) << c.set;
      ++cells;
      return false;
    });
    // Without this count the test would pass if the walk met no drawing area, since the
    // comparisons sit inside it.
    EXPECT_EQ(cells, 2);
  }
}

TEST_F(ChooserGtkTest, SettingsWindowKeepsItsFieldsAndHidesThePassword) {
  const struct {
    const char* control;
    const char* value;
  } fields[] = {{"layout_name", "My menu"}, {"user_email", "ann@example.com"},
                {"user_pass", "pw-ann"},     {"remember_korvo", "1"},
                {"toolbar", "publish"},      {"view", "login"}};
  // All fields are set before the first is read back, so a value that disturbed another field
  // would be noticed. The window is never shown here; setting its values has to be enough for it
  // to exist.
  for (const auto& field : fields) toolkit->SetControlValue("settings", field.control, field.value);
  for (const auto& field : fields)
    EXPECT_EQ(toolkit->ControlValue("settings", field.control), field.value) << field.control;

  // The entry is found by its content, so the password must differ from the other values. GTK
  // returns the real text even when the entry does not display it.
  GtkWidget* password = findWidget(toplevelNamed("settings"), [](GtkWidget* w) {
    return GTK_IS_ENTRY(w) && std::string(gtk_entry_get_text(GTK_ENTRY(w))) == "pw-ann";
  });
  ASSERT_NE(password, nullptr);
  // With visibility off the entry draws a placeholder for each character in place of the text.
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
}

}  // namespace
}  // namespace gf::test
