#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "SaveOpenFixture.h"

namespace gf::test {
namespace {

// Info-ZIP's view of an archive.
std::vector<std::string> entryNames(const std::string& archive) {
  const RunResult listed = runProgram({"/usr/bin/zipinfo", "-1", archive});
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) names.push_back(line);
  return names;
}

Files unzipped(const std::string& archive, const std::string& folder) {
  const RunResult run = runProgram({"/usr/bin/unzip", "-q", "-o", archive, "-d", folder});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return filesBelow(folder);
}

// The values zipinfo -v gives one field, entry by entry.
std::vector<std::string> fieldOfEntries(const std::string& verbose, const std::string& field) {
  std::vector<std::string> values;
  std::istringstream lines(verbose);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find(field);
    if (at == std::string::npos) continue;
    auto value = line.substr(at + field.size());
    value.erase(0, value.find_first_not_of(' '));
    values.push_back(value);
  }
  return values;
}

std::string utcStamp(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y %b %d %H:%M:%S", &utc);
  return text;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The trail before and from the first dispatch of id on.
std::vector<std::string> until(const std::vector<std::string>& trail, const std::string& first) {
  return std::vector<std::string>(trail.begin(), std::find(trail.begin(), trail.end(), first));
}
std::vector<std::string> from(const std::vector<std::string>& trail, const std::string& first) {
  return std::vector<std::string>(std::find(trail.begin(), trail.end(), first), trail.end());
}

TEST_F(SaveOpenTest, SaveAsWritesTheEditorsSnapshotAsTheProjectFile) {
  session->EditProject(image);
  // Never archived: the style sources and empty folders.
  writeFile(session->Template() + "/less/menu.less", "@a: 1;");
  makeFolder(session->Template() + "/images/empty");
  const std::string target = dir / "Spring Menu.final.gf";
  const size_t mark = session->Mark();
  const std::time_t before = std::time(nullptr);
  SaveAs(target);
  const std::time_t after = std::time(nullptr);

  // The page is asked first, for a snapshot of its own; the file is made
  // from a copy of it; what depends on the file name follows the write.
  const auto trail = session->Trail(mark);
  EXPECT_EQ(
      only(until(trail, id(10000, 10102)),
           {id(11000, 11101), id(26000, 26101), id(26000, 26102), id(13000, 13108),
            id(13000, 13106), id(14000, 14100), id(13000, 13120)}),
      (std::vector<std::string>{id(11000, 11101), id(26000, 26101), id(26000, 26102),
                                id(13000, 13108), id(13000, 13106), id(14000, 14100),
                                id(13000, 13120)}));
  EXPECT_EQ(
      only(from(trail, id(10000, 10102)),
           {id(13000, 13105), id(13000, 13113), id(14000, 14100), id(13000, 13106),
            id(13000, 13107), id(20000, 20116), id(20000, 20103), id(22000, 22100),
            id(10000, 10101), id(18000, 18102), id(22000, 22101), id(11000, 11109),
            id(22000, 22110), id(17000, 17100), id(11000, 11108)}),
      (std::vector<std::string>{id(13000, 13105), id(13000, 13113), id(14000, 14100),
                                id(13000, 13106), id(13000, 13107), id(20000, 20116),
                                id(20000, 20103), id(22000, 22100), id(10000, 10101),
                                id(18000, 18102), id(22000, 22101), id(11000, 11109),
                                id(22000, 22110)}));
  const Json::Value written =
      JsonHelper::ReadStringToJson(session->TextsOf(mark, eMsgProjectSaveData).at(0));
  EXPECT_EQ(written["path"], target);
  EXPECT_EQ(written["layout_name"], "Spring Menu");
  const auto pageCalls = session->TextsOf(mark, eMsgWebBrowserSendMessage);
  ASSERT_EQ(pageCalls.size(), 2u);
  EXPECT_EQ(pageCalls[0], R"({"method":14215,"params":"{\"type\":\"Save\"}\n"})");
  EXPECT_EQ(pageCalls[1], R"({"method":14213,"params":""})");
  EXPECT_EQ(session->TextsOf(mark, eMsgPrefsSetLastSaveLocation),
            std::vector<std::string>{dir.path()});
  EXPECT_EQ(session->TextsOf(mark, eMsgProjectSetData),
            std::vector<std::string>{R"({"layout_name":"Spring Menu"})"});
  const Json::Value title =
      JsonHelper::ReadStringToJson(session->TextsOf(mark, eMsgMainWindowUpdateWindowTitle).at(0));
  EXPECT_EQ(title["title"], "Spring Menu.final.gf");
  EXPECT_EQ(title["filename"], "Spring Menu.final.gf");
  EXPECT_EQ(title["path"], target);

  EXPECT_EQ(session->LayoutName(), "Spring Menu");
  EXPECT_EQ(session->ProjectPath(), target);
  EXPECT_EQ(LastTitle(), "Glintforge - Spring Menu.final.gf");
  EXPECT_EQ(RecentProjects()[0]["path"], target);
  EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
  for (const auto& error : session->ErrorsSince(mark))
    EXPECT_EQ(error.find("SaveProjectData"), std::string::npos) << error;

  // Nothing of the save stays in the working folder.
  EXPECT_FALSE(exists(session->Working() + "/preview"));
  EXPECT_FALSE(exists(session->Working() + "/test"));
  EXPECT_FALSE(exists(session->Working() + "/Spring Menu.final.gf"));
  EXPECT_TRUE(namesBelow(session->Working() + "/compress_folder").empty());
  EXPECT_TRUE(temporariesBeside(dir.path()).empty());

  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~currentUmask());

  // The archive: the template's folders and page, the saved page and
  // styles; deflated, attributes 0, no extra fields, no folder entries.
  const auto names = entryNames(target);
  for (const auto& name : names) {
    EXPECT_NE(name.back(), '/') << name;
    EXPECT_NE(name.rfind("less/", 0), 0u) << name;
  }
  const Files content = unzipped(target, dir / "unpacked");
  const Files edited = filesBelow(session->Template());
  for (const char* name :
       {"index.html", "settings.json", "stylesheets/style.css", "stylesheets/template.css",
        "stylesheets/saved_style.css", "images/uploads/icons/My_Logo.png"}) {
    ASSERT_EQ(content.count(name), 1u) << name;
    EXPECT_EQ(content.at(name), edited.at(name)) << name;
  }
  EXPECT_EQ(content.at("images/uploads/icons/My_Logo.png"), readFile(image));
  EXPECT_NE(content.at("indexbackup.html").find("id=\"plovane\" style=\"display:none\"><a"),
            std::string::npos);
  EXPECT_NE(content.at("stylesheets/saved_style.css").find("#c00"), std::string::npos);
  EXPECT_EQ(content.count("defaultSettings.json"), 0u);

  const std::string verbose = runProgram({"/usr/bin/zipinfo", "-v", target}).out;
  const size_t entries = names.size();
  ASSERT_GT(entries, 8u);
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"compression method:", "deflated"},
           {"apparent file type:", "binary"},
           {"non-MSDOS external file attributes:", "000000 hex"},
           {"MS-DOS file attributes (00 hex):", "none"},
           {"length of extra field:", "0 bytes"},
           {"file security status:", "not encrypted"}}) {
    EXPECT_EQ(fieldOfEntries(verbose, field), std::vector<std::string>(entries, value)) << field;
  }
  // Written at the moment of saving (local time; the driver runs in UTC).
  for (const auto& stamp : fieldOfEntries(verbose, "file last modified on (DOS date/time):")) {
    EXPECT_GE(stamp, utcStamp(before - 2)) << stamp;
    EXPECT_LE(stamp, utcStamp(after + 2)) << stamp;
  }
}

TEST_F(SaveOpenTest, SaveGoesToTheProjectsOwnFileWithoutADialog) {
  session->EditProject(image);
  const std::string target = dir / "menu.gf";
  SaveAs(target);
  const size_t dialogs = session->Journal("ShowDialog").size();
  struct stat first {};
  ::stat(target.c_str(), &first);

  writeFile(session->Template() + "/stylesheets/style.css", "/* second */");
  size_t mark = session->Mark();
  session->Route(eControllerApp, eMsgAppSaveProject);
  EXPECT_EQ(session->Journal("ShowDialog").size(), dialogs);
  EXPECT_EQ(only(session->Trail(mark), {id(26000, 26100), id(10000, 10102), id(11000, 11109)}),
            (std::vector<std::string>{id(26000, 26100), id(10000, 10102), id(11000, 11109)}));
  EXPECT_EQ(unzipped(target, dir / "second").at("stylesheets/style.css"), "/* second */");

  // Also when nothing changed: the file is written anew, in one rename.
  struct stat second {};
  ::stat(target.c_str(), &second);
  session->Route(eControllerApp, eMsgAppSaveProject);
  struct stat third {};
  ::stat(target.c_str(), &third);
  EXPECT_NE(first.st_ino, second.st_ino);
  EXPECT_NE(second.st_ino, third.st_ino);
  EXPECT_EQ(session->Journal("ShowDialog").size(), dialogs);
  EXPECT_EQ(session->ProjectPath(), target);
  EXPECT_TRUE(temporariesBeside(dir.path()).empty());
}

// The layout name is the file name up to its first "." (the name less its
// ".gf" where nothing stands before the "."); the save folder
// goes to the settings as the bare path of the file's folder.
TEST_F(SaveOpenTest, FileNamesGiveLayoutNameTitleAndSaveFolder) {
  session->EditProject(image);
  makeFolder(dir / "x.gf");
  struct Case {
    std::string path;
    std::string layout;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {dir / "Spring Menu.final.gf", "Spring Menu", dir.path()},
      {dir / ".hidden.gf", ".hidden", dir.path()},
      {dir / "plain.gf", "plain", dir.path()},
      {dir / "x.gf/x.gf", "x", dir / "x.gf"},
  };
  for (const auto& c : cases) {
    const size_t mark = session->Mark();
    SaveAs(c.path);
    EXPECT_TRUE(exists(c.path)) << c.path;
    EXPECT_EQ(session->LayoutName(), c.layout) << c.path;
    EXPECT_EQ(session->TextsOf(mark, eMsgPrefsSetLastSaveLocation),
              std::vector<std::string>{c.folder})
        << c.path;
    EXPECT_EQ(LastTitle(), "Glintforge - " + c.path.substr(c.path.rfind('/') + 1)) << c.path;
  }
}

// A file saved into the working folder itself is not taken for one of the
// save's temporaries.
TEST_F(SaveOpenTest, AFileSavedInTheWorkingFolderIsKept) {
  session->EditProject(image);
  const std::string target = session->Working() + "/inside.gf";
  SaveAs(target);
  EXPECT_EQ(session->ProjectPath(), target);
  ASSERT_TRUE(exists(target));
  EXPECT_EQ(runProgram({"/usr/bin/unzip", "-tq", target}).exitCode, 0);
}

// Every failure: the earlier file stays byte for byte, nothing is left
// beside it or in the working folder, the project is not taken for saved,
// the user is told and the action ends.
TEST_F(SaveOpenTest, AFailedSaveChangesNothingAndSaysSo) {
  session->EditProject(image);
  const std::string earlier = dir / "earlier.gf";
  SaveAs(earlier);
  const std::string earlierBytes = readFile(earlier);
  writeFile(dir / "plain file", "not a folder");
  writeFile(dir / "full folder.gf/inside.txt", "x");

  enum class Page { Snapshot, NoSnapshot, FailsItsSave, NoAnswer };
  struct Case {
    std::string name;
    std::string path;
    Page page;
  };
  const std::vector<Case> cases = {
      {"missing folder", dir / "no such folder/x.gf", Page::Snapshot},
      {"parent is a file", dir / "plain file/x.gf", Page::Snapshot},
      {"existing folder", dir / "full folder.gf", Page::Snapshot},
      {"relative", "relative.gf", Page::Snapshot},
      {"no file name", dir.path() + "/", Page::Snapshot},
      {"dot dot", dir.path() + "/..", Page::Snapshot},
      {"inside the snapshot", session->Working() + "/preview/x.gf", Page::Snapshot},
      {"no snapshot from the page", earlier, Page::NoSnapshot},
      // Not set up yet, or its process gone, or its handler failed: the
      // disk is not blamed.
      {"the page fails its save", earlier, Page::FailsItsSave},
      {"the page does not take the save", earlier, Page::NoAnswer},
  };
  for (const auto& c : cases) {
    if (c.page == Page::NoSnapshot) session->DropSnapshot();
    if (c.page == Page::FailsItsSave) session->FailSave();
    if (c.page == Page::NoAnswer) session->RefuseSave();
    const size_t mark = session->Mark();
    const size_t refused = RefusedQuits();
    SaveAs(c.path);
    const auto trail = session->Trail(mark);
    for (const int message :
         {eMsgPrefsSetLastSaveLocation, eMsgPrefsSaveRecentProject,
          eMsgMainWindowRefreshRecentsMenu, eMsgProjectSetData, eMsgMainWindowUpdateWindowTitle,
          eMsgAppDoContinueProjectAction, eMsgMainWindowDisableAction})
      EXPECT_TRUE(session->TextsOf(mark, message).empty()) << c.name << " " << message;
    // Only the save request went to the page: no "project saved".
    EXPECT_EQ(session->TextsOf(mark, eMsgWebBrowserSendMessage).size(), 1u) << c.name;
    EXPECT_EQ(only(trail, {id(17000, 17100), id(11000, 11108)}),
              (std::vector<std::string>{id(17000, 17100), id(11000, 11108)}))
        << c.name;
    const Json::Value alert = JsonHelper::ReadStringToJson(
        session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog).at(0));
    const bool answered = c.page != Page::NoAnswer && c.page != Page::FailsItsSave;
    EXPECT_EQ(alert["message"],
              answered ? "The project could not be saved to " + c.path +
                             ". Check that the folder exists, that you may write to it and "
                             "that the disk is not full."
                       : "The project could not be saved to " + c.path +
                             ": the editor did not answer. Nothing was written; save again once "
                             "the editor has loaded.")
        << c.name;
    EXPECT_EQ(alert["okButton"], "OK");
    EXPECT_EQ(RefusedQuits(), refused + 1) << c.name;
    EXPECT_EQ(session->TextsOf(mark, eMsgProjectSaveData).size(), answered ? 1u : 0u) << c.name;
    const auto errors = session->ErrorsSince(mark);
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors.back().rfind(answered ? "SaveProjectData could not write " + c.path + ": "
                                           : "SaveProject: the editor page did not take the save; " +
                                                 c.path + " was not written",
                                  0),
              0u)
        << errors.back();

    EXPECT_EQ(readFile(earlier), earlierBytes) << c.name;
    EXPECT_EQ(session->ProjectPath(), earlier) << c.name;
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n") << c.name;
    EXPECT_TRUE(temporariesBeside(dir.path()).empty()) << c.name;
    EXPECT_TRUE(namesBelow(session->Working() + "/compress_folder").empty()) << c.name;
    EXPECT_FALSE(exists(dir / "plain file/x.gf"));
    EXPECT_EQ(readFile(dir / "full folder.gf/inside.txt"), "x");
    session->Answer({Session::Button(0)});  // the alert
  }
}

// Right after start-up the editor holds no menu template yet (the page
// installs one as it sets itself up), so a save has nothing to save: it
// says so instead of blaming the disk, writes and removes nothing, and the
// same save works once a template is in.
TEST_F(SaveOpenTest, ASaveBeforeAnyTemplateSaysThereIsNothingToSave) {
  const std::string kept = dir / "kept.gf";
  writeFile(kept, "an earlier project");
  const std::string fresh = dir / "fresh.gf";
  for (const std::string& target : {fresh, kept}) {
    const size_t mark = session->Mark();
    const size_t refused = RefusedQuits();
    SaveAs(target);
    const auto alerts = session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog);
    ASSERT_EQ(alerts.size(), 1u) << target;
    EXPECT_EQ(JsonHelper::ReadStringToJson(alerts[0])["message"],
              "The project could not be saved to " + target +
                  ": the editor has no menu template yet, so there is nothing to save. Nothing "
                  "was written; save again once the editor shows its menu.")
        << target;
    EXPECT_EQ(RefusedQuits(), refused + 1) << target;
    EXPECT_TRUE(session->TextsOf(mark, eMsgPrefsSaveRecentProject).empty()) << target;
    EXPECT_EQ(session->ProjectPath(), "") << target;
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n") << target;
    session->Answer({Session::Button(0)});  // the alert
  }
  EXPECT_FALSE(exists(fresh));
  EXPECT_EQ(readFile(kept), "an earlier project");
  EXPECT_TRUE(temporariesBeside(dir.path()).empty());

  session->EditProject(image);
  const size_t mark = session->Mark();
  SaveAs(fresh);
  EXPECT_TRUE(session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog).empty());
  EXPECT_EQ(runProgram({"/usr/bin/unzip", "-tq", fresh}).exitCode, 0);
  EXPECT_EQ(session->ProjectPath(), fresh);
}

// A write that fails midway (the file size limit stands in for a full
// disk) leaves the earlier file as it was.
TEST_F(SaveOpenTest, AWriteFailingMidwayKeepsTheEarlierFile) {
  session->EditProject(image);
  const std::string target = dir / "big.gf";
  SaveAs(target);
  const std::string earlierBytes = readFile(target);
  ASSERT_EQ(session->Finish(), 0);

  // Each photo fits under the limit, the archive of both does not.
  const long limit = 1536 * 1024;
  writeFile(dir / "photo one.png", randomBytes(1024 * 1024, 2));
  writeFile(dir / "photo two.png", randomBytes(1024 * 1024, 3));
  session = std::make_unique<Session>(home, limit);
  session->EditProject(dir / "photo one.png");
  Json::Value upload(Json::objectValue);
  upload["file"] = dir / "photo two.png";
  upload["type"] = "{\"type\":\"icons\"}";
  session->Route(eControllerApp, eMsgAppUploadFile, upload);

  const size_t mark = session->Mark();
  SaveAs(target);
  EXPECT_EQ(readFile(target), earlierBytes);
  EXPECT_TRUE(temporariesBeside(dir.path()).empty());
  EXPECT_TRUE(namesBelow(session->Working() + "/compress_folder").empty());
  EXPECT_EQ(session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog).size(), 1u);
  EXPECT_TRUE(session->TextsOf(mark, eMsgPrefsSaveRecentProject).empty());
  EXPECT_NE(session->ProjectPath(), target);
}

// A photo in the working copy that the disk has no room for any more (the
// file size limit stands in for a full disk) cannot go into the save
// snapshot: the save fails and says so, and the project file keeps the
// photo, instead of being replaced by one without it.
TEST_F(SaveOpenTest, ASnapshotCutShortIsNotSavedAsTheProject) {
  const std::string photo = dir / "photo.png";
  writeFile(photo, randomBytes(2 * 1024 * 1024, 4));
  session->EditProject(photo);
  const std::string target = dir / "photo.gf";
  SaveAs(target);
  const std::string earlierBytes = readFile(target);
  ASSERT_TRUE(contains(entryNames(target), "images/uploads/icons/photo.png"));
  ASSERT_EQ(session->Finish(), 0);

  // The working copy holds the photo as before; the disk is fuller now.
  session = std::make_unique<Session>(home, 1536 * 1024);
  session->EditProject(image);
  writeFile(session->Template() + "/images/uploads/icons/photo.png", readFile(photo));
  const size_t mark = session->Mark();
  SaveAs(target);
  EXPECT_TRUE(readFile(target) == earlierBytes) << "the project file was replaced";
  EXPECT_TRUE(contains(entryNames(target), "images/uploads/icons/photo.png"));
  EXPECT_EQ(session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog).size(), 1u);
  EXPECT_TRUE(session->TextsOf(mark, eMsgPrefsSaveRecentProject).empty());
  EXPECT_FALSE(exists(session->Working() + "/preview"));
  EXPECT_TRUE(temporariesBeside(dir.path()).empty());
  session->Answer({Session::Button(0)});  // the alert
}

// The settings window was filled with the project as it was before the
// save; each of New, Open and Revert first takes the window's fields into
// the project (11110). The name the save gave must come through that, and
// so must what the user typed into the window. Each action is cancelled at
// its dialog, so only the refresh changes the project.
TEST_F(SaveOpenTest, TheSavedNameAndWhatWasTypedInTheSettingsSurviveNewOpenAndRevert) {
  session->EditProject(image);
  struct Case {
    std::string name;
    int message;
    bool changes;  // New asks only when there are changes; Open then asks too
    int cancel;    // the cancelling button of the dialog that opens
    std::string dialog;
  };
  const std::vector<Case> cases = {
      {"new", eMsgAppNewProject, true, 2, "alert"},
      {"open", eMsgAppOpenProject, false, 1, "open"},
      {"revert", eMsgAppRevertProject, false, 1, "alert"},
  };
  const auto runCancelled = [&](const Case& c) {
    session->SetChanges(c.changes);
    const size_t shown = session->Journal("ShowDialog").size();
    session->Answer({Session::Button(c.cancel)});
    session->Route(eControllerApp, c.message);
    const auto dialogs = session->Journal("ShowDialog");
    ASSERT_EQ(dialogs.size(), shown + 1) << c.name;
    EXPECT_EQ(dialogs.back()["kind"], c.dialog) << c.name;
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n") << c.name;
  };
  for (const auto& c : cases) {
    const std::string saved = "Spring " + c.name;
    SaveAs(dir / (saved + ".gf"));
    ASSERT_EQ(session->LayoutName(), saved);
    runCancelled(c);
    EXPECT_EQ(session->LayoutName(), saved) << c.name;
    EXPECT_EQ(session->ProjectPath(), dir / (saved + ".gf")) << c.name;

    // Typed into the window, which keeps the focus: the refresh takes it.
    const std::string typed = "Typed " + c.name;
    session->Route(eInterfaceSettings, eMsgSettingsShowWindow, R"({"view":18200})");
    Json::Value script(Json::objectValue);
    script["events"].append(Json::Value(Json::objectValue));
    script["events"][0]["window"] = "settings";
    script["events"][0]["event"] = "key";
    for (const auto& [control, value] :
         std::vector<std::pair<std::string, std::string>>{{"layout_name", typed},
                                                          {"user_email", c.name + "@example.com"}}) {
      Json::Value edit(Json::objectValue);
      edit["window"] = "settings";
      edit["event"] = "action";
      edit["control"] = control;
      edit["value"] = value;
      script["events"].append(edit);
    }
    session->Script(script);
    ASSERT_EQ(session->LayoutName(), saved) << "not taken before the refresh";
    runCancelled(c);
    const Json::Value project =
        JsonHelper::ReadStringToJson(session->Route(eControllerProject, eMsgProjectGetData));
    EXPECT_EQ(project["layout_name"], typed) << c.name;
    EXPECT_EQ(project["user_email"], c.name + "@example.com") << c.name;
  }

  // A revert carried out comes back to the name the saved file gave.
  SaveAs(dir / "Autumn.gf");
  session->Answer({Session::Button(0)});
  session->Route(eControllerApp, eMsgAppRevertProject);
  EXPECT_EQ(session->LayoutName(), "Autumn");
  EXPECT_EQ(session->ProjectPath(), dir / "Autumn.gf");
}

}  // namespace
}  // namespace gf::test
