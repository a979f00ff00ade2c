// Receiver 24000: the export into the chosen folder, the check for an
// earlier export, the folder chooser with its overwrite question, the
// result and help windows.
#include <algorithm>
#include <cctype>
#include <string>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Controllers/ProjectController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "ExportTestSupport.h"
#include "Interfaces/Export.h"
#include "Interfaces/IWebBrowser.h"

namespace gf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Puts the real ProjectController and Export on one rig, with a scripted page in the browser's
// place and spies for alerts, the app and help. A test names a layout, routes a request by its
// message number and judges the outcome from the files on disk, the messages in the rig's log and
// the calls recorded by the scripted toolkit. The layout name lives both in the fixture and in the
// project, and the two have to agree. The constructor attaches the controller before naming the
// layout, because naming routes a message to it.
struct ExportTest : ::testing::Test {
  ExportTest() {
    rig.Attach<ProjectController>(eControllerProject);
    rig.Attach<Export>(eInterfaceExport, rig.toolkit);
    Name("Menu A");
    // The callback reads the layout member when the page is asked to build, not now, so a later
    // Name() also changes what gets built.
    page.onBuildPreview = [this] { BuildPreview(rig.Working(), layout); };
    page.answers[eScriptExportDone] = R"({"list_images":"a.png"})";
    // The menu carries a stray "=\"\" after the closing quote of class, which the result window
    // has to drop, and an "extra" member to show that the rest of the answer is passed on to
    // 24104.
    page.answers[eScriptGetExportCode] = R"({"response":"<ul class=\"m\"\"=\"\"><li>é</li></ul>","extra":1})";
    // The chosen folder has to exist, since an export into a missing one fails instead of creating
    // it.
    boost::filesystem::create_directories(folder);
  }
  // Sets the name in both places: ExportFolder() and the preview builder use the member, while the
  // export asks the project for it with 10100. Assigning layout alone would make the expected
  // paths differ from the real ones.
  void Name(const std::string& name) {
    layout = name;
    Json::Value data(Json::objectValue);
    data["layout_name"] = name;
    rig.Route(eControllerProject, eMsgProjectSetData, data);
  }
  // Clears the log first, so that Alerts(), At() and SentTo() afterwards speak of this one
  // request. The parameter hides the fixture's folder member, which lets tests pass any other
  // place.
  std::string Route(int message, const std::string& folder) {
    rig.ClearLog();
    return rig.Route(eInterfaceExport, message, Compact(Member("path", folder)));
  }
  static Json::Value Member(const char* key, const std::string& value) {
    Json::Value object(Json::objectValue);
    object[key] = value;
    return object;
  }
  // Gathers the texts of the alerts logged since the last ClearLog(), in order. The button is
  // checked on the way, so a wrong label fails whichever test asks for the texts.
  std::vector<std::string> Alerts() const {
    std::vector<std::string> texts;
    for (const Sent& sent : rig.SentTo(eMsgAlertsDisplayEditorAlertDialog)) {
      const Json::Value alert = Parse(sent.text);
      EXPECT_EQ(alert["okButton"], "OK");
      texts.push_back(alert["message"].asString());
    }
    return texts;
  }
  // Where in the trail a message first stands (-1 when it is not there).
  int At(const std::string& step, int from = 0) const {
    // Steps are written "receiver/message". The start is clamped to the trail's length, so a start
    // past the end yields -1 instead of an iterator out of range.
    const auto trail = rig.Trail();
    const auto found = std::find(trail.begin() + std::min<size_t>(from, trail.size()), trail.end(), step);
    return found == trail.end() ? -1 : static_cast<int>(found - trail.begin());
  }
  std::string ExportFolder() const { return folder + "/" + layout + "_exported"; }
  void Script(const std::string& script) { ASSERT_EQ(rig.toolkit.AddScript(Parse(script)), ""); }

  // Has to stay the first member: the initializers below attach receivers to it and take a path
  // from its home, and members are initialized in the order they are declared.
  CoreRig rig;
  FakePage& page = rig.Attach<FakePage>(eInterfaceWebBrowser);
  Spy& alerts = rig.Stub(eInterfaceAlerts);
  Spy& app = rig.Stub(eControllerApp);
  Spy& help = rig.Stub(eInterfaceHelp);
  std::string layout;
  // Has to lie outside rig.Working(), where exports are refused.
  std::string folder = rig.home.Root() + "/chosen";
};

TEST_F(ExportTest, ExportReplacesAnEarlierExportAndShowsTheResult) {
  CoreRig::WriteFile(ExportFolder() + "/Menu A.html", "old page");
  // The export folder is replaced as a whole and not merged into, so even this file is gone
  // afterwards; the exact set of names expected below does not hold it.
  CoreRig::WriteFile(ExportFolder() + "/mine.txt", "the user's");
  CoreRig::WriteFile(rig.Working() + "/preview/stale.txt", "old preview");

  EXPECT_EQ(Route(eMsgExportFiles, folder), "");

  EXPECT_EQ(FilesBelow(ExportFolder()),
            (std::set<std::string>{"Menu A.html", "Menu A/stylesheets/button-style.css", "Menu A/images/a.png",
                                   "Menu A/images/sub/d.png"}));
  EXPECT_EQ(CoreRig::ReadFile(ExportFolder() + "/Menu A.html"), "<html>the page</html>");
  // No staging or set-aside folder is left behind.
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"Menu A_exported"});
  EXPECT_FALSE(CoreRig::Exists(rig.Working() + "/preview/stale.txt"));
  EXPECT_THAT(Alerts(), IsEmpty());

  // The preview is removed before the page rebuilds it, and the menu code
  // is asked for only once the export is written.
  const int removed = At("13000/13106");
  const int rebuilt = At("14000/14100");
  const int exported = At("10000/10109");
  // The rebuild and the later page calls are the same step "14000/14100", so this search begins
  // one past the rebuild. It finds the next page call whatever its method; that the last one asks
  // for the menu code is checked through calls.back().
  const int code = At("14000/14100", rebuilt + 1);
  const int shown = At("24000/24104");
  // Entry 0 is the export request itself; entry 1 shows that the project's name is read before
  // anything is removed.
  EXPECT_EQ(rig.Trail().at(1), "10000/10100");
  // At() gives -1 for a step that is absent. With removed at 0 or more and each position greater
  // than the one before, the chain also proves that all five steps took place.
  EXPECT_TRUE(removed >= 0 && removed < rebuilt && rebuilt < exported && exported < code && code < shown)
      << ::testing::PrintToString(rig.Trail());
  const auto calls = rig.SentTo(eMsgWebBrowserSendMessage);
  // The params are a JSON text inside the JSON, with a line end of their own, hence the double
  // escaping. The comparison is byte for byte, so a change in how the request is written shows
  // here.
  EXPECT_EQ(calls.front().text, "{\"method\":14211,\"params\":\"{\\\"type\\\":\\\"Preview\\\"}\\n\"}\n");
  EXPECT_EQ(calls.back().text, "{\"method\":14216,\"params\":\"{\\\"type\\\":\\\"\\\"}\\n\"}\n");
  EXPECT_EQ(Parse(rig.SentTo(eMsgFileSystemRemoveDir).front().text)["path"], rig.Working() + "/preview");

  const auto result = rig.SentTo(eMsgExportShowExportDialog);
  ASSERT_EQ(result.size(), 1u);
  const Json::Value shownRequest = Parse(result[0].text);
  // The stray attribute travels unchanged in the request and is dropped on the way to the window:
  // here class=\"m\"\"=\"\", in the menu control below class=\"m\".
  EXPECT_EQ(shownRequest["contentMenu"], "<ul class=\"m\"\"=\"\"><li>é</li></ul>");
  EXPECT_EQ(shownRequest["path"], ExportFolder());
  EXPECT_EQ(shownRequest["extra"], 1);

  // Keyed by control name, so the last value set for a control wins, which is the one the user
  // would see.
  std::map<std::string, std::string> controls;
  for (const Json::Value& set : rig.Calls("SetControlValue"))
    if (set["window"] == "export_result") controls[set["control"].asString()] = set["value"].asString();
  EXPECT_EQ(controls["menu"], "<ul class=\"m\"><li>é</li></ul>");
  EXPECT_EQ(controls["path"], ExportFolder());
  EXPECT_EQ(controls["head"],
            "<!-- Start of the headers for Quillfern Glintforge -->\n"
            "<link rel='stylesheet' type='text/css' href ='Menu%20A/stylesheets/button-style.css'>\n"
            "<!-- End of the headers for Quillfern Glintforge -->");
  ASSERT_FALSE(rig.Calls("ShowWindow").empty());
  EXPECT_EQ(rig.Calls("ShowWindow").back()["window"], "export_result");
}

// Breaks the preview in two ways and expects the same outcome for both: the old files untouched,
// one alert that is also logged, and neither a request for the menu code nor a result window.
TEST_F(ExportTest, AFailedExportLeavesTheEarlierExportAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
  };
  // Each case assigns the build callback afresh, so neither depends on what the other left behind.
  // The second builds a whole preview and then takes the page out, which leaves folders that look
  // complete except for the one file the export cannot do without.
  const Case cases[] = {
      {"the page builds no preview", [this] { page.onBuildPreview = nullptr; }},
      {"the preview lacks the page", [this] {
         page.onBuildPreview = [this] {
           BuildPreview(rig.Working(), layout);
           boost::filesystem::remove(rig.Working() + "/preview/" + layout + ".html");
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again in each round, so that both cases start from the same earlier export.
    CoreRig::WriteFile(ExportFolder() + "/Menu A.html", "old page");
    CoreRig::WriteFile(ExportFolder() + "/mine.txt", "the user's");
    c.breakIt();

    EXPECT_EQ(Route(eMsgExportFiles, folder), "");
    EXPECT_EQ(FilesBelow(ExportFolder()), (std::set<std::string>{"Menu A.html", "mine.txt"}));
    EXPECT_EQ(CoreRig::ReadFile(ExportFolder() + "/Menu A.html"), "old page");
    // A failure may not leave a half-built or set-aside folder beside the earlier export either.
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"Menu A_exported"});
    const std::string message = "The export to " + ExportFolder() + " failed; the folder was not changed.";
    EXPECT_THAT(Alerts(), ElementsAre(message));
    EXPECT_THAT(rig.Logged(), ::testing::Contains(message));
    for (const Sent& call : rig.SentTo(eMsgWebBrowserSendMessage))
      EXPECT_NE(Parse(call.text)["method"], eScriptGetExportCode);
    EXPECT_THAT(rig.SentTo(eMsgExportShowExportDialog), IsEmpty());
  }
}

TEST_F(ExportTest, AChosenFolderThatIsMissingOrRelativeFailsWithoutWriting) {
  // The alert repeats the choice as it was given: the empty one reads "/Menu A_exported". A
  // relative path is refused and not resolved against the current folder, and the missing folder
  // is not created.
  for (const std::string& chosen : {rig.home.Root() + "/missing", std::string("relative"), std::string()}) {
    SCOPED_TRACE(chosen);
    EXPECT_EQ(Route(eMsgExportFiles, chosen), "");
    EXPECT_THAT(Alerts(), ElementsAre("The export to " + chosen + "/Menu A_exported failed; the folder was not changed."));
    EXPECT_FALSE(CoreRig::Exists(rig.home.Root() + "/missing"));
    EXPECT_THAT(rig.SentTo(eMsgProjectExportData), IsEmpty());
  }
}

TEST_F(ExportTest, ALayoutNameThatCannotNameAFolderIsRefusedBeforeAnythingIsRemoved) {
  CoreRig::WriteFile(rig.Working() + "/preview/kept.txt", "kept");
  // The name as shown differs from the name itself just for the control character: the line feed,
  // 0x0A, appears as U+240A, so that the alert stays on one line.
  const struct {
    std::string name;
    std::string shown;
    const char* fault;
  } cases[] = {
      {"..", "..", "\"..\" names a folder of its own"},
      {".", ".", "\".\" names a folder of its own"},
      {"", "", "it is empty"},
      {" ", " ", "it is only blanks"},
      {"a/b", "a/b", "it holds \"/\""},
      {"../x", "../x", "it holds \"/\""},
      {"new\nline", "new\u240aline", "it holds a control character"},
  };
  for (const auto& [name, shown, fault] : cases) {
    SCOPED_TRACE("layout \"" + name + "\"");
    Name(name);
    // Lays an earlier export where the plain joining of the name would lead. For "../x" that is
    // beside the chosen folder and not in it, yet still below the home, so the comparison of the
    // whole home covers it.
    CoreRig::WriteFile(folder + "/" + name + "_exported/kept.txt", "kept");
    const auto before = FilesBelow(rig.home.Root());

    EXPECT_EQ(Route(eMsgExportFiles, folder), "");
    // The exact trail is the export request, the reading of the project and the alert. A removal
    // of the preview or a call to the page would add a step and fail here.
    EXPECT_THAT(rig.Trail(), ElementsAre("24000/24100", "10000/10100", "17000/17100"));
    EXPECT_THAT(Alerts(), ElementsAre("The layout name \u201c" + shown +
                                      "\u201d cannot name the exported folder and page: " + fault +
                                      ". Change it in the project settings and export again."));
    EXPECT_EQ(FilesBelow(rig.home.Root()), before);
    // Nor does an earlier export of that name count.
    EXPECT_EQ(Route(eMsgExportCheckExists, folder), "{\"exists\":false}\n");
    boost::filesystem::remove_all(folder);
  }
}

// Pasted into the user's page beside the export folder, the head snippet
// leads to the exported stylesheet whatever the layout is called: read as
// a browser reads it, the link ends at the attribute's quote and its path
// at "#" or "?".
TEST_F(ExportTest, TheHeadSnippetLinksToTheExportedStylesheetWhateverTheLayoutName) {
  // Takes the link out of the snippet and cuts it before decoding it. The order matters: "Menu #2"
  // arrives as Menu%20%232, and decoding first would bring back the "#" and cut the path to "Menu
  // ". Without the opening text it returns an empty path, which fails the comparison.
  const auto linkedPath = [](const std::string& head) {
    const std::string open = "href ='";
    const size_t start = head.find(open);
    if (start == std::string::npos) return std::string();
    std::string value = head.substr(start + open.size());
    // An apostrophe left bare in the name would end the link here: "Joe's Menu" would shrink to
    // "Joe".
    value = value.substr(0, value.find('\''));
    value = value.substr(0, value.find_first_of("#?"));
    std::string path;
    for (size_t i = 0; i < value.size(); ++i) {
      // Decodes a "%" only when two hex digits follow within the text; otherwise it is kept as a
      // plain character.
      if (value[i] == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
        // One byte at a time: %C3%A9 gives the bytes 0xC3 and 0xA9, which together are the UTF-8
        // form of é.
        path += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += value[i];
      }
    }
    return path;
  };
  // Covers a space, the attribute's own quote, "#", "?" with "%", and bytes beyond ASCII together
  // with double quotes.
  for (const std::string name : {"Menu A", "Joe's Menu", "Menu #2", "What? 50% off", "Caf\xC3\xA9 \"Nord\""}) {
    SCOPED_TRACE(name);
    Name(name);
    Route(eMsgExportFiles, folder);
    std::string head;
    for (const Json::Value& set : rig.Calls("SetControlValue"))
      if (set["window"] == "export_result" && set["control"] == "head") head = set["value"].asString();
    const std::string linked = linkedPath(head);
    EXPECT_EQ(linked, name + "/stylesheets/button-style.css") << head;
    // The link is relative, so it is resolved against the export folder, where the page lies.
    EXPECT_TRUE(CoreRig::Exists(ExportFolder() + "/" + linked)) << head;
  }
}

// The program clears the parts of its working folder as the user works
// and saves its template into the project: an export chosen anywhere in
// it, directly or through a link, is refused before anything is touched.
TEST_F(ExportTest, AFolderInsideTheWorkingFolderIsRefusedBeforeAnythingIsTouched) {
  CoreRig::WriteFile(rig.Working() + "/preview/kept.txt", "kept");
  CoreRig::WriteFile(rig.Working() + "/editor/users/templates/stylesheets/template.css", "kept");
  const std::string link = rig.home.Root() + "/to-templates";
  boost::filesystem::create_symlink(rig.Working() + "/editor/users/templates", link);
  // Comparing spellings would not be enough: one choice passes through "..", and the link's own
  // path lies outside the working folder although it leads inside. The alert names the folder as
  // chosen, not as resolved.
  for (const std::string& chosen : {rig.Working(), rig.Working() + "/preview", rig.Working() + "/editor/users/templates",
                                    rig.Working() + "/editor/users/templates/images/..", link}) {
    SCOPED_TRACE(chosen);
    const auto before = FilesBelow(rig.home.Root());
    EXPECT_EQ(Route(eMsgExportFiles, chosen), "");
    const std::string message = "The export cannot go into " + chosen +
                                ": Glintforge keeps its working files there and removes them as you work. "
                                "Choose another folder and export again.";
    EXPECT_THAT(Alerts(), ElementsAre(message));
    EXPECT_THAT(rig.Logged(), ::testing::Contains(message));
    // The refusal comes before the preview is removed, the page is called or the project is
    // exported, and the file lists before and after have to match.
    EXPECT_THAT(rig.SentTo(eMsgFileSystemRemoveDir), IsEmpty());
    EXPECT_THAT(rig.SentTo(eMsgWebBrowserSendMessage), IsEmpty());
    EXPECT_THAT(rig.SentTo(eMsgProjectExportData), IsEmpty());
    EXPECT_EQ(FilesBelow(rig.home.Root()), before);
  }
  // Beside the working folder is no place inside it.
  const std::string beside = rig.Working() + "2";
  // This path begins with the same characters as the working folder's, so a check by text prefix
  // would wrongly refuse it.
  boost::filesystem::create_directories(beside);
  EXPECT_EQ(Route(eMsgExportFiles, beside), "");
  EXPECT_THAT(Alerts(), IsEmpty());
  EXPECT_TRUE(CoreRig::Exists(beside + "/Menu A_exported/Menu A.html"));
}

// The answer follows the file system: a plain file in the way counts as existing, while a link
// whose target is missing does not, because the check looks through the link.
TEST_F(ExportTest, CheckExportExistsAsksAboutTheExportFolderWhateverItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool exists;
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, false},
      {"a folder", [](const std::string& path) { boost::filesystem::create_directories(path); }, true},
      {"a file", [](const std::string& path) { CoreRig::WriteFile(path, "x"); }, true},
      {"a dangling link",
       [](const std::string& path) { boost::filesystem::create_symlink("/nonexistent-target", path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boost::filesystem::remove_all(folder);
    boost::filesystem::create_directories(folder);
    c.make(ExportFolder());
    EXPECT_EQ(Parse(Route(eMsgExportCheckExists, folder))["exists"], c.exists);
    // The receiver passes the question on to the file system's receiver, with the export folder's
    // path and not the chosen folder's.
    EXPECT_EQ(Parse(rig.SentTo(eMsgFileSystemFileExists).at(0).text)["path"], ExportFolder());
  }
}

TEST_F(ExportTest, RequestsWithoutAPathAreRefusedWithTheHandlersName) {
  // No member, a member of the wrong type, an array in place of an object, and text that is not
  // JSON. All four are handled alike.
  for (const char* request : {"{}", "{\"path\":[]}", "[]", "not json"}) {
    SCOPED_TRACE(request);
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportFiles, request), "");
    EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportCheckExists, request), "");
    EXPECT_THAT(rig.Logged(), ElementsAre("Missing \"path\" param on ExportFiles",
                                          "Missing \"path\" param on CheckExportExists"));
    // Nothing follows the two requests themselves: the path is checked before the project is asked
    // for its name. The existence check answers with an empty text here, not with "exists": false.
    EXPECT_THAT(rig.Trail(), ElementsAre("24000/24100", "24000/24101"));
  }
}

// The files are already written when the page is asked for its code, so a useless answer costs the
// menu text and nothing else: the result window is still requested, with the right path. A number
// is turned into text, so 12 becomes "12"; an object, an array or null gives an empty menu.
TEST_F(ExportTest, ThePagesMenuCodeAnswerMayBeAnything) {
  struct Case {
    const char* answer;
    const char* menu;
  };
  const Case cases[] = {
      {"", ""},
      {IWebBrowser::kPageFailReply, ""},
      {"[1,2]", ""},
      {R"({"response":{"a":1}})", ""},
      {R"({"response":null})", ""},
      {R"({"response":12})", "12"},
      {R"({"response":"<a>x</a>"})", "<a>x</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    page.answers[eScriptGetExportCode] = c.answer;
    Route(eMsgExportFiles, folder);
    const auto result = rig.SentTo(eMsgExportShowExportDialog);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(Parse(result[0].text)["contentMenu"], c.menu);
    EXPECT_EQ(Parse(result[0].text)["path"], ExportFolder());
  }
}

// What goes is a "=\"\" standing directly after a closing quote: class=\"x\"\"=\"\" becomes
// class=\"x\". In checked=\"\" no quote stands before the equals sign, so it stays. The second
// case has two strays, so removing just the first would fail.
TEST_F(ExportTest, TheResultWindowDropsEveryStrayEmptyAttribute) {
  struct Case {
    const char* menu;
    const char* shown;
  };
  const Case cases[] = {
      {R"(<a class="x""="">m</a>)", R"(<a class="x">m</a>)"},
      {R"(<a b="1""="" c="2""="">m</a>)", R"(<a b="1" c="2">m</a>)"},
      {R"(<input checked="">)", R"(<input checked="">)"},  // ="" alone stays
      {"<a>plain</a>", "<a>plain</a>"},
  };
  Name("My Menu #2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    Json::Value request(Json::objectValue);
    request["contentMenu"] = c.menu;
    // Holds the same name as the project, "My Menu #2"; change the two together, or the expected
    // link no longer fits both.
    request["path"] = "/x/My Menu #2_exported";
    EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportShowExportDialog, request), "");
    std::map<std::string, std::string> controls;
    for (const Json::Value& set : rig.Calls("SetControlValue")) controls[set["control"].asString()] = set["value"].asString();
    EXPECT_EQ(controls["menu"], c.shown);
    EXPECT_EQ(controls["path"], "/x/My Menu #2_exported");
    // The layout name enters the link encoded, as in the exported page.
    EXPECT_NE(controls["head"].find("href ='My%20Menu%20%232/stylesheets/button-style.css'>"), std::string::npos);
  }
  // Missing members show empty texts.
  EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportShowExportDialog, "{}"), "");
  const auto sets = rig.Calls("SetControlValue");
  // Guards the unsigned subtractions below, which would wrap around with fewer than three calls.
  // Counting from the end picks out this last request, whose menu is set third from last and path
  // second from last.
  ASSERT_GE(sets.size(), 3u);
  EXPECT_EQ(sets[sets.size() - 3]["control"], "menu");
  EXPECT_EQ(sets[sets.size() - 3]["value"], "");
  EXPECT_EQ(sets[sets.size() - 2]["control"], "path");
  EXPECT_EQ(sets[sets.size() - 2]["value"], "");
}

TEST_F(ExportTest, SelectDirShowsTheChooserAndHelpShowsTheExportHelpWindow) {
  rig.ClearLog();
  // The request text is not read, so something that is not JSON does no harm. The reply comes at
  // once; the user's choice is reported later, by messages to the app.
  EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportSelectDirDialog, "ignored"), "{}");
  const auto dialogs = rig.Calls("ShowDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]["kind"], "folder");
  EXPECT_EQ(dialogs[0]["prompt"], "Export");
  EXPECT_EQ(dialogs[0]["can_create_folders"], true);
  EXPECT_EQ(dialogs[0]["sheet"], true);
  EXPECT_EQ(rig.Calls("ShowWindow").at(0)["window"], "main");

  EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportShowHelpDialog, ""), "");
  EXPECT_EQ(rig.Calls("ShowWindow").back()["window"], "export_help");
  // The platform's window replaces the base body's help dialog.
  EXPECT_THAT(rig.SentTo(eMsgHelpDisplayHelpDialog), IsEmpty());
}

// The buttons of the result, help and success windows.
TEST_F(ExportTest, TheWindowsButtonsCopyOpenAndHelp) {
  Json::Value request(Json::objectValue);
  request["contentMenu"] = "<ul>é</ul>";
  request["path"] = "/x/Menu A_exported";
  rig.Route(eInterfaceExport, eMsgExportShowExportDialog, request);
  // No request opens the success window in this test, so its path is filled in directly. Its
  // button takes the folder from its own window's control, which is why the two opened paths
  // differ, /x and /y.
  rig.toolkit.SetControlValue("export_success", "path", "/y/Menu A_exported");
  // From here on the log holds just what the clicks cause.
  rig.ClearLog();
  // Queues one action event and drains the toolkit so that it has been handled before the next
  // check. An ASSERT in a lambda leaves the lambda and not the test, so the test goes on after a
  // failed one.
  const auto click = [this](const char* window, const char* control) {
    Json::Value script = Parse(R"({"events":[{"event":"action"}]})");
    script["events"][0]["window"] = window;
    script["events"][0]["control"] = control;
    ASSERT_EQ(rig.toolkit.AddScript(script), "");
    rig.toolkit.Drain();
  };
  click("export_result", "copy_head");
  EXPECT_EQ(rig.toolkit.ClipboardText(), Export::HeadSnippet("Menu A"));
  click("export_result", "copy_menu");
  EXPECT_EQ(rig.toolkit.ClipboardText(), "<ul>é</ul>");
  click("export_result", "open_folder");
  click("export_success", "open_folder");
  const auto opened = rig.SentTo(eMsgFileSystemOpenFile);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(Parse(opened[0].text)["path"], "/x/Menu A_exported");
  EXPECT_EQ(Parse(opened[1].text)["path"], "/y/Menu A_exported");
  click("export_result", "help");
  click("export_success", "help");
  // The help buttons go through the receiver's own message 24103, one per click, instead of
  // opening the window themselves.
  EXPECT_EQ(rig.SentTo(eMsgExportShowHelpDialog).size(), 2u);
  EXPECT_EQ(rig.Calls("ShowWindow").back()["window"], "export_help");
  click("export_help", "close");
  EXPECT_EQ(rig.Calls("HideWindow").back()["window"], "export_help");
  // The help window draws no link: its link does nothing.
  for (const auto& set : rig.Calls("SetControlValue"))
    EXPECT_NE(set["control"], "link");
}

// What the user does in the chooser and the overwrite question, and what
// the pending action hears of it.
TEST(ExportChooserTest, TheChooserContinuesOrDropsThePendingAction) {
  struct Case {
    const char* what;
    // Whether an export folder of this layout already lies in the chosen place, which is what
    // brings up the overwrite question.
    bool earlier;
    std::vector<std::string> answers;  // "button" or "button path" per dialog
    std::vector<std::string> expected;  // "11109 <path>" or "11108"
    size_t dialogs;
  };
  const std::string folder = "/caf\xC3\xA9";  // below the home; a composed é
  const Case cases[] = {
      {"cancelled", false, {"1"}, {"11108"}, 1},
      {"new folder", false, {"0 " + folder}, {"11109 " + folder}, 1},
      {"overwrite confirmed", true, {"0 " + folder, "0"}, {"11109 " + folder}, 2},
      // The chooser stays open under the question: no second chooser.
      {"overwrite refused, then cancelled", true, {"0 " + folder, "1", "1"}, {"11108"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig in each round, so that no answer, dialog or message of one case reaches the
    // next.
    CoreRig rig;
    rig.Attach<ProjectController>(eControllerProject);
    rig.Attach<Export>(eInterfaceExport, rig.toolkit);
    rig.Stub(eControllerApp);
    rig.Route(eControllerProject, eMsgProjectSetData, Parse(R"({"layout_name":"Menu A"})"));
    const std::string chosen = rig.home.Root() + folder;
    if (c.earlier) boost::filesystem::create_directories(chosen + "/Menu A_exported");
    Json::Value script(Json::objectValue);
    for (const std::string& answer : c.answers) {
      Json::Value entry(Json::objectValue);
      // The first character is the button, 0 to confirm and 1 to cancel; a path, if there is one,
      // starts at index 2 after the blank. "0 /café" thus presses button 0 with that folder below
      // the home.
      entry["button"] = answer[0] - '0';
      if (answer.size() > 2) entry["path"] = rig.home.Root() + answer.substr(2);
      script["dialogs"].append(entry);
    }
    ASSERT_EQ(rig.toolkit.AddScript(script), "");

    rig.Route(eInterfaceExport, eMsgExportSelectDirDialog, "");
    // The request above returns before the scripted answers are played; draining runs them through
    // to the end.
    rig.toolkit.Drain();

    std::vector<std::string> heard;
    // Collects each message sent to the app, not just the two expected ones, so a second or an
    // unforeseen one makes the lists differ.
    for (const Sent& sent : rig.Log()) {
      if (sent.receiver != eControllerApp) continue;
      heard.push_back(sent.message == eMsgAppDoFinishProjectAction
                          ? "11108"
                          : std::to_string(sent.message) + " " + Parse(sent.text)["path"].asString());
    }
    // The table cannot know the home, which differs per rig, so it is put in here: "11109 " is six
    // characters, and substr(6) leaves the path below the home.
    std::vector<std::string> expected;
    for (const std::string& e : c.expected)
      expected.push_back(e == "11108" ? e : "11109 " + rig.home.Root() + e.substr(6));
    EXPECT_EQ(heard, expected);
    const auto dialogs = rig.Calls("ShowDialog");
    ASSERT_EQ(dialogs.size(), c.dialogs);
    if (!c.earlier) continue;
    // Entry 0 is the chooser itself, entry 1 the question asked on top of it.
    const Json::Value& question = dialogs.at(1);
    EXPECT_EQ(question["kind"], "alert");
    EXPECT_EQ(question["message"], "Do you want to overwrite existing files?");
    EXPECT_EQ(question["informative"], "Any changes made to a previous export will be lost");
    EXPECT_EQ(question["buttons"], Parse(R"(["OK","Cancel"])"));
    EXPECT_EQ(question["icon"], std::string(GF_SHARE_DIR) + "/alert_64.png");
    // OK lets the chooser close with the folder; Cancel keeps it open.
    const auto checks = rig.Calls("PanelCheck");
    ASSERT_EQ(checks.size(), 1u);
    // The second scripted answer is the one to the question: "0" lets the chooser accept the
    // folder, "1" makes it refuse and wait for another answer.
    EXPECT_EQ(checks[0]["accept"], c.answers[1] == "0");
    // The check names the folder byte for byte.
    EXPECT_EQ(Parse(rig.SentTo(eMsgExportCheckExists).at(0).text)["path"], chosen);
  }
}

// A platform class that keeps the base body of 24103.
class BaseHelpExport final : public IExport {
 public:
  // The three overrides do nothing, as the test below sends just 24103, whose body is inherited
  // from IExport.
  explicit BaseHelpExport(DispatcherManager* router) : IExport(router) {}
  void showExportDirDialog() override {}
  void showSuccessExport(const std::string&) override {}
  std::string ShowExportDialog(const std::string&) override { return {}; }
};

// Without a help window of the platform's own, the base class turns the request into a dialog
// request to the help receiver, here a stub whose log is read back. The request text has no
// influence on it.
TEST(ExportHelpTest, TheBaseBodySendsTheExportHelpToTheHelpReceiver) {
  CoreRig rig;
  rig.Attach<BaseHelpExport>(eInterfaceExport);
  rig.Stub(eInterfaceHelp);
  EXPECT_EQ(rig.Route(eInterfaceExport, eMsgExportShowHelpDialog, "anything"), "");
  const auto sent = rig.SentTo(eMsgHelpDisplayHelpDialog);
  ASSERT_EQ(sent.size(), 1u);
  const Json::Value help = Parse(sent[0].text);
  EXPECT_EQ(help["bold_message"], "Export Help");
  EXPECT_EQ(help["message"],
            "Glintforge has exported all the form files to the folder you just specified. Now you just need to "
            "upload those files to your server.\n\nPlease ensure that you are uploading the contents of the "
            "folder and not the folder itself.");
  EXPECT_EQ(help["helpText"], "Click here for more help with the manual export process");
  EXPECT_EQ(help["okButton"], "OK");
  // rfind with position 0 tests the beginning of the text, so just the scheme is fixed here and
  // the rest of the address may change.
  EXPECT_EQ(help["helpURL"].asString().rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace gf::test
