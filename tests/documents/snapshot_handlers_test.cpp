// 13120 to 13127 and 13129: the saved-style snapshot, template backups,
// breakpoint and property edits and background images, through the
// dispatcher on a temporary working folder.
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "style_receiver_fixture.h"

namespace {

using gf::test::exists;
using gf::test::object;
using gf::test::readFile;
using gf::test::styleFixture;
using gf::test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Fixture = gf::test::StyleFixture<>;

// It starts with a slash because it is appended straight to either the template folder or the
// preview folder, which both hold a copy of the file.
const char* const kSaved = "/stylesheets/saved_style.css";

// --- 13120 ------------------------------------------------------------------

TEST(CreateBackUpSource, WorkedExampleWithAndWithoutOldStyles) {
  const std::string page =
      "@media screen {.x{left:4px;}}\n@media screen and (max-width: 768px) {.a{color:blue;}}\n";
  struct Case {
    std::string old;
    std::string expected;
  };
  // In the first case the old 768 block has top:10px and color:red and the page sends color:blue:
  // the result keeps top from the old file and takes color from the page. In the second case there
  // is nothing to merge, so the page's block is only put between its Begin and End markers. The
  // plain "@media screen" block gets no markers in either case.
  const Case cases[] = {
      {"/* Begin max-width: 768px */\n@media screen and (max-width: 768px) {.a{\n\ttop:10px;\n\tcolor:red;\n}}\n"
       "/* End max-width: 768px */\n",
       "@media screen {.x{left:4px;}}\n/* Begin max-width: 768px */\n@media screen and (max-width: 768px) "
       "{.a{\n\n\ttop:10px;\n\tcolor:blue;\n}}\n/* End max-width: 768px */\n"},
      {"",
       "@media screen {.x{left:4px;}}\n/* Begin max-width: 768px */\n@media screen and (max-width: 768px) "
       "{.a{\ncolor:blue;\n}}\n/* End max-width: 768px */\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    writeFile(f.templates() + kSaved, c.old);
    // Only widths named in list_width are framed, which is why 768 is passed along with the page
    // text.
    EXPECT_EQ(f.route(eMsgFileSystemCreateBackUpSource,
                      object({{"content_index", "<nav id=\"plovane\"></nav>"}, {"string_save", page}, {"list_width", "768"}})),
              "");
    // The merged text goes to the template and to the preview alike, so the next snapshot starts
    // from what the preview shows.
    EXPECT_EQ(readFile(f.templates() + kSaved), c.expected);
    EXPECT_EQ(readFile(f.preview() + kSaved), c.expected);
    EXPECT_EQ(gf::test::cssProblems(f.templates() + kSaved), "");
  }
}

TEST(CreateBackUpSource, FillsThePreviewFolder) {
  Fixture f;
  writeFile(f.preview() + "/stale.txt", "x");
  // The two elements share one id on purpose, to show that hiding does not stop at the first
  // match. The empty list_width means that no block is looked for or framed, so the style text is
  // saved as it comes apart from its image path.
  f.route(eMsgFileSystemCreateBackUpSource,
          object({{"content_index", "<div id=\"plovane\"><p></p></div><i id=\"plovane\"></i>"},
                  {"string_save", ".a{background:url(\"../images/bg.png\");}"},
                  {"list_width", ""}}));
  EXPECT_FALSE(exists(f.preview() + "/stale.txt"));
  // The template's own index.html is copied unchanged; the markup of the request goes to
  // indexbackup.html only.
  EXPECT_EQ(readFile(f.preview() + "/index.html"), readFile(f.templates() + "/index.html"));
  EXPECT_EQ(readFile(f.preview() + "/settings.json"), "{\"theme\":\"dark\"}");
  EXPECT_TRUE(exists(f.preview() + "/images/bg.png"));
  EXPECT_FALSE(exists(f.preview() + "/sass"));
  // The head of the resources' horizontal template, then the markup with
  // the element hidden (every occurrence).
  EXPECT_EQ(readFile(f.preview() + "/indexbackup.html"),
            "<!DOCTYPE html>\n<!-- horizontal menu template -->\n<html lang=\"en\">\n\n"
            "<div id=\"plovane\" style=\"display:none\"><p></p></div><i id=\"plovane\" style=\"display:none\"></i>");
  // The leading "../" of the image path is dropped when the styles are saved.
  EXPECT_EQ(readFile(f.templates() + kSaved), ".a{background:url(\"images/bg.png\");}");
  EXPECT_TRUE(f.errors().empty());
}

TEST(CreateBackUpSource, EmptyStyleTextLeavesSavedStylesAlone) {
  Fixture f;
  writeFile(f.templates() + kSaved, "@media screen and (max-width: 480px) {.d{x:1;}}");
  // list_width names 480 and the saved file has such a block, yet no markers are put around it:
  // with an empty string_save the merge does not run at all.
  f.route(eMsgFileSystemCreateBackUpSource, object({{"string_save", ""}, {"list_width", "480"}}));
  EXPECT_EQ(readFile(f.templates() + kSaved), "@media screen and (max-width: 480px) {.d{x:1;}}");
  // The preview holds the template's copy.
  EXPECT_EQ(readFile(f.preview() + kSaved), "@media screen and (max-width: 480px) {.d{x:1;}}");
}

TEST(CreateBackUpSource, EmptyWorkingFolderTouchesNothing) {
  Fixture f;
  f.files.setWorking("");
  f.route(eMsgFileSystemCreateBackUpSource, object({{"string_save", ".a{x:1;}"}, {"list_width", "768"}}));
  // The count is taken before the clean-up message is sent, so it covers the snapshot request
  // alone.
  EXPECT_EQ(f.errors().size(), 1u);
  EXPECT_FALSE(exists("/preview/indexbackup.html"));
  // Cleaning must also hold back without a working folder; the template folder from before is
  // still there afterwards.
  f.routeText(eMsgFileSystemCleanCache, "");
  EXPECT_TRUE(exists(f.templates() + "/index.html"));
}

// The page sends the previous snapshot back as its stylesheet each time.
TEST(CreateBackUpSource, RepeatedSnapshotsNeitherGrowNorLose) {
  Fixture f;
  writeFile(f.templates() + kSaved, readFile(styleFixture("old_saved.css")));
  std::string pageText = readFile(styleFixture("page.css"));
  std::vector<std::string> runs;
  // Each pass feeds the saved result back in as the page's styles, so a merge that added even one
  // line break per run would build up over the 20 runs. The ASSERTs stop at the first bad run and
  // print its number, counted from 1.
  for (int i = 0; i < 20; ++i) {
    f.route(eMsgFileSystemCreateBackUpSource,
            object({{"content_index", "<nav></nav>"}, {"string_save", pageText}, {"list_width", "1024 768 480"}}));
    runs.push_back(readFile(f.templates() + kSaved));
    ASSERT_EQ(readFile(f.preview() + kSaved), runs.back());
    ASSERT_EQ(gf::test::cssProblems(f.templates() + kSaved), "") << "run " << i + 1 << "\n" << runs.back();
    // What the page gets back through 13121 is what it sends next.
    pageText = JsonHelper::GetString(JsonHelper::ReadStringToJson(f.routeText(eMsgFileSystemRestoreBackUpSource, "")), "css");
  }
  // Run 1 merges the old file with page.css and run 2 merges that result with itself, which may
  // still change the layout of the text. From run 3 on nothing may change, so runs[1] is the
  // reference and the loop starts at index 2.
  for (size_t i = 2; i < runs.size(); ++i) ASSERT_EQ(runs[i], runs[1]) << "run " << i + 1 << " changed";
  const std::string& saved = runs.back();
  // These pieces must survive all the passes. The last one is a block without rules: being empty
  // is no reason to drop it.
  for (const char* kept : {"color:#222", "padding:4px 8px", "background:url(http://127.0.0.1:9/b.png) no-repeat",
                           "top:0;", "z-index:1;", "opacity:1;", "display:block;", "color:#a00;", "margin:0 auto;",
                           "display:none;", "@media screen and (max-width: 1024px) {}"})
    EXPECT_THAT(saved, HasSubstr(kept));
  EXPECT_THAT(saved, ::testing::Not(HasSubstr("top:3px")));  // overridden by the page
  // The first and last find agree when the marker occurs no more than once, so a second frame put
  // around an already framed block would show as two different positions.
  for (const char* width : {"768", "480"})
    EXPECT_EQ(saved.find(std::string("/* Begin max-width: ") + width + "px */"),
              saved.rfind(std::string("/* Begin max-width: ") + width + "px */"))
        << width;
}

// --- 13121, 13122, 13125, 13129 -----------------------------------------------

TEST(TemplateBackups, RestoreCleanAndJson) {
  Fixture f;
  // The fixture's file is removed first to get the reply for a missing one: an empty css member
  // instead of an error.
  std::remove((f.templates() + kSaved).c_str());
  EXPECT_EQ(f.routeText(eMsgFileSystemRestoreBackUpSource, "{}"), "{\"css\":\"\"}\n");
  writeFile(f.templates() + kSaved, ".a{x:1;}");
  // This handler takes nothing from the request, so text that is not JSON gives the same reply as
  // "{}".
  EXPECT_EQ(f.routeText(eMsgFileSystemRestoreBackUpSource, "not json"), "{\"css\":\".a{x:1;}\"}\n");

  // The json member is a string that is written to settings.json as it stands. Without the member
  // the file is emptied, not left alone, as the next request shows.
  EXPECT_EQ(f.route(eMsgFileSystemCreateJsonBackup, object({{"json", "{\"a\":1}"}})), "");
  EXPECT_EQ(readFile(f.templates() + "/settings.json"), "{\"a\":1}");
  EXPECT_EQ(f.routeText(eMsgFileSystemCreateJsonBackup, "{}"), "");
  EXPECT_EQ(readFile(f.templates() + "/settings.json"), "");

  writeFile(f.working + "/keep.txt", "stays");
  // The preview is created so that there is something to delete; no earlier request in this test
  // has made it.
  gf::test::makeFolder(f.preview());
  EXPECT_EQ(f.routeText(eMsgFileSystemCleanCache, "[]"), "");
  EXPECT_FALSE(exists(f.templates()));
  EXPECT_FALSE(exists(f.preview()));
  EXPECT_TRUE(exists(f.working + "/keep.txt"));
  // A second clean-up finds both folders gone and must stay quiet, which the error check after it
  // confirms.
  EXPECT_EQ(f.routeText(eMsgFileSystemCleanCache, ""), "");
  EXPECT_TRUE(f.errors().empty());
}

TEST(SetBackgroundImage, CopiesIntoTheTemplateImages) {
  struct Case {
    const char* path;
    const char* source;  // below W + "/editor"; "" when nothing is copied
    const char* reply;
  };
  // The part of the path before "uploads/" is not used: "whatever/uploads/backgrounds/sky.png" is
  // read from users/templates/images/uploads/backgrounds/sky.png. The reply is the template's
  // image folder plus the last path component, and it is given even when nothing is copied, as for
  // "../../../../etc/hostname".
  static const Case cases[] = {
      {"users/templates/images/uploads/icons/star.png", "users/templates/images/uploads/icons/star.png",
       "/editor/users/templates/images/star.png"},
      {"whatever/uploads/backgrounds/sky.png", "users/templates/images/uploads/backgrounds/sky.png",
       "/editor/users/templates/images/sky.png"},
      {"images/backgrounds/stock.jpg", "images/backgrounds/stock.jpg", "/editor/users/templates/images/stock.jpg"},
      {"", "", "/editor/users/templates/images/"},
      {"../../../../etc/hostname", "", "/editor/users/templates/images/hostname"},
      {"uploads/icons/..", "", "/editor/users/templates/images/.."},
  };
  for (const Case& c : cases) {
    Fixture f;
    writeFile(f.working + "/editor/images/backgrounds/stock.jpg", "stock");
    const std::string reply = f.route(eMsgFileSystemSetBackgroundImage, object({{"image_path", c.path}}));
    EXPECT_EQ(reply, c.reply) << c.path;
    // The file name is what remains of the expected reply after the fixed folder prefix.
    const std::string name = std::string(c.reply).substr(std::string("/editor/users/templates/images/").size());
    // An empty C string has the terminator as its first character, so this tests for cases that
    // expect a copy.
    if (*c.source) {
      EXPECT_EQ(readFile(f.templates() + "/images/" + name), readFile(f.working + "/editor/" + c.source)) << c.path;
    } else {
      // Without a copy there is no target file to compare, so the list of dispatched messages has
      // to show that none was attempted.
      EXPECT_THAT(f.dispatched(), ::testing::Not(::testing::Contains("13000/13104"))) << c.path;
    }
  }
  Fixture f;
  // A missing image_path acts like an empty one.
  EXPECT_EQ(f.routeText(eMsgFileSystemSetBackgroundImage, "{}"), "/editor/users/templates/images/");
}

// --- 13123, 13124 ---------------------------------------------------------------

const char* const kFramed =
    "A\n/* Begin max-width: 768px */\n@media screen and (max-width: 768px) {.a{b:c;}}\n/* End max-width: 768px */\nB";

TEST(RemoveBreakPoint, CutsTheFramedBlock) {
  Fixture f;
  writeFile(f.templates() + "/stylesheets/style.css", kFramed);
  writeFile(f.templates() + kSaved, kFramed);
  writeFile(f.templates() + "/x", kFramed);
  writeFile(f.templates() + "/stylesheets/layout.css", "no markers");
  // The three path members are relative to the template folder. The saved styles also contain the
  // framed block but are not named in this request, so they stay whole and serve the "?t" case
  // further down.
  EXPECT_EQ(f.route(eMsgFileSystemRemoveBreakPoint, object({{"path_file_css_layout", "stylesheets/layout.css"},
                                                             {"path_file_css_style", "stylesheets/style.css"},
                                                             {"path_saved", "x"},
                                                             {"breakpoint_removed", "768"}})),
            "");
  // The cut runs from the start of the Begin marker to the end of the End marker. The line breaks
  // before and after it belong to the surrounding text, so "A\n" and "\nB" join to "A\n\nB".
  EXPECT_EQ(readFile(f.templates() + "/stylesheets/style.css"), "A\n\nB");
  EXPECT_EQ(readFile(f.templates() + "/x"), kFramed);  // a one-character name is skipped
  // A file without the markers is not an error; its text stays as it is.
  EXPECT_EQ(readFile(f.templates() + "/stylesheets/layout.css"), "no markers");

  // The width may come as a JSON integer, as the other breakpoint widths do.
  writeFile(f.templates() + "/stylesheets/style.css", kFramed);
  f.route(eMsgFileSystemRemoveBreakPoint, object({{"path_file_css_style", "stylesheets/style.css"},
                                                  {"breakpoint_removed", 768}}));
  EXPECT_EQ(readFile(f.templates() + "/stylesheets/style.css"), "A\n\nB");

  // "?t" is not cut here; unsafe names are skipped with an error line.
  writeFile(f.working + "/outside.css", kFramed);
  f.route(eMsgFileSystemRemoveBreakPoint, object({{"path_file_css_style", "stylesheets/saved_style.css?t=5"},
                                                  {"path_saved", "../../../outside.css"},
                                                  {"breakpoint_removed", "768"}}));
  // With the "?t=5" still attached the name does not refer to saved_style.css, so that file keeps
  // its block.
  EXPECT_EQ(readFile(f.templates() + kSaved), kFramed);
  // Three levels up from editor/users/templates is the working folder, so the refused name would
  // have reached this file.
  EXPECT_EQ(readFile(f.working + "/outside.css"), kFramed);
  // One line for the whole test: only the path that leaves the template folder is reported, while
  // the one-character name and the "?t=5" name pass silently.
  EXPECT_EQ(f.errors().size(), 1u);
}

TEST(MoveBreakPoint, RenamesHeadersAndMarkersOnly) {
  Fixture f;
  // The number 768 occurs here in four roles: in the markers, in a header written with a space
  // after the colon, in a declaration inside a rule, and in a header without that space. Only the
  // first two may become 800.
  const std::string css =
      "/* Begin max-width: 768px */\n@media screen and (max-width: 768px) {.a{max-width: 768px;}}\n"
      "/* End max-width: 768px */\n@media screen and (max-width:768px){}";
  writeFile(f.templates() + "/stylesheets/style.css", css);
  // Unlike the removal above, this handler cuts "?t=..." off the names before it opens the files.
  // The widths may be text or a JSON integer, and both kinds are mixed here.
  EXPECT_EQ(f.route(eMsgFileSystemMoveBreakPoint, object({{"path_layout", "stylesheets/new.css?t=12"},
                                                          {"path_style", "stylesheets/style.css?t=5"},
                                                          {"old_style", "768"},
                                                          {"newname", 800}})),
            "");
  EXPECT_EQ(readFile(f.templates() + "/stylesheets/style.css"),
            "/* Begin max-width: 800px */\n@media screen and (max-width: 800px) {.a{max-width: 768px;}}\n"
            "/* End max-width: 800px */\n@media screen and (max-width:768px){}");
  EXPECT_EQ(gf::test::cssProblems(f.templates() + "/stylesheets/style.css"), "");
  EXPECT_TRUE(exists(f.templates() + "/stylesheets/new.css"));  // written in every case
  // There was no new.css to read, so the file that gets written is empty.
  EXPECT_EQ(readFile(f.templates() + "/stylesheets/new.css"), "");
  EXPECT_TRUE(f.errors().empty());
}

TEST(MoveBreakPoint, RefusesOtherWidthsAndNames) {
  struct Case {
    const char* name;
    Json::Value oldWidth;
    Json::Value newWidth;
  };
  // A width is put into the stylesheet as text, so anything but plain digits is refused: the first
  // case would otherwise close the media query and add a rule of its own. "8e2" equals 800 as a
  // number but is not written in digits. The last two values lie above 9223372036854775807, the
  // largest signed 64-bit integer, one as an unsigned integer and one as a real.
  const Case cases[] = {
      {"css in the new width", "768", "800px) {} body{display:none} @media (x"},
      {"negative", "768", -5},
      {"empty", "", "800"},
      {"text number", "768", "8e2"},
      {"beyond 64 bits", "768", Json::Value(Json::UInt64(18446744073709551615ULL))},
      {"real beyond 64 bits", "768", 1e19},
  };
  for (const Case& c : cases) {
    Fixture f;
    writeFile(f.templates() + "/stylesheets/style.css", kFramed);
    // path_layout names a file that does not exist. A successful move would create it, so its
    // absence shows that the widths are checked before either file is written.
    f.route(eMsgFileSystemMoveBreakPoint, object({{"path_style", "stylesheets/style.css"},
                                                  {"path_layout", "stylesheets/none.css"},
                                                  {"old_style", c.oldWidth},
                                                  {"newname", c.newWidth}}));
    EXPECT_EQ(readFile(f.templates() + "/stylesheets/style.css"), kFramed) << c.name;
    EXPECT_FALSE(exists(f.templates() + "/stylesheets/none.css")) << c.name;
    // The widths are checked once for the request, so there is one line although two files are
    // named.
    ASSERT_EQ(f.errors().size(), 1u) << c.name;
    EXPECT_THAT(f.errors()[0], HasSubstr("must be decimal numbers")) << c.name;
  }
  Fixture f;
  writeFile(f.working + "/outside.css", kFramed);
  f.route(eMsgFileSystemMoveBreakPoint, object({{"path_style", "../../../outside.css"}, {"path_layout", "/etc/x.css"},
                                                {"old_style", "768"}, {"newname", "800"}}));
  EXPECT_EQ(readFile(f.working + "/outside.css"), kFramed);
  // Here the widths are valid and the names are not. Each name is checked by itself, which gives
  // one line for the climbing path and one for the absolute path.
  EXPECT_EQ(f.errors().size(), 2u);
}

// --- 13126, 13127 ---------------------------------------------------------------

TEST(DeleteCss, RemovesPropertiesInOneBlock) {
  struct Case {
    const char* name;
    int message;
    const char* file;
    std::string css;
    Json::Value request;
    std::string expected;
  };
  // The request has two selectors, but the test files have a rule for .a only, which brings out
  // how the two handlers treat a selector that is not found.
  const Json::Value both = object({{"str_selector", ".a$$.b$$"}, {"str_property", "color$$"}, {"current_breakpoint", 768}});
  // For the missing .b, 13126 appends an empty ".b{}" after the media block and 13127 adds
  // nothing. Properties are matched by their whole name, so removing background-color leaves color
  // alone. A rule that loses its last property stays as an empty rule. The closing "$$" is
  // optional for str_property but required for str_selector: ".a" without it counts as no
  // selector, and the file stays as it was.
  const Case cases[] = {
      {"saved styles", eMsgFileSystemDeleteCss, kSaved, "@media screen and (max-width: 768px) {.a{top:1px;color:red;}}",
       both, "@media screen and (max-width: 768px) {.a{top:1px;}}.b{}"},
      {"template styles", eMsgFileSystemDeleteCssStyle, "/stylesheets/style.css",
       "@media screen and (max-width: 768px) {\n.a {\n  color: blue;\n}\n}\n", both,
       "@media screen and (max-width: 768px) {\n.a {}\n}\n"},
      {"whole property names", eMsgFileSystemDeleteCss, kSaved,
       "@media screen {.a{color:red;background-color:x;}}",
       object({{"str_selector", ".a$$"}, {"str_property", "background-color$$"}, {"current_breakpoint", "default"}}),
       "@media screen {.a{color:red;}}"},
      {"a rule start, not a descendant", eMsgFileSystemDeleteCss, kSaved,
       "@media screen {.b .a{color:red;}.a{color:red;}}",
       object({{"str_selector", ".a$$"}, {"str_property", "color"}, {"current_breakpoint", "default"}}),
       "@media screen {.b .a{color:red;}.a{}}"},
      {"no final $$: no selector", eMsgFileSystemDeleteCss, kSaved, "@media screen {\n.a{color:red;}\n}",
       object({{"str_selector", ".a"}, {"str_property", "color"}, {"current_breakpoint", "default"}}),
       "@media screen {\n.a{color:red;}\n}"},
  };
  for (const Case& c : cases) {
    Fixture f;
    writeFile(f.templates() + c.file, c.css);
    // The message is part of the case, so one loop serves both handlers, each with the file that
    // it edits.
    EXPECT_EQ(f.route(c.message, c.request), "") << c.name;
    EXPECT_EQ(readFile(f.templates() + c.file), c.expected) << c.name;
    EXPECT_EQ(gf::test::cssProblems(f.templates() + c.file), "") << c.name;
  }
}

TEST(DeleteCss, LeavesFilesWithoutTheBlockUnwritten) {
  Fixture f;
  const std::string css = "@media screen {.a{color:red;}}";
  writeFile(f.templates() + kSaved, css);
  const std::string path = f.templates() + kSaved;
  // The inode number is kept because the text alone cannot tell an untouched file from one that
  // was replaced by a new file with the same content.
  struct stat before {};
  ::stat(path.c_str(), &before);
  // Three ways to have no block to edit: a width that the file does not contain, a request without
  // current_breakpoint, and a request that is an array instead of an object.
  for (const Json::Value& request :
       {object({{"str_selector", ".a$$"}, {"str_property", "color"}, {"current_breakpoint", 480}}),
        object({{"str_selector", ".a$$"}, {"str_property", "color"}}), Json::Value(Json::arrayValue)})
    f.route(eMsgFileSystemDeleteCss, request);
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(readFile(path), css);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten
}

// --- the table --------------------------------------------------------------------

// Overrides of the operations the stylesheet handlers call directly.
class RecordingOverrides : public gf::test::StyleFileSystem {
 public:
  using StyleFileSystem::StyleFileSystem;
  // Each override passes the request on to the real operation and returns its reply unchanged, so
  // the handlers behave as usual while their calls are recorded.
  std::string GetFileContents(const std::string& r) override { return note("GetFileContents", IFileSystem::GetFileContents(r)); }
  std::string SetFileContents(const std::string& r) override { return note("SetFileContents", IFileSystem::SetFileContents(r)); }
  std::string CopyFile(const std::string& r) override { return note("CopyFile", IFileSystem::CopyFile(r)); }
  std::string RemoveDir(const std::string& r) override { return note("RemoveDir", IFileSystem::RemoveDir(r)); }
  std::string CopyTemplateToExport(const std::string& r) override {
    return note("CopyTemplateToExport", IFileSystem::CopyTemplateToExport(r));
  }
  std::string GetPathToFileCSS(const std::string& r) override {
    return note("GetPathToFileCSS", IFileSystem::GetPathToFileCSS(r));
  }
  // A set keeps one entry per name in alphabetical order. Repeated calls therefore do not matter,
  // and the expected list in the test below has to be sorted.
  std::set<std::string> seen;

 private:
  // The reply is an argument, so the real operation has finished before its name is entered.
  // Operations that call each other are thus entered from the inside out, which the set hides.
  std::string note(const char* name, std::string reply) {
    seen.insert(name);
    return reply;
  }
};

TEST(FileSystemTable, EveryMessageIsBoundAndDirectCallsReachOverrides) {
  Fixture plain;
  // The loop relies on the message ids being consecutive from the first to the last enumerator. A
  // message added after the last one needs a new upper bound here, or the check for the id just
  // past the end fails.
  for (int id = eMsgFileSystemOpenFile; id <= eMsgFileSystemSetBackgroundImage; ++id)
    EXPECT_TRUE(plain.files.HasHandler(id)) << id;
  EXPECT_FALSE(plain.files.HasHandler(eMsgFileSystemSetBackgroundImage + 1));

  gf::test::StyleFixture<RecordingOverrides> f;
  // Neither request alone has to reach all six operations; the set gathers the names from both
  // before it is compared.
  f.route(eMsgFileSystemGetPathToFileHtml, object({{"content_mainmenu", "<ul></ul>"}}));
  f.route(eMsgFileSystemCreateBackUpSource, object({{"string_save", ".a{x:1;}"}, {"list_width", ""}}));
  EXPECT_THAT(f.files.seen, ElementsAre("CopyFile", "CopyTemplateToExport", "GetFileContents", "GetPathToFileCSS",
                                        "RemoveDir", "SetFileContents"));
}

// Every stylesheet handler answers for its message id from the most derived
// override.
class MarkingOverrides : public gf::test::StyleFileSystem {
 public:
  using StyleFileSystem::StyleFileSystem;
// Each override returns its own name and does no work, so the reply shows which function the table
// called. The name is turned into text by the preprocessor and cannot drift from the function it
// stands in.
#define GF_MARK(name) \
  std::string name(const std::string&) override { return #name; }
  GF_MARK(GetPathToFileCSS)
  GF_MARK(GetPathToFileHtml)
  GF_MARK(CopyTemplateToExport)
  GF_MARK(CreateBackUpSource)
  GF_MARK(RestoreBackUpSource)
  GF_MARK(CleanCache)
  GF_MARK(RemoveBreakPoint)
  GF_MARK(MoveBreakPoint)
  GF_MARK(CreateJsonBackup)
  GF_MARK(DeleteCss)
  GF_MARK(DeleteCssStyle)
  GF_MARK(SetBackgroundImage)
#undef GF_MARK
};

TEST(FileSystemTable, StylesheetMessagesReachTheirOverrides) {
  gf::test::StyleFixture<MarkingOverrides> f;
  // The ids are written as numbers rather than enumerators, so the test also fails if an
  // enumerator changes its value. 13128 is not in the table because this class has no override for
  // it.
  const std::pair<int, const char*> table[] = {
      {13117, "GetPathToFileCSS"}, {13118, "GetPathToFileHtml"},   {13119, "CopyTemplateToExport"},
      {13120, "CreateBackUpSource"}, {13121, "RestoreBackUpSource"}, {13122, "CleanCache"},
      {13123, "RemoveBreakPoint"}, {13124, "MoveBreakPoint"},       {13125, "CreateJsonBackup"},
      {13126, "DeleteCss"},        {13127, "DeleteCssStyle"},       {13129, "SetBackgroundImage"},
  };
  // The id is printed on failure because the loop goes on to the remaining rows after a mismatch.
  for (const auto& [id, name] : table) EXPECT_EQ(f.routeText(id, "{}"), name) << id;
}

}  // namespace
