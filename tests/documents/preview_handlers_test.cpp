// 13117 to 13119: the preview's button stylesheet and page, and template
// copies, through the dispatcher on a temporary working folder.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utils/StringUtils.h"
#include "style_receiver_fixture.h"

namespace {

using gf::test::exists;
using gf::test::object;
using gf::test::readFile;
using gf::test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Fixture = gf::test::StyleFixture<>;

// The two lists run in parallel and each item ends in "$$": item n of list_breakpoint is the width
// for item n of list_css. So "default$$480$$" with ".a{color:red;}$$.a{color:blue;}$$" puts the
// red rule outside any media query and the blue one under max-width:480px. The other members are
// present but empty, so the stylesheet depends on the two arguments alone.
Json::Value cssRequest(const std::string& breakpoints, const std::string& css) {
  return object({{"list_breakpoint", breakpoints}, {"list_css", css}, {"states", ""}, {"re_selector", ""},
                 {"google_font_css", ""}, {"current_css", ""}});
}

TEST(GetPathToFileCSS, WritesTheButtonStylesheetOfTheLayout) {
  Fixture f;
  // With icons.css gone the output holds the rules of the request alone and can be compared byte
  // for byte; the next test leaves the file in place.
  std::remove((f.templates() + "/stylesheets/icons.css").c_str());
  EXPECT_EQ(f.route(eMsgFileSystemGetPathToFileCSS, cssRequest("default$$480$$", ".a{color:red;}$$.a{color:blue;}$$")),
            "");
  const std::string path = f.preview() + "/My Menu/stylesheets/button-style.css";
  EXPECT_EQ(readFile(path), "\n\n.a{\ncolor:red;\n}\n\n@media screen and (max-width:480px){\n.a{\ncolor:blue;\n}}");
  EXPECT_EQ(gf::test::cssProblems(path), "");
  // A missing icons.css is no error: the stylesheet is written without its part and nothing is
  // logged.
  EXPECT_TRUE(f.errors().empty());
  // The request, the working folder, icons.css read directly, the layout name.
  EXPECT_THAT(f.dispatched(), ElementsAre("13000/13117", "13000/13102", "10000/10100"));
}

TEST(GetPathToFileCSS, ButtonPartOfIconsAndRelativeImages) {
  Fixture f;
  const std::string image = "background-image:url(file://" +
                            StringUtils::ReplaceExistStringByString(f.working, " ", "%20") +
                            "/editor/users/templates/images/bg.png)";
  f.route(eMsgFileSystemGetPathToFileCSS,
          cssRequest("default$$", ".nav a.button{" + image + ";}.a.buttonHover{x:1;}$$"));
  const std::string path = f.preview() + "/My Menu/stylesheets/button-style.css";
  // The a.button and a.button:hover rules come first and are not from the request; the request's
  // own rule follows them. Its second rule, .a.buttonHover, does not reach the file.
  EXPECT_EQ(readFile(path),
            "\na.button{display:inline-block;padding:6px 12px;}\n\n"
            "\na.button:hover{background-image:url(../images/hover.png);}\n\n"
            "\n\n.nav a.button{\nbackground-image:url(../images/bg.png);\n}\n");
  EXPECT_EQ(gf::test::cssProblems(path), "");
}

TEST(GetPathToFileCSS, BadWidthsAreSkippedWithOneLineEach) {
  Fixture f;
  // The pairs are -5 with .a, 12000 with .b, 768 with .c, 9999 with .d and default with .e. A
  // skipped width takes its own rules along without shifting the later pairs, and 9999 is still
  // accepted. "default" is given last here to show that its place in the list does not matter.
  f.route(eMsgFileSystemGetPathToFileCSS, cssRequest("-5$$12000$$768$$9999$$default$$",
                                                     ".a{x:1;}$$.b{x:2;}$$.c{x:3;}$$.d{x:4;}$$.e{x:5;}$$"));
  EXPECT_THAT(f.errors(), ElementsAre(HasSubstr("\"-5\""), HasSubstr("\"12000\"")));
  const std::string css = readFile(f.preview() + "/My Menu/stylesheets/button-style.css");
  EXPECT_THAT(css, HasSubstr("(max-width:768px){\n.c{"));
  EXPECT_THAT(css, HasSubstr("(max-width:9999px){\n.d{"));
  EXPECT_THAT(css, HasSubstr("\n.e{\nx:5;\n}\n"));
  EXPECT_THAT(css, ::testing::Not(HasSubstr(".a{")));
}

TEST(GetPathToFileCSS, LayoutNames) {
  // An unattached project controller leaves the request as the reply: the
  // layout name reads "", which names no folder of the preview either.
  {
    Fixture f;
    f.router.DeAttachReceiver(eControllerProject);
    f.route(eMsgFileSystemGetPathToFileCSS, cssRequest("", ""));
    // The name is checked before any folder is made, so a refused request does not leave an empty
    // preview behind.
    EXPECT_FALSE(exists(f.preview()));
    // Contains leaves room for further error lines in this case, while the loop below demands
    // exactly one.
    EXPECT_THAT(f.errors(), ::testing::Contains(HasSubstr("layout name")));
  }
  for (const std::string bad : {"", " ", ".", "..", "a/b", "x\ny"}) {
    Fixture f(bad);
    f.route(eMsgFileSystemGetPathToFileCSS, cssRequest("default$$", ".a{x:1;}$$"));
    EXPECT_FALSE(exists(f.preview())) << bad;
    // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(f.errors().size(), 1u) << bad;
    EXPECT_THAT(f.errors()[0], HasSubstr("layout name"));
  }
}

TEST(GetPathToFileCSS, EmptyWorkingFolderWritesNothing) {
  Fixture f;
  f.files.setWorking("");
  EXPECT_EQ(f.route(eMsgFileSystemGetPathToFileCSS, cssRequest("default$$", ".a{x:1;}$$")), "");
  // Appended to an empty working folder, the preview path would start at the root of the file
  // system, so that is where a stray write would show up.
  EXPECT_FALSE(exists("/preview"));
  EXPECT_EQ(f.errors().size(), 1u);
}

TEST(GetPathToFileCSS, SurvivesAnyRequestText) {
  Fixture f;
  // The texts cover no input at all, text that is not JSON, an array, members of the wrong type
  // and a JSON null. Each has to give the usual empty reply instead of an exception from the JSON
  // access.
  for (const std::string text : {"", "abc", "[1,2]", "{\"list_breakpoint\":5,\"list_css\":[]}", "null"})
    EXPECT_EQ(f.routeText(eMsgFileSystemGetPathToFileCSS, text), "") << text;
}

// --- 13118 ------------------------------------------------------------------

TEST(GetPathToFileHtml, RebuildsThePreviewFolder) {
  Fixture f;
  // Both leftovers have to go: the handler empties the whole preview folder first, and the new
  // stylesheets then lie one level deeper, below the layout name.
  writeFile(f.preview() + "/stale.txt", "left by an earlier snapshot");
  writeFile(f.preview() + "/stylesheets/saved_style.css", "old");
  Json::Value request = cssRequest("default$$", ".a{x:1;}$$");
  // The markup is malformed on purpose. The page must hold it tidied, with class = "m" turned into
  // class="m" and the stray x"="" reduced to a bare x.
  request["content_mainmenu"] = "<ul class = \"m\" x\"=\"\"><li>Home</li></ul>";
  request["class_nav"] = "n";
  EXPECT_EQ(f.route(eMsgFileSystemGetPathToFileHtml, request), "");

  EXPECT_FALSE(exists(f.preview() + "/stale.txt"));
  EXPECT_FALSE(exists(f.preview() + "/stylesheets"));
  const std::string page = readFile(f.preview() + "/index.html");
  // The page is written twice, as index.html and under the layout name. The file name keeps its
  // space, while the link inside the page has %20.
  EXPECT_EQ(readFile(f.preview() + "/My Menu.html"), page);
  EXPECT_THAT(page, HasSubstr("<link href=\"My%20Menu/stylesheets/button-style.css\""));
  EXPECT_THAT(page, HasSubstr("<body><ul class=\"m\" x><li>Home</li></ul></body>"));

  const std::string layout = f.preview() + "/My Menu";
  // Less is copied while less is left out, so the skipped names are compared by case. The test
  // therefore needs a file system that tells the two apart.
  for (const char* copied : {"stylesheets/style.css", "images/bg.png", "themes/dark/theme.png", "Less/notes.txt",
                             "stylesheets/button-style.css"})
    EXPECT_TRUE(exists(layout + "/" + copied)) << copied;
  for (const char* skipped : {"less", "sass", "MenuSlider", "index.html", "readme.txt"})
    EXPECT_FALSE(exists(layout + "/" + skipped)) << skipped;

  // The log gets the markup as it was sent, before the tidying seen in the page.
  EXPECT_THAT(f.log.LinesOf(eMsgLoggerInfo), ElementsAre(request["content_mainmenu"].asString()));
  // The four 13105 entries are the copied folders: stylesheets, images, themes and Less. Neither
  // 13117 nor 13119 is listed although both did their work, because this handler calls them
  // directly instead of routing a message. The last two entries are the lookups that 13117 makes
  // for itself.
  EXPECT_THAT(f.dispatched(), ElementsAre("13000/13118", "13000/13102", "13000/13106", "10000/10100", "13000/13105",
                                          "13000/13105", "13000/13105", "13000/13105", "13000/13102",
                                          "13000/13102", "10000/10100"));
}

// A refused name writes nothing, and the earlier preview goes all the same:
// it would be opened as this one. An empty or blank name would link the
// page to a stylesheet at the root ("/stylesheets/...").
TEST(GetPathToFileHtml, RefusedLayoutNames) {
  // The vector holds std::string so that the last name keeps its embedded NUL; as a plain literal
  // it would end after "a".
  for (const std::string& bad : std::vector<std::string>{"", "  ", "..", "x/../../y", std::string("a\0b", 3)}) {
    SCOPED_TRACE("\"" + bad + "\"");
    Fixture f(bad);
    writeFile(f.preview() + "/index.html", "an earlier preview");
    f.route(eMsgFileSystemGetPathToFileHtml, object({{"content_mainmenu", "<ul></ul>"}}));
    EXPECT_FALSE(exists(f.preview()));
    // Names such as ".." and "x/../../y" lead out of the preview, so clearing it must not follow
    // them into the templates.
    EXPECT_TRUE(exists(f.templates()));
    EXPECT_EQ(f.errors().size(), 1u);
    EXPECT_TRUE(f.log.LinesOf(eMsgLoggerInfo).empty());
  }
}

TEST(GetPathToFileHtml, NameWithMarkupStaysInsideTheLink) {
  // The name has the characters that would end the attribute, open a tag, or start a fragment or
  // query in the link. They are percent-encoded in the link only; the folder on disk keeps the
  // name as it is.
  const std::string name = "a\"><b onmouseover=x()>#?";
  Fixture f(name);
  f.route(eMsgFileSystemGetPathToFileHtml, object({{"content_mainmenu", ""}}));
  const std::string page = readFile(f.preview() + "/index.html");
  EXPECT_THAT(page, ::testing::Not(HasSubstr("<b onmouseover")));
  EXPECT_THAT(page, HasSubstr("<link href=\"a%22%3E%3Cb%20onmouseover%3Dx%28%29%3E%23%3F/stylesheets/"));
  EXPECT_TRUE(exists(f.preview() + "/" + name + "/stylesheets/button-style.css"));
}

// --- 13119 ------------------------------------------------------------------

// CopyDir fails for one folder name: the copy stops there.
class FailingCopyDir : public gf::test::StyleFileSystem {
 public:
  using StyleFileSystem::StyleFileSystem;
  std::string CopyDir(const std::string& request) override {
    const std::string source = JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "source");
    // The size test comes first because the subtraction is unsigned and would wrap for a source
    // shorter than failOn. The leading slash in failOn makes the match cover a whole last folder
    // name: "/images" matches ".../images" but not ".../my-images".
    if (source.size() >= failOn.size() && source.compare(source.size() - failOn.size(), failOn.size(), failOn) == 0)
      return "{\"success\":false}\n";
    return IFileSystem::CopyDir(request);
  }
  // The default is meant to match no folder, so copies work normally until a test sets another
  // ending.
  std::string failOn = "/never";
};

TEST(CopyTemplateToExport, CopiesSubFoldersOnly) {
  Fixture f;
  const std::string target = f.dir / "export";
  EXPECT_EQ(f.route(eMsgFileSystemCopyTemplateToExport, object({{"source", f.templates()}, {"target", target}})),
            "{\"success\":true}\n");
  EXPECT_TRUE(exists(target + "/Less/notes.txt"));
  EXPECT_TRUE(exists(target + "/stylesheets/icons.css"));
  EXPECT_FALSE(exists(target + "/less"));
  EXPECT_FALSE(exists(target + "/readme.txt"));

  struct Case {
    std::string name;
    Json::Value request;
  };
  // The first copy has already filled the target, so each failure here comes from the request
  // itself. A target has to be an absolute path.
  const Case failures[] = {
      {"missing source", object({{"source", f.dir / "none"}, {"target", target}})},
      {"source is a file", object({{"source", f.templates() + "/readme.txt"}, {"target", target}})},
      {"no members", Json::Value(Json::objectValue)},
      {"relative target", object({{"source", f.templates()}, {"target", "relative"}})},
  };
  for (const Case& c : failures)
    EXPECT_EQ(f.route(eMsgFileSystemCopyTemplateToExport, c.request), "{\"success\":false}\n") << c.name;

  // A source without subfolders is still a success; there is simply nothing to copy, and its loose
  // files stay behind.
  gf::test::makeFolder(f.dir / "files-only");
  writeFile(f.dir / "files-only/a.txt", "a");
  EXPECT_EQ(f.route(eMsgFileSystemCopyTemplateToExport, object({{"source", f.dir / "files-only"}, {"target", f.dir / "out"}})),
            "{\"success\":true}\n");
  EXPECT_FALSE(exists(f.dir / "out/a.txt"));
}

TEST(CopyTemplateToExport, StopsAtTheFirstFailedFolder) {
  gf::test::StyleFixture<FailingCopyDir> f;
  // This must be set before the request is routed, since CopyDir reads it during the copy.
  f.files.failOn = "/images";
  const std::string target = f.dir / "export";
  EXPECT_EQ(f.route(eMsgFileSystemCopyTemplateToExport, object({{"source", f.templates()}, {"target", target}})),
            "{\"success\":false}\n");
  EXPECT_FALSE(exists(target + "/images"));
  // Nothing after the failed folder was copied.
  EXPECT_EQ(f.dispatched().back(), "13000/13105");
}

}  // namespace
