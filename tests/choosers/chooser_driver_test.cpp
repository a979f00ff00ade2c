/*
 * Runs the driver as a child process, sends numbered messages to its receivers and checks the
 * replies together with the files, journal and log it leaves. The fixture starts a driver whose
 * home, cache and data lie in one temporary folder; send() passes a message and parses the reply,
 * while script() hands over window events standing for a user. After scripting events the tests
 * send 10100 to 10000 and read the project those events produced. finish() ends the driver and
 * checks its exit, and most tests read the journal and the log after it. Both are plain files that
 * are read afresh on demand, so some checks also look at them while the driver runs.
 */
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ChooserRig.h"
#include "DriverHome.h"
#include "DriverProcess.h"
#include "JsonHelper.h"
#include "TempFolder.h"

namespace gf::test {
namespace {

using JsonHelper::ReadStringToJson;

// One entry of an archive, as Info-ZIP reads it.
std::string entryOf(const std::string& archive, const std::string& name) {
  // With -p unzip writes the bare bytes of the entry to standard output, with no headings, so the
  // result can be compared directly with a file on disk. A failed run fails the test but still
  // returns whatever was printed.
  const RunResult run = runProgram({"/usr/bin/unzip", "-p", archive, name});
  EXPECT_EQ(run.exitCode, 0) << archive << " " << name << ": " << run.err;
  return run.out;
}

// The text sent with message 25102, which chooses a layout by the path of its project file.
std::string pathRequest(const std::string& path) {
  return JsonHelper::WriteMember("path", path);
}

// The error lines of a log text, less those of receivers this build does
// not attach.
std::vector<std::string> errorLines(const std::string& text) {
  // rfind with position 0 matches only at the start of a line, so the prefix quoted in the middle
  // of another message does not count. The RefreshKorvoAccount line is compared whole: a longer
  // message with the same beginning would still be reported.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    // The settings' refill tells the login panel of no account, which it
    // logs as an incomplete reply: not the error under test.
    if (line.rfind("GF Log Error: ", 0) == 0 &&
        line.find("has not the controller/interface with code") == std::string::npos &&
        line != "GF Log Error: Missing param on RefreshKorvoAccount")
      lines.push_back(line);
  return lines;
}

// gf-dispatch in a fresh home with its own cache and data folders, the
// build tree's resources and their shipped packages, and a journal.
struct ChooserDriverTest : ::testing::Test {
  // Must stay the first member: the paths below are initialised from it in order of declaration.
  // Members are destroyed in reverse order, so the driver object goes before the folder it works
  // in.
  const TempFolder folder{"gf-choosers"};
  const std::string home = folder.path();
  // The cache side, holding unpacked packages and the edited project. It and the data folder below
  // follow from the two XDG variables set in start(), so they must be changed together.
  const std::string work = home + "/cache/Quillfern Software/Glintforge";
  const std::string data = home + "/data/Quillfern Software/Glintforge";
  const std::string journalFile = home + "/journal.txt";
  // Held by pointer so that start() can replace it. The new process is created before the old
  // object is released, so a test that starts again calls finish() first.
  std::unique_ptr<DriverProcess> driver;

  ChooserDriverTest() { start(); }
  // Another start in the same home; the journal goes on.
  void start() {
    // The three folder variables all point below the temporary folder, which gives each test a
    // first start with nothing installed yet.
    driver = std::make_unique<DriverProcess>(
        std::vector<std::string>{"--journal", journalFile},
        std::vector<std::string>{"HOME=" + home, "XDG_CACHE_HOME=" + home + "/cache",
                                 "XDG_DATA_HOME=" + home + "/data", "TZ=UTC"});
  }
  // The answer is a JSON object whose "reply" member is itself JSON written as a string, so it is
  // parsed twice. An answer without that member fails the test, with the raw line shown, but does
  // not stop it.
  Json::Value send(int receiver, int message, const std::string& text = "") {
    const std::string line = driver->Request(DriverLine(receiver, message, text));
    const Json::Value answer = ReadStringToJson(line);
    EXPECT_TRUE(answer.isMember("reply")) << line;
    return ReadStringToJson(answer["reply"].asString());
  }
  // Takes a bare member such as "events":[...] without the outer braces, which are added here. The
  // text must hold no line break, because a request is one line.
  void script(const std::string& member) {
    EXPECT_EQ(driver->Request("{\"script\":{" + member + "}}"), "{\"ok\":true}");
  }
  // Standard error is searched as well as the exit code being checked, so a sanitizer's report
  // fails the test even when the driver ends with 0.
  void finish() {
    EXPECT_EQ(driver->Finish(), 0) << driver->Errors();
    EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();
  }
  // Reads the file anew at each call, so it can be used in the middle of a test. The lines keep
  // their order, and after a second start() they include those of the first.
  std::vector<Json::Value> journal(const std::string& call) const {
    std::vector<Json::Value> lines;
    std::istringstream in(readFile(journalFile));
    for (std::string line; std::getline(in, line);) {
      const Json::Value entry = ReadStringToJson(line);
      if (entry["call"].asString() == call) lines.push_back(entry);
    }
    return lines;
  }
  // An entry with no "window" member compares as an empty string and so never matches a named
  // window.
  std::vector<Json::Value> journalOf(const std::string& call, const std::string& window) const {
    std::vector<Json::Value> lines;
    for (const auto& entry : journal(call))
      if (entry["window"].asString() == window) lines.push_back(entry);
    return lines;
  }
  // The whole log up to now. To look at one step alone, take its size before the step and read
  // from there.
  std::string log() const { return readFile(data + "/gflog.txt"); }
};

// Layout names are compared as a set, so their order is free, while the wireframes are compared by
// index, so theirs is fixed.
TEST_F(ChooserDriverTest, StartUpInstallsAndListsTheShippedPackages) {
  const Json::Value layouts = send(25000, 25103)["layouts"];
  std::set<std::string> names;
  for (const auto& layout : layouts) names.insert(layout["layout_name"].asString());
  EXPECT_EQ(names, (std::set<std::string>{"Business", "Portfolio"}));
  for (const auto& layout : layouts)
    EXPECT_TRUE(exists(layout["project"].asString())) << layout["project"].asString();

  const Json::Value wireframes = send(29000, 29103)["wireframes"];
  ASSERT_EQ(wireframes.size(), 2u);
  EXPECT_EQ(wireframes[0]["wireframe_file"], "wireframe1.vnw");
  EXPECT_EQ(wireframes[1]["wireframe_file"], "wireframe2.vnw");
  EXPECT_TRUE(exists(data + "/layouts/business.vnt"));
  EXPECT_TRUE(exists(data + "/wireframes/wireframe2.vnw"));
  finish();

  // Exactly two items for each window also shows that start-up does not list a package twice.
  EXPECT_EQ(journalOf("AddWindowItem", "layout_chooser").size(), 2u);
  EXPECT_EQ(journalOf("AddWindowItem", "wireframe_chooser").size(), 2u);
  // Installed after the browsers are collected and before the recent menu.
  const std::string text = log();
  // Gives the place of the first log line for a message. The log grows downwards, so a smaller
  // position means an earlier dispatch.
  const auto at = [&](const char* message) {
    return text.find(std::string("dispatching message eTypeMessage ") + message);
  };
  ASSERT_NE(at("25100"), std::string::npos) << text;
  EXPECT_LT(at("25100"), at("29100"));
  EXPECT_LT(at("29100"), at("22100"));
  // 15100 need not be in the log. Without this condition its npos, the largest size_t, would fail
  // the comparison.
  if (at("15100") != std::string::npos) {
    EXPECT_LT(at("15100"), at("25100"));
  }
}

TEST_F(ChooserDriverTest, SelectingAWireframeAppliesItToTheEditor) {
  send(29000, 29101);
  script(R"("events":[{"window":"wireframe_chooser","event":"select","identity":"wireframe2.vnw"}])");
  EXPECT_EQ(send(10000, 10100)["wireframe"], "wireframe2.vnw");
  finish();

  // The whole tree is compared, not just the new files, so anything left over from the wireframe
  // applied before would fail the test.
  const std::string applied = work + "/editor/layout/wireframe";
  std::set<std::string> expected{"wireframe2.css"};
  for (const auto& path : treeOf(work + "/wireframes/wireframe2/wireframe2_files"))
    expected.insert("wireframe2_files/" + path);
  // treeOf lists folders too, so the folder itself is expected beside its contents.
  expected.insert("wireframe2_files");
  EXPECT_EQ(treeOf(applied), expected);

  // Each 14209 call overwrites the result, so the last style sheet sent to the page decides.
  bool told = false;
  for (const auto& call : journal("CallPage")) {
    const Json::Value sent = ReadStringToJson(call["request"].asString());
    if (sent["method"] == 14209) told = sent["params"] == "wireframe/wireframe2.css";
  }
  EXPECT_TRUE(told);
}

// A click applies at once, so the page shows the wireframe; Apply keeps it
// and closes the window, Cancel puts back the one the window opened with.
TEST_F(ChooserDriverTest, WireframeApplyKeepsTheChoiceAndCancelTakesItBack) {
  send(29000, 29101);
  script(R"("events":[{"window":"wireframe_chooser","event":"select","identity":"wireframe1.vnw"},)"
         R"({"window":"wireframe_chooser","event":"action","control":"apply"}])");
  EXPECT_EQ(send(10000, 10100)["wireframe"], "wireframe1.vnw");
  // This second showing opens with wireframe1.vnw applied, and that is what Cancel has to restore
  // after the click on wireframe2.vnw.
  send(29000, 29101);
  script(R"("events":[{"window":"wireframe_chooser","event":"select","identity":"wireframe2.vnw"}])");
  EXPECT_EQ(send(10000, 10100)["wireframe"], "wireframe2.vnw") << "applied at the click";
  script(R"("events":[{"window":"wireframe_chooser","event":"action","control":"cancel"}])");
  EXPECT_EQ(send(10000, 10100)["wireframe"], "wireframe1.vnw") << "Cancel takes it back";
  finish();
  // Two showings and two hidings: Apply closed the first window and Cancel the second.
  EXPECT_EQ(journalOf("ShowWindow", "wireframe_chooser").size(), 2u);
  EXPECT_EQ(journalOf("HideWindow", "wireframe_chooser").size(), 2u);
}

// The first showing in a fresh program too: the window is shown before it
// is told the project's wireframe, and Cancel puts back that one.
TEST_F(ChooserDriverTest, CancelOnTheFirstShowingPutsBackTheProjectsWireframe) {
  // Fixes the starting point. The final check means something only if the project did not already
  // have the wireframe that is selected below.
  ASSERT_EQ(send(10000, 10100)["wireframe"], "wireframe1.vnw");
  send(29000, 29101);
  script(R"("events":[{"window":"wireframe_chooser","event":"select","identity":"wireframe2.vnw"},)"
         R"({"window":"wireframe_chooser","event":"action","control":"cancel"}])");
  EXPECT_EQ(send(10000, 10100)["wireframe"], "wireframe1.vnw");
  finish();
  // Cancel must restore the files as well as the name in the project, so the second wireframe's
  // style sheet has to be gone again.
  EXPECT_TRUE(exists(work + "/editor/layout/wireframe/wireframe1.css"));
  EXPECT_FALSE(exists(work + "/editor/layout/wireframe/wireframe2.css"));
  std::string told;
  for (const auto& call : journal("CallPage")) {
    const Json::Value sent = ReadStringToJson(call["request"].asString());
    // Keeps the last one sent: the select and the cancel may both tell the page, and what it shows
    // in the end is what counts.
    if (sent["method"] == 14209) told = sent["params"].asString();
  }
  EXPECT_EQ(told, "wireframe/wireframe1.css") << "the page shows it again";
}

TEST_F(ChooserDriverTest, NewFromLayoutStartsAnUnsavedProjectNamedAfterIt) {
  // A null reply is taken to mean that no controller answers at 11000, and the rest of the test
  // depends on one.
  if (send(11000, 11120).isNull()) GTEST_SKIP() << "the pending-action controller is not attached";
  send(11000, 11112);
  // The window may already have come up through 11112. Sending 11109 only when it has not keeps
  // the count at the one showing asserted next.
  if (journalOf("ShowWindow", "layout_chooser").empty()) send(11000, 11109);
  ASSERT_EQ(journalOf("ShowWindow", "layout_chooser").size(), 1u);

  std::string business;
  const Json::Value models = send(25000, 25103);
  for (const auto& layout : models["layouts"])
    if (layout["layout_name"] == "Business") business = layout["project"].asString();
  // Writing the path as JSON adds the quotes and any escapes it needs, so it can be pasted into
  // the event below. The writer ends its text with a line break, which is then taken off.
  std::string identity = JsonHelper::WriteJsonToString(business);
  identity.pop_back();  // one request per line
  script(R"("events":[{"window":"layout_chooser","event":"select","identity":)" + identity +
         R"(},{"window":"layout_chooser","event":"action","control":"apply"}])");

  const Json::Value project = send(10000, 10100);
  EXPECT_EQ(project["layout_name"], "Business");
  EXPECT_EQ(project["wireframe"], "wireframe1.vnw");
  EXPECT_EQ(send(10000, 10104)["saved"], false);
  finish();

  const auto titles = journal("SetWindowTitle");
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back()["title"], "Glintforge - new_button");
  // The journal gives the selection as an index. It is turned back into an identity through the
  // order in which items were added, so the test does not depend on where wireframe1.vnw stands in
  // the list.
  const auto selections = journalOf("SelectWindowItem", "wireframe_chooser");
  ASSERT_FALSE(selections.empty());
  const auto items = journalOf("AddWindowItem", "wireframe_chooser");
  const int selected = selections.back()["item"].asInt();
  // -1 stands for no selection and would become a huge index in the cast below, so the range is
  // asserted before the lookup.
  ASSERT_GE(selected, 0);
  ASSERT_LT(selected, static_cast<int>(items.size()));
  EXPECT_EQ(items[static_cast<size_t>(selected)]["identity"], "wireframe1.vnw");
  EXPECT_EQ(journalOf("HideWindow", "layout_chooser").size(), 1u);
}

// A layout is a ready-made project: choosing one installs the design of its
// own project file as the edited template, as opening that file would.
TEST_F(ChooserDriverTest, ChoosingALayoutInstallsItsOwnDesign) {
  std::map<std::string, std::string> projects;
  const Json::Value layouts = send(25000, 25103)["layouts"];
  for (const auto& layout : layouts)
    projects[layout["layout_name"].asString()] = layout["project"].asString();
  ASSERT_EQ(projects.size(), 2u);
  const std::string css = "stylesheets/saved_style.css";
  ASSERT_FALSE(entryOf(projects["Business"], css).empty());
  // Were the two designs equal, the comparison after the second choice would pass even if the
  // first layout's style sheet had simply stayed in place.
  ASSERT_NE(entryOf(projects["Business"], css), entryOf(projects["Portfolio"], css))
      << "the shipped layouts must differ in design";

  const std::string edited = work + "/editor/users/templates";
  // A map runs in order of its keys, so Business is chosen first and Portfolio then has to replace
  // it.
  for (const auto& [name, project] : projects) {
    send(25000, 25102, pathRequest(project));
    for (const std::string& entry :
         {css, std::string("index.html"), std::string("indexbackup.html"),
          std::string("settings.json"), std::string("stylesheets/template.css")})
      EXPECT_EQ(readFile(edited + "/" + entry), entryOf(project, entry)) << name << " " << entry;
    // The text of template.css is used as a folder name: it says which folder below editor/themes
    // the edited themes must equal. It is joined to the path as it stands, so a trailing line
    // break in it would name another folder.
    const std::string orientation = readFile(edited + "/stylesheets/template.css");
    EXPECT_EQ(treeOf(edited + "/themes"), treeOf(work + "/editor/themes/" + orientation)) << name;
    EXPECT_FALSE(exists(edited + "/horizontal")) << name << ": no pristine template mixed in";
    EXPECT_EQ(send(10000, 10100)["layout_name"], name);
    EXPECT_EQ(send(10000, 10104)["saved"], false) << name;
  }
  finish();

  const std::string text = log();
  EXPECT_EQ(text.find("could not be used"), std::string::npos) << text;
  // Each choice: the new project, its template, then the title.
  const auto after = [&](size_t from, const char* message) {
    return text.find(std::string("dispatching message eTypeMessage ") + message, from);
  };
  // Positions in the log stand for time here. The search for the second choice goes on from the
  // title of the first, otherwise it would find the first 25102 again.
  size_t at = 0;
  for (int choice = 0; choice < 2; ++choice) {
    at = after(at, "25102");
    ASSERT_NE(at, std::string::npos);
    // The three messages are each searched from the choice and not from one another, so one that
    // came too early is seen as out of order.
    const size_t created = after(at, "10107");
    const size_t applied = after(at, "11111");
    const size_t titled = after(at, "22101");
    EXPECT_LT(created, applied);
    EXPECT_LT(applied, titled);
    // A missing title gives npos, which is greater than any position and would pass the comparison
    // above, hence a check of its own.
    EXPECT_NE(titled, std::string::npos);
    at = titled;
  }
}

// A layout whose project file cannot be used starts from the pristine
// templates, with one error line, and nothing of the earlier design or of
// the package lands anywhere.
TEST_F(ChooserDriverTest, ALayoutWithoutAUsableProjectFileGetsThePristineTemplates) {
  std::string business;
  const Json::Value layouts = send(25000, 25103)["layouts"];
  for (const auto& layout : layouts)
    if (layout["layout_name"] == "Business") business = layout["project"].asString();
  const std::string staging = home + "/staging";
  struct Case {
    // One key names the folder, the package, the layout and the project file: "nopage" gives
    // nopage.vnt, holding nopage.gf and a descriptor that names both the layout and that file.
    std::string key;
    std::vector<std::pair<std::string, std::string>> project;  // empty: no project file
    // Whether the project file is written as a zip archive. If not, the text of the first entry
    // becomes the file, so such a case needs at least one entry.
    bool zip;
  };
  // Two archives with a good page beside an entry that leads outside the target folder, a
  // descriptor whose project file does not exist, a file that is no archive, and an archive
  // without index.html. All of them must end in the same state.
  const std::vector<Case> cases = {
      {"climbing", {{"index.html", "<html></html>"}, {"../x", "outside"}}, true},
      // Inside this test's own folder, should it ever be written.
      {"absolute", {{"index.html", "<html></html>"}, {home + "/abs/x", "outside"}}, true},
      {"missing", {}, true},
      {"notazip", {{"index.html", "plain text"}}, false},
      {"nopage", {{"stylesheets/saved_style.css", "a{}"}}, true},
  };
  const std::string edited = work + "/editor/users/templates";
  // The expected tree is the templates folder plus settings.json, which comes from another folder
  // and is compared with its source further down.
  std::set<std::string> pristine = treeOf(work + "/editor/templates");
  pristine.insert("settings.json");
  for (const auto& c : cases) {
    const std::string folder = staging + "/" + c.key;
    writeFile(folder + "/descriptor.json",
              R"({"layout_name":")" + c.key + R"(","project":")" + c.key + R"(.gf"})");
    // For "missing" neither this line nor the next writes anything, so the package holds only a
    // descriptor naming a file that is not there.
    if (c.zip && !c.project.empty()) zipEntries(folder + "/" + c.key + ".gf", c.project);
    if (!c.zip) writeFile(folder + "/" + c.key + ".gf", c.project[0].second);
    zipFolder(staging + "/" + c.key + ".vnt", folder);
    send(25000, 25104, R"({"path":")" + staging + "/" + c.key + R"(.vnt","needs_copy":false})");

    // Puts a real design into the edited folder before each case. Its saved_style.css is the
    // leftover that the tree comparison would find if the folder were not cleared.
    send(25000, 25102, pathRequest(business));
    ASSERT_TRUE(exists(edited + "/stylesheets/saved_style.css")) << c.key;
    const std::string project = work + "/layouts/" + c.key + "/" + c.key + ".gf";
    // Only what is logged after this point belongs to the case, so errors from installing the
    // package or from earlier rounds are not counted.
    const size_t before = log().size();
    send(25000, 25102, pathRequest(project));
    const auto errors = errorLines(log().substr(before));
    ASSERT_EQ(errors.size(), 1u) << c.key;
    // The comparison stops at the opening bracket, because the reason inside it may differ from
    // case to case.
    EXPECT_EQ(errors[0].rfind("GF Log Error: The layout's project file " + project +
                                  " could not be used (",
                              0),
              0u)
        << errors[0];
    EXPECT_EQ(treeOf(edited), pristine) << c.key;
    EXPECT_EQ(readFile(edited + "/settings.json"), readFile(work + "/editor/javascript/settings.json"));
    EXPECT_EQ(send(10000, 10100)["layout_name"], c.key);
  }
  finish();

  // The last part of each path is compared: "abs/x" gives "x". For a path without a slash rfind
  // returns npos, and npos + 1 wraps to 0, so the whole path is taken. The search covers the whole
  // home and so also finds a stray file in the staging or cache folders.
  for (const auto& path : treeOf(home))
    EXPECT_NE(path.substr(path.rfind('/') + 1), "x") << path;
}

TEST_F(ChooserDriverTest, TheSettingsWindowNeverPutsThePasswordInTheLog) {
  const std::string account =
      R"({"server_name":"ann@example.com","user_name":"ann@example.com",)"
      R"("password":"Tr0ub4dor-and-3","slugs":"{\"response\":{}}"})";
  // These messages hand over an account, its server name and the flag to remember it, so that the
  // window opened by 18104 has a password to fill in.
  send(20000, 20107, account);
  send(20000, 20109, R"({"server_name":"ann@example.com"})");
  send(20000, 20111, R"({"remember_korvo":true})");
  send(18000, 18104, R"({"view":18201})");
  script(R"("events":[{"window":"settings","event":"key"},{"window":"settings","event":"resign"}])");
  EXPECT_EQ(send(10000, 10100)["user_email"], "ann@example.com");
  finish();

  // The journal tells that the password field was filled, never with what.
  bool filled = false;
  // Without this check the searches below could pass simply because the password never reached the
  // window.
  for (const auto& field : journalOf("SetControlValue", "settings"))
    filled = filled || (field["control"] == "user_pass" && field["value"] == "***");
  EXPECT_TRUE(filled) << "the window did get the password";
  // Looks for the beginning of the password only, so that a shortened form of it would be found
  // too.
  EXPECT_EQ(readFile(journalFile).find("Tr0ub4dor"), std::string::npos);
  const std::string text = log();
  // Shows that 18103 did get into the log, so the search for the password runs over a log that
  // covers it.
  EXPECT_NE(text.find("eTypeMessage 18103"), std::string::npos);
  EXPECT_EQ(text.find("Tr0ub4dor"), std::string::npos) << text;
}

// A layout name typed into the settings window is taken only when it can
// name the exported folder and page; a refused one leaves the project's
// name, is shown again in the window and is explained in an alert, while
// the e-mail address typed in the same window is stored all the same.
TEST_F(ChooserDriverTest, TheSettingsWindowRefusesALayoutNameThatCannotNameAFolder) {
  struct Case {
    // A std::string and not a C string, because one case holds a NUL. That case gives its length
    // of 5, without which the text would end at "nul".
    std::string typed;
    const char* fault;  // nullptr: taken
  };
  // The refused names have to come before the taken ones: the count at the end expects each
  // refusal to put "Mine" back, and after a taken name it would be that one.
  const Case cases[] = {
      {"", "it is empty"},
      {" ", "it is only blanks"},
      {"..", "\"..\" names a folder of its own"},
      {".", "\".\" names a folder of its own"},
      {"a/b", "it holds \"/\""},
      {"tab\there", "it holds a control character"},
      {std::string("nul\0x", 5), "it holds a control character"},
      {"Menü #2?", nullptr},
      {"two  blanks", nullptr},
      {"ends in a blank ", nullptr},
      {"...", nullptr},
  };
  send(10000, 10101, R"({"layout_name":"Mine"})");
  send(18000, 18104, R"({"view":18200})");
  std::vector<std::string> alerts;
  // The name the project should hold. It changes only when a name is taken, so each refusal is
  // checked against the last good one.
  std::string current = "Mine";
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    Json::Value events(Json::arrayValue);
    events.append(ReadStringToJson(R"({"window":"settings","event":"key"})"));
    // The typed text is set as a JSON value and not pasted into the literal, so the writer escapes
    // tabs and NULs and the events stay on one line.
    Json::Value typed = ReadStringToJson(R"({"window":"settings","event":"change","control":"layout_name"})");
    typed["value"] = c.typed;
    events.append(typed);
    const std::string email = "user" + std::to_string(&c - cases) + "@example.com";
    Json::Value address = ReadStringToJson(R"({"window":"settings","event":"change","control":"user_email"})");
    address["value"] = email;
    events.append(address);
    events.append(ReadStringToJson(R"({"window":"settings","event":"resign"})"));
    // The writer ends with a line break, which has to go because the events are sent as a single
    // request line.
    std::string member = JsonHelper::WriteJsonToString(events);
    member.pop_back();
    script("\"events\":" + member);

    const Json::Value project = send(10000, 10100);
    EXPECT_EQ(project["user_email"].asString(), email);
    if (c.fault == nullptr) {
      EXPECT_EQ(project["layout_name"].asString(), c.typed);
      current = c.typed;
    } else {
      EXPECT_EQ(project["layout_name"].asString(), current);
      alerts.push_back("The layout name \u201c" + c.typed + "\u201d cannot name the exported folder and page: " +
                       c.fault + ". The project keeps its name; choose another in the project settings.");
    }
  }
  finish();

  // All dialogs are compared, in order, so an alert for a name that was taken would fail the test
  // as well.
  std::vector<std::string> shown;
  for (const auto& dialog : journal("ShowDialog")) shown.push_back(dialog["message"].asString());
  // A NUL or a tab is shown by its picture.
  for (std::string& alert : alerts) {
    // The NUL is built by count, since the literal "\0" would give an empty string, which find
    // matches everywhere, and the loop would not end. The picture does not contain the character
    // it replaces, so each turn leaves one fewer.
    for (const auto& [control, picture] : {std::pair<std::string, std::string>{std::string(1, '\0'), "\u2400"},
                                           std::pair<std::string, std::string>{"\t", "\u2409"}})
      for (size_t at = alert.find(control); at != std::string::npos; at = alert.find(control))
        alert.replace(at, 1, picture);
  }
  EXPECT_EQ(shown, alerts);
  // After each refusal the window shows the project's name again.
  std::vector<std::string> filled;
  for (const auto& field : journalOf("SetControlValue", "settings"))
    if (field["control"] == "layout_name") filled.push_back(field["value"].asString());
  // "Mine" fills the window as it opens for each refused name and again
  // after each refusal, and once more as it opens for the first name taken.
  EXPECT_EQ(std::count(filled.begin(), filled.end(), "Mine"), 2 * static_cast<long>(alerts.size()) + 1);
}

TEST_F(ChooserDriverTest, HostilePackagesAreRefusedAndTheProgramGoesOn) {
  const std::string editorPage = work + "/editor/index.html";
  send(25000, 25103);  // answered once the core has started
  // The page as it was before the packages arrive. It must not be empty, or the comparison at the
  // end could be between two empty texts.
  const std::string page = readFile(editorPage);
  ASSERT_FALSE(page.empty());
  const std::string staging = home + "/staging";
  boost::filesystem::create_directories(staging);
  // Without its ending ".vnt" this file name is "..". A folder named after the package would be
  // work/layouts/.., which is work itself, and the entry editor/index.html would then land on
  // editorPage.
  zipEntries(staging + "/...vnt", {{"editor/index.html", "<html>replaced</html>"},
                                   {"descriptor.json", R"({"layout_name":"Dots"})"}});
  // Here the file name is ordinary and it is the path inside the descriptor that climbs out of the
  // package.
  zipEntries(staging + "/up.vnw",
             {{"descriptor.json", R"({"wireframe_resources":"../../../../../../etc"})"}});
  send(25000, 25104, R"({"path":")" + staging + R"(/...vnt","needs_copy":true})");
  send(29000, 29104, R"({"path":")" + staging + R"(/up.vnw","needs_copy":true})");
  // Besides the counts, these replies show that the driver still answers after both packages.
  EXPECT_EQ(send(25000, 25103)["layouts"].size(), 2u) << "the shipped ones only";
  EXPECT_EQ(send(29000, 29103)["wireframes"].size(), 2u);
  finish();

  EXPECT_EQ(readFile(editorPage), page);
  // Both requests asked for a copy, so a refusal has to come before the package is copied into the
  // data folder, or undo the copy.
  EXPECT_FALSE(exists(data + "/layouts/...vnt"));
  EXPECT_FALSE(exists(data + "/wireframes/up.vnw"));
  const std::string text = log();
  EXPECT_NE(text.find("GF Log Error: Refused package \"...vnt\": unsafe file name"), std::string::npos);
  EXPECT_NE(text.find("GF Log Error: Refused package \"up.vnw\": unsafe path in descriptor.json"),
            std::string::npos);
}

// An installed package that has since been damaged is left out of the
// next start with one line, instead of being offered as an empty layout;
// the file itself stays where it was installed.
TEST_F(ChooserDriverTest, ADamagedInstalledPackageIsLeftOutOfTheNextStart) {
  send(25000, 25103);  // answered once the first start has installed the shipped ones
  finish();
  // The descriptor and the project file come first and are whole; only the last entry, the
  // 4096-byte preview, is damaged. Reading the descriptor alone would not reveal it.
  zipWithDamagedLastEntry(data + "/layouts/broken.vnt",
                          {{"descriptor.json", R"({"layout_name":"Broken","project":"Broken.gf"})"},
                           {"Broken.gf", "gf"},
                           {"preview.png", std::string(4096, 'B')}});

  start();
  std::set<std::string> names;
  const Json::Value listed = send(25000, 25103);
  for (const auto& layout : listed["layouts"]) names.insert(layout["layout_name"].asString());
  EXPECT_EQ(names, (std::set<std::string>{"Business", "Portfolio"})) << listed.toStyledString();
  finish();

  // The journal runs on over both starts, so the two shipped layouts are counted twice and the
  // broken one not at all.
  EXPECT_EQ(journalOf("AddWindowItem", "layout_chooser").size(), 4u) << "two at each start";
  EXPECT_TRUE(exists(data + "/layouts/broken.vnt"));
  // Nothing of the package may remain unpacked, neither in its own folder nor in the one used for
  // unpacking.
  EXPECT_FALSE(exists(work + "/layouts/broken"));
  EXPECT_EQ(treeOf(work + "/decompress_folder"), std::set<std::string>{});
  const std::vector<std::string> refused{
      "GF Log Error: Refused package \"broken.vnt\": it is not a zip archive, one of its entries "
      "could not be unpacked safely, or it declares more than the disk has room for"};
  // Other error lines are left aside, but the comparison is exact: one line for the broken package
  // over both starts and none for the shipped ones.
  std::vector<std::string> packageLines;
  for (const auto& line : errorLines(log()))
    if (line.find("package") != std::string::npos) packageLines.push_back(line);
  EXPECT_EQ(packageLines, refused);
}

// The words looked for are names the other tests use in their events and journal checks, so the
// help has to keep up with them.
TEST_F(ChooserDriverTest, HelpDescribesTheChooserAndSettingsWindows) {
  const RunResult help = runProgram({DriverPath(), "--help"});
  for (const char* word : {"\"select\"", "\"identity\"", "layout_chooser", "wireframe_chooser",
                           "\"settings\"", "user_pass", "\"apply\"", "\"cancel\""})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  finish();
}

}  // namespace
}  // namespace gf::test
