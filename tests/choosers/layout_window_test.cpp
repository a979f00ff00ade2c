/*
 * Drives the layout chooser both by scripted window events and by routed messages, then checks the
 * window calls, the lines in sent and the logged errors. The fixture adds two layouts and one
 * wireframe through the choosers' own add messages and then empties sent, so a test sees just the
 * traffic it causes. A line in sent is a message number, a space and the message text, and the
 * tests compare these lines exactly, in order.
 */
#include <string>
#include <vector>

#include "ChooserFixture.h"

namespace gf::test {
namespace {

struct LayoutWindowTest : ChooserFixture {
  LayoutWindowTest() {
    for (const char* name : {"Business", "Portfolio"}) {
      const std::string descriptor = std::string("{\"layout_name\":\"") + name +
                                     "\",\"project\":\"" + name + ".gf\"}";
      route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd,
            addRequest(package(staging, std::string(name) + ".vnt",
                               {{"descriptor.json", descriptor}, {std::string(name) + ".gf", "gf"}})));
    }
    route(eInterfaceWireframeChooser, eMsgWireframeChooserAdd,
          addRequest(package(staging, "wireframe1.vnw", {{"descriptor.json", "{}"}})));
    app.replies[eMsgAppApplyProject] = "{}";
    sent.clear();
  }
  // The project file of the unpacked Portfolio.vnt, whose folder is named after the package
  // without its extension. The same path is the item's identity in the window.
  std::string portfolio() const { return work + "/layouts/Portfolio/Portfolio.gf"; }
  size_t hidden() const { return journal("HideWindow").size(); }
};

TEST_F(LayoutWindowTest, OpeningClearsTheSelectionAndShowsTheSheet) {
  // Selects an item first, so that the -1 below shows that opening cleared it and not that nothing
  // had ever been chosen.
  user(R"([{"window":"layout_chooser","event":"select","item":1}])");
  EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserOpen), "");
  EXPECT_EQ(toolkit.SelectedWindowItem(LayoutChooser::kWindow), -1);
  const auto shown = journal("ShowWindow");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["window"], "layout_chooser");
  EXPECT_TRUE(sent.empty());
}

TEST_F(LayoutWindowTest, ApplyWithoutASelectionAsksForOneAndKeepsTheSheet) {
  route(eInterfaceLayoutChooser, eMsgLayoutChooserOpen);
  user(R"([{"window":"layout_chooser","event":"action","control":"apply"}])");
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "17100 {\"message\":\"Please select a layout to apply...\",\"okButton\":\"OK\"}\n"}));
  EXPECT_EQ(hidden(), 0u);
}

TEST_F(LayoutWindowTest, ApplyStartsANewProjectFromTheLayoutAndSelectsItsWireframe) {
  route(eInterfaceLayoutChooser, eMsgLayoutChooserOpen);
  user(R"([{"window":"layout_chooser","event":"select","identity":")" + portfolio() +
       R"("},{"window":"layout_chooser","event":"action","control":"apply"}])");
  EXPECT_EQ(hidden(), 1u);
  const std::string path = "{\"path\":\"" + portfolio() + "\"}\n";
  // The project data, and the layout's project file to take the design from.
  const std::string data =
      "{\"html\":\"\",\"layout_name\":\"Portfolio\",\"project_file\":\"" + portfolio() +
      "\",\"slug_id\":\"\",\"user_email\":\"\",\"wireframe\":\"wireframe1.vnw\"}\n";
  EXPECT_EQ(sent, (std::vector<std::string>{"10107 " + path, "11111 " + data,
                                            "22101 {\"title\":\"new_button\"}\n", "10100 "}));
  // Item 0 is the one wireframe the fixture added. It is selected without being applied, as sent
  // holds no 14100 line.
  EXPECT_EQ(toolkit.SelectedWindowItem(WireframeChooser::kWindow), 0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(LayoutWindowTest, CancelClosesTheSheetAndSendsNothing) {
  route(eInterfaceLayoutChooser, eMsgLayoutChooserOpen);
  user(R"([{"window":"layout_chooser","event":"select","item":0},
           {"window":"layout_chooser","event":"action","control":"cancel"}])");
  EXPECT_EQ(hidden(), 1u);
  EXPECT_TRUE(sent.empty());
}

TEST_F(LayoutWindowTest, ApplyingByMessageNeedsAPath) {
  // No member, no text, a number for the path, and an array: each counts as a missing path and
  // gives an empty reply.
  for (const char* request : {"{}", "", R"({"path":7})", "[\"path\"]"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserDoOpen, request), "");
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "Missing \"path\" param on DoOpenLayoutChooser");
  }
  EXPECT_TRUE(sent.empty());

  // The request goes to the project controller as it came.
  const std::string request = "{\"path\" : \"/x/Shop.gf\", \"extra\": 1}";
  route(eInterfaceLayoutChooser, eMsgLayoutChooserDoOpen, request);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "10107 " + request);
  EXPECT_EQ(sent[2], "22101 {\"title\":\"new_button\"}\n");
  // The layout name is the file name without folder and extension: "/x/Shop.gf" gives "Shop".
  EXPECT_EQ(project.data["layout_name"], "Shop");
}

}  // namespace
}  // namespace gf::test
