/*
 * Runs the whole program as a child process and checks what it answers, leaves on disk and writes
 * to its journal and log. A test starts a DriverProcess on a HOME of its own, sends requests one
 * line at a time, and calls Finish before it reads the journal or the log. The recent-projects
 * test runs two processes in turn on the same HOME, so the second meets what the first stored.
 */
#include <fstream>
#include <sstream>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CoreRig.h"
#include "DriverHome.h"
#include "DriverProcess.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

std::string Reply(const std::string& answer) { return Parse(answer)["reply"].asString(); }

// Overlapping matches count too, because the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// gf-dispatch on an empty HOME of its own.
struct ProjectDriverTest : ::testing::Test, gf::test::DriverHome {
  const fs::path home{Root()};
  const std::string journal = JournalPath();
};

TEST_F(ProjectDriverTest, StartUpInstallsTheEditorAndOpensANewProject) {
  // Planted before the start, so its absence afterwards shows that the editor folder is replaced
  // and not just copied over.
  CoreRig::WriteFile(Working() + "/editor/stale.txt", "from an earlier run");
  DriverProcess driver({"--journal", journal}, Env());
  EXPECT_EQ(Reply(driver.Request(DriverLine(10000, 10100, ""))),
            "{\"html\":\"\",\"layout_name\":\"new_button\",\"slug_id\":\"\",\"user_email\":\"\","
            "\"wireframe\":\"wireframe1.vnw\"}\n");
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  EXPECT_FALSE(hasSanitizerReport(driver.Errors())) << driver.Errors();

  EXPECT_FALSE(CoreRig::Exists(Working() + "/editor/stale.txt"));
  EXPECT_EQ(CoreRig::ReadFile(Working() + "/editor/index.html"),
            CoreRig::ReadFile(std::string(GF_SHARE_DIR) + "/editor/index.html"));
  const auto titles = Journal("SetWindowTitle");
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back()["title"], "Glintforge - new_button.gf");
  const auto save = Journal("SetItemEnabled");
  ASSERT_FALSE(save.empty());
  EXPECT_EQ(save.back()["item"], "save");
  EXPECT_EQ(save.back()["enabled"], false);
}

TEST_F(ProjectDriverTest, ARecentProjectWhoseFileIsGoneLeavesTheMenu) {
  const std::string kept = home.string() + "/kept.gf";
  const std::string gone = home.string() + "/gone.gf";
  CoreRig::WriteFile(kept, "zip");
  CoreRig::WriteFile(gone, "zip");
  {
    // The first run only stores the two entries, while both files still exist; the second run is
    // the one that meets a missing file.
    DriverProcess driver({}, Env());
    driver.Request(DriverLine(20000, 20103, Compact(Parse("{\"filename\":\"gone.gf\",\"path\":\"" + gone + "\"}"))));
    driver.Request(DriverLine(20000, 20103, Compact(Parse("{\"filename\":\"kept.gf\",\"path\":\"" + kept + "\"}"))));
    ASSERT_EQ(driver.Finish(), 0);
  }
  fs::remove(gone);
  DriverProcess driver({"--journal", journal}, Env());
  const Json::Value stored =
      Parse(Reply(driver.Request(DriverLine(20000, 20104, ""))))["recent_projects"];
  EXPECT_EQ(driver.Finish(), 0);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["path"], kept);
  std::vector<Json::Value> menus;
  for (const auto& fill : Journal("SetMenuItems"))
    if (fill["menu"] == "recent") menus.push_back(fill);
  // With fewer than two fills the unsigned index below would wrap round; with exactly two it is 0.
  ASSERT_GE(menus.size(), 2u);
  // The last is the menu emptied at termination.
  const Json::Value shown = menus[menus.size() - 2];
  ASSERT_EQ(shown["items"].size(), 1u);
  EXPECT_EQ(shown["items"][0]["title"], "kept.gf");
  // The space after the number keeps a longer id that starts with the same digits from counting.
  EXPECT_EQ(Count(LogText(), "dispatching message eTypeMessage 20105 "), 1u);
}

TEST_F(ProjectDriverTest, APageThatAnswersANumberGivesTheFixedFailText) {
  DriverProcess driver({}, Env());
  // The script has to be in place before the calls: 14203 will return a bare number, 14204 a text.
  EXPECT_EQ(driver.Request(R"({"script":{"page":{"14203":{"returns":5},"14204":{"returns":"{\"response\":\"<a>\"}"}}}})"),
            "{\"ok\":true}");
  EXPECT_EQ(Reply(driver.Request(DriverLine(14000, 14100, R"({"method":14203})"))),
            "{\"response_fail\":true;\"}");
  EXPECT_EQ(Reply(driver.Request(DriverLine(14000, 14100, R"({"method":14204})"))),
            "{\"response\":\"<a>\"}");
  EXPECT_EQ(driver.Finish(), 0);
}

TEST_F(ProjectDriverTest, StartUpEndsWithTheTemplatesInstalledAndNothingPending) {
  DriverProcess driver({"--journal", journal}, Env());
  // The whole line is compared here, not the parsed reply, so the reply's own quotes and newline
  // appear escaped.
  EXPECT_EQ(driver.Request(DriverLine(11000, 11120, "")), "{\"reply\":\"{\\\"enum\\\":11200}\\n\"}");
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  const std::string templates = Working() + "/editor/users/templates";
  for (const char* entry : {"/horizontal/index.html", "/vertical/index.html", "/settings.json"})
    EXPECT_TRUE(CoreRig::Exists(templates + entry)) << entry;
  // The installed settings come from the javascript folder of the shipped editor, not from a
  // template.
  EXPECT_EQ(CoreRig::ReadFile(templates + "/settings.json"),
            CoreRig::ReadFile(std::string(GF_SHARE_DIR) + "/editor/javascript/settings.json"));
  const auto loads = Journal("LoadPage");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]["base_uri"], Working() + "/editor/index.html");
  EXPECT_EQ(LogText().find("code 11000 attached"), std::string::npos);
}

// Nothing to save: quitting goes through the pending action straight to
// the answer "terminate", and the driver ends after that line.
TEST_F(ProjectDriverTest, QuitWithNothingToSaveTerminates) {
  DriverProcess driver({"--journal", journal}, Env());
  EXPECT_EQ(driver.Request(DriverLine(11000, 11113, "")), "{\"reply\":\"\"}");
  // The test before gets {"enum":11200} for this same message; after 11113 it brings no answer
  // line, and Request returns an empty text.
  EXPECT_EQ(driver.Request(DriverLine(11000, 11120, ""), std::chrono::seconds(2)), "");
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  const auto answers = Journal("AnswerPendingQuit");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["terminate"], true);
}

}  // namespace
}  // namespace gf::test
