// The stylesheet handlers as the application starts them: through
// gf-dispatch under a temporary HOME and XDG folders.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DriverProcess.h"
#include "FsTestSupport.h"
#include "JsonHelper.h"
#include "style_receiver_fixture.h"

namespace {

using gf::test::exists;
using gf::test::object;
using gf::test::readFile;
using gf::test::writeFile;
using ::testing::HasSubstr;

// Each test gets its own driver process and its own folders, so nothing carries over between
// tests. A test talks to the driver through send, then looks at the files the handlers left on
// disk.
class StylesheetDriver : public ::testing::Test {
 protected:
  // The copy goes through the driver itself, so the body also shows that the process started and
  // answers before a test begins.
  StylesheetDriver()
      : working(dir / "cache/Quillfern Software/Glintforge"),
        driver({}, {"HOME=" + dir.path(), "XDG_CACHE_HOME=" + dir / "cache", "XDG_DATA_HOME=" + dir / "data"}) {
    // The template arrives as the project open would lay it down.
    EXPECT_EQ(send(eMsgFileSystemCopyDir,
                   object({{"source", gf::test::styleFixture("template")}, {"target", templates()}})),
              "{\"success\":true}\n");
  }

  // The request is JSON inside JSON: it is written to a string first and travels as the "text"
  // member of the outer line. The handler's own answer comes back as the "reply" member.
  std::string send(int message, const Json::Value& request, int receiver = eInterfaceFileSystem) {
    Json::Value line(Json::objectValue);
    line["receiver"] = receiver;
    line["message"] = message;
    line["text"] = JsonHelper::WriteJsonToString(request);
    const std::string answer = driver.Request(JsonHelper::WriteJsonToString(line));
    return JsonHelper::GetString(JsonHelper::ReadStringToJson(answer), "reply");
  }
  std::string templates() const { return working + "/editor/users/templates"; }
  std::string preview() const { return working + "/preview"; }
  std::string logText() const { return readFile(dir / "data/Quillfern Software/Glintforge/gflog.txt"); }

  // Declared first because working and driver are built from it. Members are destroyed in reverse,
  // so the process is reaped before this object goes.
  gf::test::TempDir dir;  // a blank and a non-ASCII letter in every path
  std::string working;
  gf::test::DriverProcess driver;
};

TEST_F(StylesheetDriver, PreviewPageRebuildsThePreviewFolder) {
  // Planted so that the check below can tell a rebuilt folder from one that was merely written
  // over.
  writeFile(preview() + "/stale.txt", "from an earlier run");
  const std::string markup = "<ul class=\"gf\"><li><a class=\"button\" href=\"#\">Home</a></li></ul>";
  EXPECT_EQ(send(eMsgFileSystemGetPathToFileHtml,
                 object({{"content_mainmenu", markup}, {"list_breakpoint", "default$$"},
                         {"list_css", ".gf a.button{color:red;}$$"}})),
            "");
  EXPECT_FALSE(exists(preview() + "/stale.txt"));
  // The layout name as the project controller gives it; without one it
  // reads "" and the template's folders land directly in /preview.
  const std::string layout = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(send(eMsgProjectGetData, object({{"title", ""}}), eControllerProject)),
      "layout_name");
  const std::string folder = layout.empty() ? preview() : preview() + "/" + layout;
  // The page is written twice, under the layout name and as index.html, with the same bytes.
  EXPECT_EQ(readFile(preview() + "/" + layout + ".html"), readFile(preview() + "/index.html"));
  EXPECT_THAT(readFile(preview() + "/index.html"), HasSubstr(markup));
  // Names are matched with their case: "less" must be absent while "Less" is kept.
  for (const char* absent : {"less", "sass", "MenuSlider"}) EXPECT_FALSE(exists(folder + "/" + absent)) << absent;
  EXPECT_TRUE(exists(folder + "/Less/notes.txt"));
  // The rule is laid out anew on its way into the file, with a line break after the opening brace
  // and after the declaration.
  EXPECT_THAT(readFile(folder + "/stylesheets/button-style.css"), HasSubstr(".gf a.button{\ncolor:red;\n}"));
  // A missing source is answered with a failure and does not end the driver, which still exits
  // with 0 below.
  EXPECT_EQ(send(eMsgFileSystemCopyTemplateToExport, object({{"source", dir / "missing"}, {"target", dir / "x"}})),
            "{\"success\":false}\n");
  EXPECT_EQ(driver.Finish(), 0);
  // Read only after Finish, when the driver has exited and can write no more to its log.
  EXPECT_THAT(logText(), HasSubstr("GF Log Info: " + markup + "\n"));
}

// The order matters: cleaning the cache removes both folders the earlier steps are checked in, so
// it comes last.
TEST_F(StylesheetDriver, SnapshotCacheAndImages) {
  const std::string page = "@media screen {.x{left:4px;}}\n@media screen and (max-width: 768px) {.a{color:blue;}}\n";
  EXPECT_EQ(send(eMsgFileSystemCreateBackUpSource,
                 object({{"content_index", "<nav></nav>"}, {"string_save", page}, {"list_width", "768"}})),
            "");
  // The snapshot is kept in the template and in the preview, and the two copies must be identical.
  const std::string saved = readFile(templates() + "/stylesheets/saved_style.css");
  EXPECT_THAT(saved, HasSubstr("/* Begin max-width: 768px */\n@media screen and (max-width: 768px) {.a{\ncolor:blue;\n}}"));
  EXPECT_EQ(readFile(preview() + "/stylesheets/saved_style.css"), saved);
  EXPECT_TRUE(exists(preview() + "/indexbackup.html"));
  EXPECT_TRUE(exists(preview() + "/settings.json"));

  // The image is taken out of uploads/icons and put directly into images; the reply is its new
  // path, counted from the working folder.
  EXPECT_EQ(send(eMsgFileSystemSetBackgroundImage, object({{"image_path", "users/templates/images/uploads/icons/star.png"}})),
            "/editor/users/templates/images/star.png");
  EXPECT_TRUE(exists(templates() + "/images/star.png"));

  // A file next to the users folder shows that the cleaning spares the rest of /editor.
  writeFile(working + "/editor/index.html", "the editor page stays");
  EXPECT_EQ(send(eMsgFileSystemCleanCache, Json::Value(Json::objectValue)), "");
  EXPECT_FALSE(exists(templates()));
  EXPECT_FALSE(exists(preview()));
  EXPECT_TRUE(exists(working + "/editor/index.html"));
  EXPECT_EQ(driver.Finish(), 0);
}

// A template's own stylesheet, written by hand: removing a property must
// leave the rest of the rule as it was.
TEST_F(StylesheetDriver, PropertyRemovalKeepsQuotedBracesAndDataAddresses) {
  // The quoted "}" would end the rule too early for a plain brace search, and the ";" inside the
  // data address would cut the declaration in two.
  const std::string kept = "@media screen {\n.a {\n  content: \"}\";\n  background: url(data:image/png;base64,AAAA);";
  writeFile(templates() + "/stylesheets/style.css", kept + "\n  color: red;\n}\n}\n");
  EXPECT_EQ(send(eMsgFileSystemDeleteCssStyle, object({{"str_selector", ".a$$"}, {"str_property", "color$$"},
                                                        {"current_breakpoint", "default"}})),
            "");
  // The white space around the removed declaration goes with it, so the closing brace follows the
  // kept text directly.
  EXPECT_EQ(readFile(templates() + "/stylesheets/style.css"), kept + "}\n}\n");
  EXPECT_EQ(driver.Finish(), 0);
}

}  // namespace
