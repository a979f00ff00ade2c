/*
 * Opens project archives through the session and checks what reaches the template folder, which
 * messages are sent in which order, and what stays untouched when a file cannot be opened. The
 * archives are built by the tests, from well-formed projects to files with false sizes or entry
 * names that lead elsewhere. A successful open is checked in two halves: the themes against the
 * application's resources, and in the first test the remaining files against the archive. A failed
 * open is compared with a snapshot of the working folder, the layout name and the recent projects
 * taken beforehand.
 */
#include <algorithm>

#include "Interfaces/IOpenProject.h"
#include "RawZip.h"
#include "SaveOpenFixture.h"
#include "ZipPython.h"

namespace gf::test {
namespace {

// A small project as the save writes it; template.css as given (or none).
// Its files.
Files writeProject(const std::string& archive, const std::string* orientation) {
  // The contents are chosen to tell sources apart: the two pages differ, so a test can see which
  // one is shown, and the theme file says that it comes from the archive, so it would stand out if
  // it survived the open.
  std::vector<ZipEntrySpec> entries = {
      {"index.html", "<html>page</html>"},
      {"indexbackup.html", "<html>saved page</html>"},
      {"stylesheets/style.css", ".gf-menu{color:red}"},
      {"stylesheets/saved_style.css", "/* saved */"},
      {"settings.json", "{\"menu\":1}"},
      {"themes/evil/theme.css", "from the archive"},
      {"uploads/kept.txt", "an upload"},
      {"images/uploads/icons/logo.png", "png bytes"},
  };
  // A null pointer leaves the file out altogether, which is a different case from a file with
  // empty content.
  if (orientation != nullptr) entries.push_back({"stylesheets/template.css", *orientation});
  buildZip(archive, entries);
  Files files;
  for (const auto& entry : entries) files[entry.name] = entry.data;
  return files;
}

// Drops the names that begin with "themes/"; rfind with position 0 matches at the start alone. The
// themes of an opened project come from the application, so they cannot be compared with the
// archive and are checked on their own.
Files withoutThemes(const Files& files) {
  Files kept;
  for (const auto& [name, content] : files)
    if (name.rfind("themes/", 0) != 0) kept[name] = content;
  return kept;
}

// The messages watched during an open; the rest of the trail is ignored. A successful open of the
// saved page sends neither 11111 nor 17100, and they are listed so that either one would break the
// comparison. A failed open is expected to show 17100 and 11108, with 13112 before them if
// unpacking was tried.
const std::vector<std::string> kOpenSteps = {
    id(13000, 13112), id(13000, 13122), id(11000, 11119), id(10000, 10108), id(14000, 14104),
    id(18000, 18102), id(11000, 11111), id(20000, 20103), id(22000, 22100), id(22000, 22101),
    id(11000, 11108), id(22000, 22110), id(17000, 17100)};

TEST_F(SaveOpenTest, OpeningReplacesTheTemplateOnlyOnceTheFileIsAProject) {
  const std::string archive = dir / "Menu A.gf";
  const std::string horizontal = "horizontal";
  const Files archived = writeProject(archive, &horizontal);
  const size_t mark = session->Mark();
  session->Route(eInterfaceOpenProject, eMsgOpenProjectApply,
                 IOpenProject::OpenSavedPageRequest(archive));

  // Order counts as well as presence: 13112 and 13122 come ahead of the messages that follow once
  // the file has proved usable, and 11108 comes after the template, title and recent-project
  // steps, with just 22110 behind it.
  EXPECT_EQ(only(session->Trail(mark), kOpenSteps),
            (std::vector<std::string>{id(13000, 13112), id(13000, 13122), id(11000, 11119),
                                      id(10000, 10108), id(14000, 14104), id(18000, 18102),
                                      id(20000, 20103), id(22000, 22100), id(22000, 22101),
                                      id(11000, 11108), id(22000, 22110)}));
  const Json::Value recent =
      JsonHelper::ReadStringToJson(session->TextsOf(mark, eMsgPrefsSaveRecentProject).at(0));
  // The entry keeps the file name with its extension, while the layout name checked next has lost
  // the ".gf".
  EXPECT_EQ(recent["filename"], "Menu A.gf");
  EXPECT_EQ(recent["path"], archive);
  EXPECT_EQ(session->LayoutName(), "Menu A");
  EXPECT_EQ(session->ProjectPath(), archive);
  EXPECT_EQ(LastTitle(), "Glintforge - Menu A.gf");
  EXPECT_EQ(RecentProjects()[0]["path"], archive);

  // The archive's files, the saved page shown, its themes given way to the
  // application's, its uploads kept.
  Files expected = withoutThemes(archived);
  // The open puts the content of indexbackup.html into index.html, so the page expected here is
  // "saved page" and not "page". The backup itself stays in the expected set unchanged.
  expected["index.html"] = archived.at("indexbackup.html");
  EXPECT_EQ(differences(expected, withoutThemes(filesBelow(session->Template()))), "");
  // The files of the horizontal folder land directly in themes, without a folder named after the
  // orientation in between.
  EXPECT_EQ(differences(filesBelow(Session::Resources() + "/editor/themes/horizontal"),
                        filesBelow(session->Template() + "/themes")),
            "");
  // The folder used for unpacking must be left empty after a success too, not just after a
  // failure.
  EXPECT_TRUE(namesBelow(session->Working() + "/decompress_folder").empty());
}

TEST_F(SaveOpenTest, WithoutTheSavedPageTheOpenedProjectIsAppliedAsNew) {
  const std::string archive = dir / "plain.gf";
  const std::string vertical = "vertical";
  writeProject(archive, &vertical);
  const size_t mark = session->Mark();
  // Built by hand because OpenSavedPageRequest would ask for the saved page. Without that, 11111
  // is sent and 14104 is not, the reverse of the open in the test above.
  Json::Value request(Json::objectValue);
  request["path"] = archive;
  session->Route(eInterfaceOpenProject, eMsgOpenProjectApply, request);
  EXPECT_EQ(only(session->Trail(mark), {id(14000, 14104), id(11000, 11111), id(11000, 11108)}),
            (std::vector<std::string>{id(11000, 11111), id(11000, 11108)}));
  EXPECT_EQ(session->LayoutName(), "plain");
}

TEST_F(SaveOpenTest, WithoutAPathOnlyTheErrorIsLogged) {
  const Files before = filesBelow(session->Working());
  const size_t mark = session->Mark();
  session->Route(eInterfaceOpenProject, eMsgOpenProjectApply, "{\"open_web_saved\":\"\"}");
  // The trail is compared unfiltered here, so any further message, such as an alert or an unpack,
  // would fail the test. An empty path is treated differently: it goes through the failing open
  // and does raise an alert.
  EXPECT_EQ(session->Trail(mark), std::vector<std::string>{id(28000, 28103)});
  EXPECT_EQ(session->ErrorsSince(mark),
            std::vector<std::string>{"Missing \"path\" param on OpenProjectApply"});
  EXPECT_EQ(differences(before, filesBelow(session->Working())), "");
}

// The orientation word picks the themes; any other content of template.css
// counts as none, and the whole themes folder is taken.
TEST_F(SaveOpenTest, ThemesComeFromTheApplicationForTheProjectsOrientation) {
  const std::string themes = Session::Resources() + "/editor/themes";
  struct Case {
    std::string name;
    bool present;
    std::string content;
    std::string source;
  };
  // The word has to match exactly. With "horizontal\n" the line break is not trimmed, so the whole
  // themes folder is copied and the template holds themes/horizontal and themes/vertical. The
  // path-like contents end the same way: they are never used as a folder name.
  const std::vector<Case> cases = {
      {"horizontal", true, "horizontal", themes + "/horizontal"},
      {"vertical", true, "vertical", themes + "/vertical"},
      {"with newline", true, "horizontal\n", themes},
      {"climbing", true, "../../../../../../../../etc", themes},
      {"absolute", true, "/etc", themes},
      {"missing", false, "", themes},
  };
  for (const auto& c : cases) {
    const std::string archive = dir / (c.name + ".gf");
    // Passing null for the missing row leaves template.css out of the archive, so its empty
    // content is not written.
    writeProject(archive, c.present ? &c.content : nullptr);
    session->Route(eInterfaceOpenProject, eMsgOpenProjectApply,
                   IOpenProject::OpenSavedPageRequest(archive));
    // Shows that the project opened at all; an odd orientation is no reason to refuse it.
    EXPECT_EQ(session->ProjectPath(), archive) << c.name;
    EXPECT_EQ(differences(filesBelow(c.source), filesBelow(session->Template() + "/themes")), "")
        << c.name;
  }
}

TEST_F(SaveOpenTest, AnInfoZipArchiveWithFolderEntriesOpens) {
  writeFile(dir / "project/index.html", "<html>zip</html>");
  writeFile(dir / "project/indexbackup.html", "<html>zip saved</html>");
  writeFile(dir / "project/stylesheets/template.css", "vertical");
  writeFile(dir / "project/images/uploads/icons/a.png", "a");
  // env -C runs zip inside the project folder, so the entries are named from there, such as
  // index.html, and not project/index.html.
  const RunResult zipped = runProgram(
      {"/usr/bin/env", "-C", dir / "project", "/usr/bin/zip", "-r", "-q", dir / "infozip.gf", "."});
  ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
  // Makes sure the archive has what the test is about: zipinfo prints one name a line, so
  // "images/" followed by a line break can only be an entry for a folder. Without such entries the
  // rest would pass and prove nothing.
  ASSERT_NE(runProgram({"/usr/bin/zipinfo", "-1", dir / "infozip.gf"}).out.find("images/\n"),
            std::string::npos);

  session->Route(eInterfaceOpenProject, eMsgOpenProjectApply,
                 IOpenProject::OpenSavedPageRequest(dir / "infozip.gf"));
  EXPECT_EQ(session->ProjectPath(), dir / "infozip.gf");
  EXPECT_EQ(readFile(session->Template() + "/images/uploads/icons/a.png"), "a");
  EXPECT_EQ(readFile(session->Template() + "/index.html"), "<html>zip saved</html>");
  EXPECT_EQ(differences(filesBelow(Session::Resources() + "/editor/themes/vertical"),
                        filesBelow(session->Template() + "/themes")),
            "");
}

// Whatever the file holds, nothing is written outside the folder it is
// unpacked into, and the working folder, the project and the recent
// projects stay as they were; the user is told and the action ends.
TEST_F(SaveOpenTest, ADamagedOrHostileFileChangesNothing) {
  // Editing a project first gives the session something to lose; the snapshots below are taken
  // after it and serve all rows, since no row may change them.
  session->EditProject(image);
  const Files working = filesBelow(session->Working());
  const std::string layout = session->LayoutName();
  const Json::Value recents = RecentProjects();

  const std::string valid = dir / "valid.gf";
  const std::string horizontal = "horizontal";
  writeProject(valid, &horizontal);
  const std::string bytes = readFile(valid);
  // A ZIP keeps its directory's end record at the very end, so the first half has lost it.
  writeFile(dir / "truncated.gf", bytes.substr(0, bytes.size() / 2));
  writeFile(dir / "not a zip.gf", "just some text, no archive");
  buildZip(dir / "empty.gf", {});
  buildZip(dir / "no page.gf",
           {{"stylesheets/template.css", "horizontal"}, {"settings.json", "{}"}});
  // Here index.html exists only as a folder, so looking for the name alone would not be enough.
  buildZip(dir / "page is a folder.gf", {{"index.html/inner.txt", "x"}});
  // This archive and the next contain a proper index.html, so a missing page cannot be the cause
  // of the refusal. The stray entries have "evil" in their names for the search at the end.
  buildZip(dir / "climbing.gf",
           {{"index.html", "x"}, {"../../../../../../evil-climb.txt", "evil"}});
  buildZip(dir / "absolute.gf", {{"index.html", "x"}, {dir / "evil-absolute.txt", "evil"}});
  // The replacement is as long as the original, so sizes and offsets in the archive still fit and
  // the content no longer matches its checksum.
  buildZip(dir / "damaged.gf", {{"index.html", "the page content", true}},
           {{"page content", "PAGE CONTENT"}});
  // A zip bomb: a page that declares 1 TiB (a tiny body), and one that
  // declares 16 bytes but inflates to 1 MiB.
  writeRawZip(dir / "bomb.gf", {{"index.html", "x", true, uint64_t{1} << 40, crcOf("x")}});
  const std::string flood(1 << 20, '<');
  writeRawZip(dir / "lying.gf", {{"index.html", flood, true, 16, crcOf(flood)}});

  struct Case {
    std::string path;
    std::string fileName;
    bool unpacked;  // false: refused from the archive's directory alone
  };
  // The file gone.gf is never created, and the last row has an empty path. Both still count as
  // tried, so 13112 is expected for them as well.
  const std::vector<Case> cases = {
      {dir / "truncated.gf", "truncated.gf", true},
      {dir / "not a zip.gf", "not a zip.gf", true},
      {dir / "empty.gf", "empty.gf", true},
      {dir / "no page.gf", "no page.gf", false},
      {dir / "page is a folder.gf", "page is a folder.gf", false},
      {dir / "climbing.gf", "climbing.gf", true},
      {dir / "absolute.gf", "absolute.gf", true},
      {dir / "damaged.gf", "damaged.gf", true},
      {dir / "bomb.gf", "bomb.gf", true},
      {dir / "lying.gf", "lying.gf", true},
      {dir / "gone.gf", "gone.gf", true},
      {"", "", true},
  };
  for (const auto& c : cases) {
    const size_t mark = session->Mark();
    session->Route(eInterfaceOpenProject, eMsgOpenProjectApply,
                   IOpenProject::OpenSavedPageRequest(c.path));
    // For truncated.gf this gives 13112, 17100, 11108; for "no page.gf" just 17100, 11108.
    std::vector<std::string> steps{id(17000, 17100), id(11000, 11108)};
    if (c.unpacked) steps.insert(steps.begin(), id(13000, 13112));
    EXPECT_EQ(only(session->Trail(mark), kOpenSteps), steps) << c.path;
    const Json::Value alert = JsonHelper::ReadStringToJson(
        session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog).at(0));
    EXPECT_EQ(alert["message"],
              "The file " + c.fileName +
                  " could not be opened. It is not a Glintforge project or it is damaged.");
    EXPECT_EQ(alert["okButton"], "OK");
    const auto errors = session->ErrorsSince(mark);
    ASSERT_FALSE(errors.empty()) << c.path;
    // Compares the beginning of the text alone, up to the colon and space; the reason after it
    // differs from file to file.
    EXPECT_EQ(errors.back().rfind("OpenProjectApply could not open " + c.path + ": ", 0), 0u)
        << errors.back();

    EXPECT_EQ(differences(working, filesBelow(session->Working())), "") << c.path;
    EXPECT_TRUE(namesBelow(session->Working() + "/decompress_folder").empty()) << c.path;
    EXPECT_EQ(session->LayoutName(), layout) << c.path;
    EXPECT_EQ(RecentProjects(), recents) << c.path;
    session->Answer({Session::Button(0)});  // the alert
  }
  // Looks through the test's own folder, where absolute.gf points, and then the home folder, for a
  // name containing "evil".
  for (const auto& name : namesBelow(dir.path()))
    EXPECT_EQ(name.find("evil"), std::string::npos) << name;
  for (const auto& name : namesBelow(home)) EXPECT_EQ(name.find("evil"), std::string::npos) << name;
}

// A proper request, an empty one and one that is not JSON get the same reply, so the content of
// the request has no influence on it.
TEST_F(SaveOpenTest, OpenFileFolderAnswersNoFile) {
  for (const char* request : {"{\"type\":\"image\"}", "", "not json"})
    EXPECT_EQ(session->Route(eInterfaceOpenProject, eMsgOpenFileFolder, request),
              "{\"filePath\":\"\"}\n")
        << request;
}

}  // namespace
}  // namespace gf::test
