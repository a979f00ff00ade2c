// Export and browser preview through gf-dispatch: the application's own
// receivers on the scripted toolkit, a scripted editor page that rebuilds
// the preview through the file system as the real page does, and the
// build tree's resources.
#include <sstream>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CoreRig.h"
#include "DriverHome.h"
#include "DriverProcess.h"
#include "ExportTestSupport.h"
#include "TestTime.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

using ::testing::IsEmpty;

// The seventeen items the export removes, relative to the export folder;
// "L" stands for the layout name.
const char* const kRemoved[] = {
    "images", "js", "stylesheets", "L/default", "L/javascript", "L/images/uploads", "L/themes",
    "L/images/arrow_down.png", "L/images/checkbox_off_16.png", "L/images/checkbox_on_16.png",
    "L/stylesheets/google_fonts.css", "L/stylesheets/icons.css", "L/stylesheets/theme.css",
    "L/stylesheets/saved_style.css", "L/stylesheets/win_ui.css", "L/stylesheets/style.css",
    "L/stylesheets/layout.css",
};

std::string Line(int receiver, int message, const std::string& text) { return DriverLine(receiver, message, text); }

std::string Line(int receiver, int message, const Json::Value& request) {
  return Line(receiver, message, Compact(request));
}

std::string Line(int receiver, int message, const char* text) { return Line(receiver, message, std::string(text)); }

Json::Value Reply(const std::string& answer) { return Parse(Parse(answer)["reply"].asString()); }

std::string Script(const Json::Value& script) {
  Json::Value line(Json::objectValue);
  line["script"] = script;
  std::string compact = Compact(line);
  compact.pop_back();
  return compact;
}

Json::Value PageScript(const std::string& layoutInLink) {
  Json::Value script(Json::objectValue);
  script["page"] = EditorPageScript(layoutInLink);
  return script;
}

struct ExportDriverTest : ::testing::Test {
  explicit ExportDriverTest(const std::string& homeName = "") : home(homeName) { fs::create_directories(chosen); }
  std::vector<std::string> Env() const { return home.Env(); }
  std::string Working() const { return home.Working(); }
  std::string LogText() const { return home.LogText(); }
  std::vector<Json::Value> Journal(const std::string& call) const { return home.Journal(call); }
  // The template applied and two images uploaded into it, as the user's
  // editing leaves the working folder.
  void Edit(DriverProcess& driver) {
    ASSERT_EQ(driver.Request(Line(11000, 11118, R"({"params":"horizontal_menu"})")), "{\"reply\":\"\"}");
    for (const char* image : {"bg.png", "unused.png"})
      CoreRig::WriteFile(Working() + "/editor/users/templates/images/" + image, image);
  }
  std::string Links(const std::string& exportFolder, const std::string& layout) const {
    const RunResult r = runProgram({std::string(GF_SOURCE_DIR) + "/tests/export/check_export_links.py",
                                    exportFolder, layout + ".html"});
    return std::to_string(r.exitCode) + "\n" + r.out + r.err;
  }

  DriverHome home;
  std::string chosen = home.Root() + "/sites";
  std::string journal = home.JournalPath();
};

TEST_F(ExportDriverTest, ExportingASavedProjectReplacesTheEarlierExport) {
  const std::string exportFolder = chosen + "/Menu A_exported";
  CoreRig::WriteFile(exportFolder + "/Menu A.html", "earlier page");
  CoreRig::WriteFile(exportFolder + "/index.html", "earlier index");
  CoreRig::WriteFile(exportFolder + "/Menu A/images/old.png", "earlier image");

  DriverProcess driver({"--journal", journal}, Env());
  Edit(driver);
  Json::Value script = PageScript("Menu%20A");
  script["page"]["14215"]["returns"] = "";
  script["page"]["14215"]["requests"].append(EditorSnapshotRequest());
  ASSERT_EQ(driver.Request(Script(script)), "{\"ok\":true}");
  const std::string project = home.Root() + "/Menu A.gf";
  driver.Request(Line(26000, 26102, Parse("{\"path\":\"" + project + "\"}")));
  ASSERT_TRUE(CoreRig::Exists(project));
  ASSERT_EQ(Reply(driver.Request(Line(10000, 10100, "")))["layout_name"], "Menu A");

  // The chooser confirms the folder; the overwrite sheet gets "OK".
  ASSERT_EQ(driver.Request(Script(Parse("{\"dialogs\":[{\"button\":0,\"path\":\"" + chosen +
                                        "\"},{\"button\":0}]}"))),
            "{\"ok\":true}");
  driver.Request(Line(11000, 11107, ""));
  EXPECT_EQ(Reply(driver.Request(Line(11000, 11120, "")))["enum"], 11200);
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  EXPECT_FALSE(hasSanitizerReport(driver.Errors())) << driver.Errors();

  const auto files = FilesBelow(exportFolder);
  EXPECT_TRUE(files.count("Menu A.html"));
  EXPECT_TRUE(files.count("Menu A/stylesheets/button-style.css"));
  EXPECT_FALSE(files.count("index.html"));
  EXPECT_FALSE(files.count("Menu A/images/old.png"));
  EXPECT_NE(CoreRig::ReadFile(exportFolder + "/Menu A.html"), "earlier page");
  for (std::string removed : kRemoved) {
    if (removed.rfind("L/", 0) == 0) removed = "Menu A/" + removed.substr(2);
    EXPECT_FALSE(fs::exists(exportFolder + "/" + removed)) << removed;
  }
  EXPECT_EQ(FilesBelow(exportFolder + "/Menu A/images"), std::set<std::string>{"bg.png"});
  EXPECT_EQ(NamesIn(chosen), std::set<std::string>{"Menu A_exported"});
  EXPECT_EQ(Links(exportFolder, "Menu A").substr(0, 2), "0\n") << Links(exportFolder, "Menu A");

  const auto dialogs = Journal("ShowDialog");
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0]["prompt"], "Export");
  EXPECT_EQ(dialogs[1]["message"], "Do you want to overwrite existing files?");
  std::map<std::string, std::string> result;
  for (const Json::Value& set : Journal("SetControlValue"))
    if (set["window"] == "export_result") result[set["control"].asString()] = set["value"].asString();
  EXPECT_EQ(result["menu"], "<ul class=\"nav\"><li>Home</li></ul>");
  EXPECT_EQ(result["path"], exportFolder);
  EXPECT_EQ(result["head"],
            "<!-- Start of the headers for Quillfern Glintforge -->\n"
            "<link rel='stylesheet' type='text/css' href ='Menu%20A/stylesheets/button-style.css'>\n"
            "<!-- End of the headers for Quillfern Glintforge -->");
}

// Every link of the exported page leads to a file of the export; a name
// that cannot be a folder is refused before anything is touched.
TEST_F(ExportDriverTest, TheExportedPageLinksOnlyToItsOwnFiles) {
  struct Case {
    const char* layout;
    const char* inLink;
    const char* fault;  // nullptr: exported
  };
  // The longest name whose export folder, and the hidden folder the export
  // is built in, still fit a file name; one byte more does not.
  const std::string longest(225, 'm');
  const std::string tooLong(226, 'm');
  const Case cases[] = {
      {"Menu A", "Menu%20A", nullptr},
      {".x", ".x", nullptr},
      {longest.c_str(), longest.c_str(), nullptr},
      {tooLong.c_str(), tooLong.c_str(), "it is longer than 225 bytes"},
      {"..", "..", "\"..\" names a folder of its own"},
      {"", "", "it is empty"},
      {"a/b", "a/b", "it holds \"/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("layout \"") + c.layout + "\"");
    fs::remove_all(journal);
    fs::remove_all(Working());
    DriverProcess driver({"--journal", journal}, Env());
    Edit(driver);
    ASSERT_EQ(driver.Request(Script(PageScript(c.inLink))), "{\"ok\":true}");
    driver.Request(Line(10000, 10101, Parse(std::string("{\"layout_name\":\"") + c.layout + "\"}")));
    const auto before = FilesBelow(home.Root());
    EXPECT_EQ(driver.Request(Line(24000, 24100, Parse("{\"path\":\"" + chosen + "\"}"))), "{\"reply\":\"\"}");
    EXPECT_EQ(driver.Finish(), 0) << driver.Errors();

    const std::string exportFolder = chosen + "/" + c.layout + "_exported";
    const auto alerts = Journal("ShowDialog");
    if (c.fault == nullptr) {
      EXPECT_THAT(alerts, IsEmpty());
      EXPECT_EQ(Links(exportFolder, c.layout).substr(0, 2), "0\n") << Links(exportFolder, c.layout);
      EXPECT_EQ(FilesBelow(exportFolder + "/" + c.layout + "/images"), std::set<std::string>{"bg.png"});
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]["message"], std::string("The layout name \u201c") + c.layout +
                                          "\u201d cannot name the exported folder and page: " + c.fault +
                                          ". Change it in the project settings and export again.");
      EXPECT_TRUE(NamesIn(chosen).empty());
      // Only the log and the journal grew.
      auto after = FilesBelow(home.Root());
      for (const auto& file : before) after.erase(file);
      EXPECT_THAT(after, IsEmpty());
    }
    fs::remove_all(chosen);
    fs::create_directories(chosen);
  }
}

// A photo bigger than the file-size limit (which stands in for a full
// disk), put in by an earlier session, does not fit into the preview that
// the export and the publish copy: each fails and says so before anything
// is sent, the earlier export stays as it was and the program goes on.
TEST_F(ExportDriverTest, APhotoThatDoesNotFitFailsTheExportAndThePublishWithAnAlert) {
  const long limit = 1536 * 1024;
  const std::string exportFolder = chosen + "/Menu A_exported";
  const struct {
    int receiver;
    int message;
    std::string request;
    std::string alert;
  } cases[] = {
      {24000, 24100, "{\"path\":\"" + chosen + "\"}",
       "The export to " + exportFolder + " failed; the folder was not changed."},
      {23000, 23100, "",
       "The project could not be prepared for publishing: its files could not be written to Glintforge's "
       "working folder. Check that the disk is not full and publish again."},
  };
  const std::string logLine = "GF Log Error: GetPathToFileHtml: the preview could not be written in full; ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove_all(journal);
    fs::remove_all(Working());
    CoreRig::WriteFile(exportFolder + "/Menu A.html", "earlier page");

    DriverProcess driver({"--journal", journal}, Env(), limit);
    Edit(driver);
    CoreRig::WriteFile(Working() + "/editor/users/templates/images/bg.png", std::string(2 * 1024 * 1024, 'p'));
    ASSERT_EQ(driver.Request(Script(PageScript("Menu%20A"))), "{\"ok\":true}");
    driver.Request(Line(10000, 10101, R"({"layout_name":"Menu A","slug_id":"site-1"})"));
    EXPECT_EQ(driver.Request(Line(c.receiver, c.message, c.request)), "{\"reply\":\"\"}");
    EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
    EXPECT_FALSE(hasSanitizerReport(driver.Errors())) << driver.Errors();

    const auto alerts = Journal("ShowDialog");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["message"], c.alert);
    EXPECT_EQ(FilesBelow(exportFolder), std::set<std::string>{"Menu A.html"});
    EXPECT_EQ(CoreRig::ReadFile(exportFolder + "/Menu A.html"), "earlier page");
    EXPECT_EQ(NamesIn(chosen), std::set<std::string>{"Menu A_exported"});
    // Each start begins the log anew.
    EXPECT_NE(LogText().find(logLine), std::string::npos);
  }
}

// A project whose layout name cannot name a folder ("", only a blank; the
// save, the open and the settings window refuse such names, the project
// data message takes them) is refused by the preview, the export and the
// publish before writing, and the alert says what is wrong with the name,
// not with folders or the disk.
TEST_F(ExportDriverTest, AProjectWhoseNameIsRefusedIsToldSoByPreviewExportAndPublish) {
  const std::string saved = home.Root() + "/Menu A.gf";
  {
    DriverProcess driver({}, Env());
    Edit(driver);
    Json::Value script = PageScript("Menu%20A");
    script["page"]["14215"]["returns"] = "";
    script["page"]["14215"]["requests"].append(EditorSnapshotRequest());
    ASSERT_EQ(driver.Request(Script(script)), "{\"ok\":true}");
    driver.Request(Line(26000, 26102, Parse("{\"path\":\"" + saved + "\"}")));
    EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  }
  ASSERT_TRUE(CoreRig::Exists(saved));

  // 226 bytes: the export's hidden build folder would pass 255.
  const struct {
    std::string layout;
    const char* fault;
  } names[] = {{"", "it is empty"},
               {" ", "it is only blanks"},
               {std::string(226, 'm'), "it is longer than 225 bytes"}};
  const struct {
    const char* what;
    int receiver;
    int message;
    std::string request;
  } uses[] = {
      {"preview", 15000, 15101, R"({"title":"Web"})"},
      {"export", 24000, 24100, "{\"path\":\"" + chosen + "\"}"},
      {"publish", 23000, 23100, ""},
  };
  for (const auto& f : names) {
    for (const auto& use : uses) {
      SCOPED_TRACE("\"" + f.layout + "\", " + use.what);
      fs::remove_all(journal);
      DriverProcess driver({"--journal", journal}, Env());
      ASSERT_EQ(driver.Request(Script(PageScript("Menu%20A"))), "{\"ok\":true}");
      driver.Request(Line(28000, 28103, Parse("{\"path\":\"" + saved + "\",\"open_web_saved\":\"\"}")));
      Json::Value name(Json::objectValue);
      name["layout_name"] = f.layout;
      driver.Request(Line(10000, 10101, name));
      ASSERT_EQ(Reply(driver.Request(Line(10000, 10100, "")))["layout_name"], f.layout);
      const auto before = FilesBelow(chosen);
      driver.Request(Line(use.receiver, use.message, use.request));
      EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
      EXPECT_FALSE(hasSanitizerReport(driver.Errors())) << driver.Errors();

      EXPECT_THAT(Journal("OpenFile"), IsEmpty());
      EXPECT_EQ(FilesBelow(chosen), before);
      EXPECT_FALSE(CoreRig::Exists(Working() + "/upload/layouts"));
      const auto alerts = Journal("ShowDialog");
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]["message"].asString(), std::string("The layout name \u201c") + f.layout +
                                                     "\u201d cannot name the exported folder and page: " + f.fault +
                                                     ". Change it in the project settings and " + use.what +
                                                     " again.");
    }
  }
}

// On a phone the exported page is laid out at the phone's width, so the
// styles of the narrow breakpoints apply to it: the menu turns into a
// column, as in the editor's "<= 480 px".
TEST_F(ExportDriverTest, OnAPhoneTheExportedPageShowsTheNarrowWidthMenu) {
  DriverProcess driver({"--journal", journal}, Env());
  Edit(driver);
  Json::Value script = PageScript("Menu%20A");
  Json::Value& build = script["page"]["14211"]["requests"][0]["params"];
  build["content_mainmenu"] =
      "<nav id=\"gf-menu\" class=\"gf-menu\"><a class=\"button\" href=\"#\">Home</a>"
      "<a class=\"button\" href=\"#\">About</a></nav>";
  build["list_breakpoint"] = "default$$768$$480$$";
  build["list_css"] = "#gf-menu{display:flex;}$$#gf-menu a.button{padding:4px;}$$#gf-menu{flex-direction:column;}$$";
  ASSERT_EQ(driver.Request(Script(script)), "{\"ok\":true}");
  driver.Request(Line(10000, 10101, R"({"layout_name":"Menu A"})"));
  EXPECT_EQ(driver.Request(Line(24000, 24100, Parse("{\"path\":\"" + chosen + "\"}"))), "{\"reply\":\"\"}");
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  ASSERT_THAT(Journal("ShowDialog"), IsEmpty());

  const RunResult phone = runProgram(
      {std::string(GF_SOURCE_DIR) + "/tests/export/phone_view.py", chosen + "/Menu A_exported/Menu A.html",
       "(function(){ var s = getComputedStyle(document.getElementById('gf-menu'));"
       " return s.display + ' ' + s.flexDirection; })()",
       std::to_string(scaled(std::chrono::seconds(60)).count() / 1000)},
      {}, scaled(std::chrono::seconds(90)));
  ASSERT_TRUE(phone.finished && phone.exitCode == 0) << phone.err;
  const Json::Value shown = Parse(phone.out);
  EXPECT_EQ(shown["width"].asInt(), 375) << "the layout is as wide as the phone";
  EXPECT_EQ(shown["value"].asString(), "flex column");
}

// A HOME whose name holds characters that mean something in an address.
struct OddHomeExportTest : ExportDriverTest {
  static constexpr const char* kHomeName = "my#home?%41 \u00fc";
  OddHomeExportTest() : ExportDriverTest(kHomeName) {}
};

// The editor page addresses a background picture by a file URL of the
// working folder; the exported stylesheet names it relative to itself, so
// the published site shows it.
TEST_F(OddHomeExportTest, TheExportedStylesheetAddressesThePictureRelatively) {
  const std::string parent = home.Root().substr(0, home.Root().size() - std::string(kHomeName).size());
  ASSERT_EQ(parent.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-._~"),
            std::string::npos)
      << "the temporary folder " << parent << " would need encoding too";
  const std::string address = "file://" + parent + "my%23home%3F%2541%20%C3%BC/.cache/Quillfern%20Software/"
                              "Glintforge/editor/users/templates/images/bg.png";

  DriverProcess driver({"--journal", journal}, Env());
  Edit(driver);
  Json::Value script = PageScript("Menu%20A");
  script["page"]["14211"]["requests"][0]["params"]["list_css"] =
      "a.button{color:red;background-image:url(" + address + ");}$$";
  ASSERT_EQ(driver.Request(Script(script)), "{\"ok\":true}");
  driver.Request(Line(10000, 10101, R"({"layout_name":"Menu A"})"));
  EXPECT_EQ(driver.Request(Line(24000, 24100, Parse("{\"path\":\"" + chosen + "\"}"))), "{\"reply\":\"\"}");
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  EXPECT_FALSE(hasSanitizerReport(driver.Errors())) << driver.Errors();

  const std::string exportFolder = chosen + "/Menu A_exported";
  EXPECT_THAT(Journal("ShowDialog"), IsEmpty());
  const std::string css = CoreRig::ReadFile(exportFolder + "/Menu A/stylesheets/button-style.css");
  EXPECT_NE(css.find("background-image:url(../images/bg.png)"), std::string::npos) << css;
  EXPECT_EQ(css.find("file:"), std::string::npos) << css;
  EXPECT_EQ(FilesBelow(exportFolder + "/Menu A/images"), std::set<std::string>{"bg.png"});
}

struct PreviewDriverTest : ExportDriverTest {
  // The preview folder as the page's preview build leaves it.
  void BuildPreview(DriverProcess& driver) {
    Edit(driver);
    ASSERT_EQ(driver.Request(Script(PageScript("Menu%20A"))), "{\"ok\":true}");
    driver.Request(Line(10000, 10101, R"({"layout_name":"Menu A"})"));
    driver.Request(Line(14000, 14100, R"({"method":14211})"));
    ASSERT_TRUE(CoreRig::Exists(Preview() + "/index.html"));
  }
  void Browsers(DriverProcess& driver) {
    ASSERT_EQ(driver.Request(Script(Parse(R"({"browsers":[
        {"name":"Web","path":"/usr/share/applications/web.desktop"},
        {"name":"Web","path":"/var/lib/flatpak/exports/share/applications/org.web.desktop"}]})"))),
              "{\"ok\":true}");
    EXPECT_EQ(Reply(driver.Request(Line(15000, 15100, ""))), Parse("{\"success\":true}"));
  }
  std::string Preview() const { return Working() + "/preview"; }
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const std::string& file : FilesBelow(Preview())) contents[file] = CoreRig::ReadFile(Preview() + "/" + file);
    return contents;
  }
};

TEST_F(PreviewDriverTest, AReadyPreviewOpensInTheNamedBrowserWithoutAnExport) {
  DriverProcess driver({"--journal", journal}, Env());
  BuildPreview(driver);
  Browsers(driver);
  struct Case {
    const char* title;
    const char* app;
  };
  const Case cases[] = {
      {"Web", "/usr/share/applications/web.desktop"},
      {"Web (2)", "/var/lib/flatpak/exports/share/applications/org.web.desktop"},
      {"Unknown", ""},
  };
  for (const Case& c : cases) {
    Json::Value request(Json::objectValue);
    request["title"] = c.title;
    request["allready"] = "";
    EXPECT_EQ(Reply(driver.Request(Line(15000, 15101, request))), Parse("{\"success\":true}")) << c.title;
  }
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  const auto opened = Journal("OpenFile");
  ASSERT_EQ(opened.size(), 3u);
  for (size_t i = 0; i < opened.size(); ++i) {
    EXPECT_EQ(opened[i]["app"], cases[i].app);
    EXPECT_EQ(opened[i]["path"], Preview() + "/index.html");
  }
  EXPECT_EQ(LogText().find("eTypeMessage 10109 "), std::string::npos);
}

TEST_F(PreviewDriverTest, WithoutAllreadyThePreviewIsExportedIntoItselfIntact) {
  DriverProcess driver({"--journal", journal}, Env());
  BuildPreview(driver);
  const auto before = Contents();
  EXPECT_EQ(Reply(driver.Request(Line(15000, 15101, R"({"title":"Web"})"))), Parse("{\"success\":true}"));
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();

  EXPECT_NE(LogText().find("eTypeMessage 10109 "), std::string::npos);
  const auto after = Contents();
  EXPECT_TRUE(after.count("index.html"));
  EXPECT_TRUE(after.count("Menu A/stylesheets/button-style.css"));
  for (const auto& [file, content] : after) EXPECT_EQ(content, before.at(file)) << file;
  const auto opened = Journal("OpenFile");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["path"], Preview() + "/index.html");
}

// A preview that could not be written whole (a file-size limit stands in
// for a full disk, or a layout name that cannot name a folder) is not
// opened: the earlier preview's page goes with it, the browser is not
// started and the user is told. The page's own build and the preview-mode
// export each stand before the launch; a preview-mode export that fits
// (the editor has no wireframe folder) opens as before.
TEST_F(PreviewDriverTest, APreviewThatDoesNotFitOpensNoBrowserAndSaysSo) {
  const long limit = 1536 * 1024;
  const std::string big(2 * 1024 * 1024, 'p');
  const std::string previewMode = "{\"path\":\"" + Preview() + "\",\"is_preview_mode\":\"\"}";
  const struct {
    const char* name;
    std::string bigFile;  // below the working folder; "" for none
    std::string bigHtml;  // the project's page markup
    const char* layout;
    int receiver;
    int message;
    std::string request;
    std::string reply;
    bool opened;
  } cases[] = {
      {"page build, a photo", "/editor/users/templates/images/bg.png", "", "Menu A", 14000, 14100,
       R"({"method":14211})", "", false},
      {"page build, a name that cannot name a folder", "", "", "a/b", 14000, 14100, R"({"method":14211})", "",
       false},
      {"preview mode, a layout asset", "/editor/layout/images/big.png", "", "Menu A", 10000, 10109, previewMode,
       "{\"success\":false}\n", false},
      {"preview mode, the page", "", big, "Menu A", 10000, 10109, previewMode, "{\"success\":false}\n", false},
      {"preview mode, all fits", "", "<nav>menu</nav>", "Menu A", 10000, 10109, previewMode, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(journal);
    fs::remove_all(Working());
    DriverProcess driver({"--journal", journal}, Env(), limit);
    BuildPreview(driver);
    if (!c.bigFile.empty()) CoreRig::WriteFile(Working() + c.bigFile, big);
    Json::Value data(Json::objectValue);
    data["html"] = c.bigHtml;
    data["layout_name"] = c.layout;
    driver.Request(Line(10000, 10101, data));
    EXPECT_EQ(Parse(driver.Request(Line(c.receiver, c.message, c.request)))["reply"], c.reply);
    const Json::Value ran = Reply(driver.Request(Line(15000, 15101, R"({"title":"Web","allready":""})")));
    EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
    EXPECT_FALSE(hasSanitizerReport(driver.Errors())) << driver.Errors();

    EXPECT_EQ(ran["success"], c.opened);
    EXPECT_EQ(Journal("OpenFile").size(), c.opened ? 1u : 0u);
    EXPECT_EQ(CoreRig::Exists(Preview() + "/index.html"), c.opened);
    const auto alerts = Journal("ShowDialog");
    if (c.opened) {
      EXPECT_THAT(alerts, IsEmpty());
      EXPECT_EQ(CoreRig::ReadFile(Preview() + "/index.html"), c.bigHtml);
    } else if (c.layout == std::string("a/b")) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]["message"], "The layout name \u201ca/b\u201d cannot name the exported folder and page: "
                                      "it holds \"/\". Change it in the project settings and preview again.");
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]["message"], "The preview could not be written to " + Preview() +
                                          ". Check that the folder exists, that you may write to it and that "
                                          "the disk is not full.");
    }
  }
}

}  // namespace
}  // namespace gf::test
