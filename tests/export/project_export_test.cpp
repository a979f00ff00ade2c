// 10109: the project exported from the working preview folder (or, in
// preview mode, from the project's page and the editor's layout assets).
#include <algorithm>

#include <gmock/gmock.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Controllers/ProjectController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "ExportTestSupport.h"
#include "Interfaces/IWebBrowser.h"

namespace gf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char* const kKeepsAll = "The page named no used images; the export keeps all images";

// Drives the project export with a fake page whose answers the tests set. The reply is an empty
// string for a finished export and for a refused one alike, so the tests judge by the files on
// disk, the log and the trail of messages. No preview exists until a test calls BuildPreview.
struct ProjectExportTest : ::testing::Test {
  ProjectExportTest() {
    rig.Attach<ProjectController>(eControllerProject);
    Name("Menu A");
  }
  void Name(const std::string& layout) {
    Json::Value data(Json::objectValue);
    data["layout_name"] = layout;
    // Sends layout_name alone; project data set before stays, which the preview mode test needs
    // for its html.
    rig.Route(eControllerProject, eMsgProjectSetData, data);
  }
  std::string Export(const std::string& target, bool previewMode = false) {
    Json::Value request(Json::objectValue);
    request["path"] = target;
    if (previewMode) request["is_preview_mode"] = "";
    rig.ClearLog();
    return rig.Route(eControllerProject, eMsgProjectExportData, request);
  }
  // The file messages that write or remove.
  std::vector<std::string> FileWork() const {
    // Keeps the order and the repeats of the trail, so four folder copies give four entries.
    std::vector<std::string> work;
    for (const std::string& step : rig.Trail())
      for (const int message : {eMsgFileSystemCopyFile, eMsgFileSystemCopyDir, eMsgFileSystemRemoveDir,
                                eMsgFileSystemSetFileContents, eMsgFileSystemDeleteFileWithPath,
                                eMsgFileSystemCopyTemplateToExport})
        if (step == "13000/" + std::to_string(message)) work.push_back(step);
    return work;
  }

  // Has to come before page and target, which are initialised from it.
  CoreRig rig;
  FakePage& page = rig.Attach<FakePage>(eInterfaceWebBrowser);
  std::string target = rig.home.Root() + "/out/Menu A_exported";
};

TEST_F(ProjectExportTest, FullExportKeepsThePageItsStylesheetAndTheNamedImagesOnly) {
  BuildPreview(rig.Working(), "Menu A");
  // The answer is a piece of HTML, not a bare list of names: a.png is kept because its name occurs
  // somewhere in the text.
  page.answers[eScriptExportDone] = R"({"list_images":"<img src=\"Menu%20A/images/a.png\">"})";
  EXPECT_EQ(Export(target), "");

  EXPECT_EQ(FilesBelow(target),
            (std::set<std::string>{"Menu A.html", "Menu A/stylesheets/button-style.css",
                                   "Menu A/images/a.png", "Menu A/images/sub/d.png"}));
  EXPECT_EQ(CoreRig::ReadFile(target + "/Menu A.html"), "<html>the page</html>");
  // Nothing is left of the removed folders, not even empty ones.
  EXPECT_EQ(NamesIn(target), (std::set<std::string>{"Menu A", "Menu A.html"}));
  EXPECT_EQ(NamesIn(target + "/Menu A"), (std::set<std::string>{"images", "stylesheets"}));
  // The page is asked without params.
  const auto calls = rig.SentTo(eMsgWebBrowserSendMessage);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "{\"method\":14220}\n");
  EXPECT_THAT(rig.Logged(eMsgLoggerWarn), IsEmpty());
}

// The page's answer decides which images directly in the layout's images
// folder stay; images in a sub-folder always stay.
TEST_F(ProjectExportTest, ThePagesAnswerDecidesWhichImagesStay) {
  struct Case {
    const char* answer;
    std::set<std::string> kept;
    // True where the answer holds no string list_images: all images stay and one warning is
    // logged. An empty string is a valid answer that names nothing, so it removes a.png, b.png and
    // c.png without a warning.
    bool keepsAll;
  };
  const std::set<std::string> all = {"a.png", "b.png", "c.png", "sub/d.png"};
  // In the first case the text contains a.png and c.png but not b.png, so that one goes. In
  // "ab.png" the text a.png does not occur, so a.png goes as well. Naming d.png makes no
  // difference to sub/d.png, which would stay anyway.
  const Case cases[] = {
      {R"({"list_images":"a.png**c.png"})", {"a.png", "c.png", "sub/d.png"}, false},
      // A substring test: b.png is inside ab.png.
      {R"({"list_images":"ab.png"})", {"b.png", "sub/d.png"}, false},
      {R"({"list_images":""})", {"sub/d.png"}, false},
      {R"({"list_images":"d.png"})", {"sub/d.png"}, false},
      {"", all, true},
      {IWebBrowser::kPageFailReply, all, true},
      {R"({"response":{"list_images":"a.png"}})", all, true},
      {R"({"list_images":5})", all, true},
      {R"(["a.png"])", all, true},
      {"not json", all, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CoreRig::WriteFile(target + "/stale.txt", "from before");
    BuildPreview(rig.Working(), "Menu A");
    page.answers[eScriptExportDone] = c.answer;
    Export(target);
    std::set<std::string> kept;
    for (const std::string& file : FilesBelow(target + "/Menu A/images")) kept.insert(file);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(rig.Logged(eMsgLoggerWarn), c.keepsAll ? std::vector<std::string>{kKeepsAll}
                                                     : std::vector<std::string>{});
    // The export adds to the target; it does not empty it (24100 does that).
    EXPECT_TRUE(CoreRig::Exists(target + "/stale.txt"));
    // The next round starts without a target, so the images found there come from its own export.
    boost::filesystem::remove_all(target);
  }
}

// The stray folders the export clears beside the layout folder bear names
// a layout may have too: the layout's own folder always stays.
TEST_F(ProjectExportTest, ALayoutNamedLikeAClearedFolderKeepsItsOwnFolder) {
  // The first four names are also those of folders the export clears; Menu A is the ordinary case
  // for comparison.
  for (const std::string layout : {"images", "js", "stylesheets", "themes", "Menu A"}) {
    SCOPED_TRACE("layout \"" + layout + "\"");
    Name(layout);
    // The preview as the page's preview build leaves it, made afresh below
    // this test's own home: the working folder must lie there before
    // anything is removed.
    const std::string preview = rig.home.Root() + "/cache/Quillfern Software/Glintforge/preview";
    ASSERT_EQ(rig.Working() + "/preview", preview);
    boost::filesystem::remove_all(preview);
    CoreRig::WriteFile(preview + "/index.html", "<html>index</html>");
    CoreRig::WriteFile(preview + "/" + layout + ".html", "<html>the page</html>");
    for (const char* file : {"stylesheets/button-style.css", "stylesheets/style.css", "images/a.png",
                             "images/b.png", "themes/t.css", "javascript/x.js"})
      CoreRig::WriteFile(preview + "/" + layout + "/" + file, file);
    page.answers[eScriptExportDone] = R"({"list_images":"a.png"})";
    const std::string out = rig.home.Root() + "/out/" + layout + "_exported";

    EXPECT_EQ(Export(out), "");
    // For the layout "images" this expects images.html, images/stylesheets/button-style.css and
    // images/images/a.png. Clearing a folder called images in the target by name alone would take
    // the last two with it.
    EXPECT_EQ(FilesBelow(out), (std::set<std::string>{layout + ".html", layout + "/stylesheets/button-style.css",
                                                      layout + "/images/a.png"}));
  }
}

TEST_F(ProjectExportTest, ANameThatCannotNameAFolderExportsNothing) {
  for (const std::string layout : {"", " ", ".", "..", "a/b", "../up", "/abs", "tab\tname"}) {
    SCOPED_TRACE("layout \"" + layout + "\"");
    // A preview folder exists, so the error can come from the name and not from a missing preview.
    BuildPreview(rig.Working(), "a");
    Name(layout);
    const auto before = FilesBelow(rig.Working() + "/preview");
    EXPECT_EQ(Export(target), "");
    EXPECT_THAT(FileWork(), IsEmpty());
    EXPECT_FALSE(CoreRig::Exists(target));
    EXPECT_EQ(FilesBelow(rig.Working() + "/preview"), before);
    const auto errors = rig.Logged();
    // Rules out a second message and stops before errors[0] is read from an empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot name the exported folder and page"), std::string::npos) << errors[0];
  }
}

TEST_F(ProjectExportTest, AMissingPathOrPreviewOrUnusableTargetStopsWithItsError) {
  struct Case {
    std::string request;
    std::string error;
  };
  // An absent, non-string or unreadable path counts as missing, while an empty, relative or root
  // path is refused as a target. "/.." is refused too, as it leads back to the root.
  const Case cases[] = {
      {"{}", "Missing \"path\" param on ExportProjectData"},
      {R"({"path":[5]})", "Missing \"path\" param on ExportProjectData"},
      {"not json", "Missing \"path\" param on ExportProjectData"},
      {R"({"path":""})", "ExportProjectData: \"\" cannot take an export; nothing was written"},
      {R"({"path":"relative/x"})", "ExportProjectData: \"relative/x\" cannot take an export; nothing was written"},
      {R"({"path":"/"})", "ExportProjectData: \"/\" cannot take an export; nothing was written"},
      {R"({"path":"/.."})", "ExportProjectData: \"/..\" cannot take an export; nothing was written"},
      // No preview folder at all.
      {"{\"path\":\"" + target + "\"}", "Preview folder does not exist or does not have right permission!!!!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    rig.ClearLog();
    // Sent as raw text, since Export could not build a request that lacks a path or is not JSON.
    EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectExportData, c.request), "");
    EXPECT_THAT(rig.Logged(), ElementsAre(c.error));
    // The page is not asked, so these checks come before the question about used images.
    EXPECT_THAT(rig.SentTo(eMsgWebBrowserSendMessage), IsEmpty());
    EXPECT_FALSE(CoreRig::Exists(target));
  }
}

TEST_F(ProjectExportTest, PreviewModeWritesThePageAndTheLayoutAssetsAndRemovesNothing) {
  Json::Value data(Json::objectValue);
  data["html"] = "<nav>menu é</nav>";
  rig.Route(eControllerProject, eMsgProjectSetData, data);
  // The folder "other" shows that the export copies just the four folders it knows from the
  // editor's layout.
  for (const char* folder : {"js", "stylesheets", "images", "wireframe", "other"})
    CoreRig::WriteFile(rig.Working() + "/editor/layout/" + std::string(folder) + "/f.txt", folder);
  // This preview must leave no trace in the target: in preview mode the page comes from the
  // project's html.
  BuildPreview(rig.Working(), "Menu A");
  // old.png lies in a folder that is copied over and must survive beside the new f.txt;
  // themes/kept.css lies in one that is not copied at all.
  CoreRig::WriteFile(target + "/images/old.png", "old");
  CoreRig::WriteFile(target + "/themes/kept.css", "kept");
  Name("..");  // not used in preview mode

  EXPECT_EQ(Export(target, true), "");
  EXPECT_EQ(FilesBelow(target),
            (std::set<std::string>{"index.html", "js/f.txt", "stylesheets/f.txt", "images/f.txt",
                                   "wireframe/f.txt", "images/old.png", "themes/kept.css"}));
  EXPECT_EQ(CoreRig::ReadFile(target + "/index.html"), "<nav>menu é</nav>");
  // The single first step matches the one page and the four equal steps the four layout folders. A
  // removal would show up as a further step.
  EXPECT_THAT(FileWork(), ElementsAre("13000/13111", "13000/13105", "13000/13105", "13000/13105",
                                      "13000/13105"));
  EXPECT_THAT(rig.SentTo(eMsgWebBrowserSendMessage), IsEmpty());
}

// The preview exports into the preview folder itself: every copy has the
// same source and target, and no file may lose its content.
TEST_F(ProjectExportTest, ExportingThePreviewFolderIntoItselfKeepsEveryFileIntact) {
  BuildPreview(rig.Working(), "Menu A");
  const std::string preview = rig.Working() + "/preview";
  // b.png is left out on purpose: source and target are the same folder here, so dropping an
  // unused image removes it from the preview itself.
  page.answers[eScriptExportDone] = R"({"list_images":"a.png c.png"})";
  std::map<std::string, std::string> before;
  for (const std::string& file : FilesBelow(preview)) before[file] = CoreRig::ReadFile(preview + "/" + file);

  Export(preview);
  const auto after = FilesBelow(preview);
  // A full export to another folder leaves index.html out, but here it already lies in the target
  // and has to stay, because it is the page the preview opens.
  EXPECT_TRUE(after.count("index.html"));
  EXPECT_TRUE(after.count("Menu A.html"));
  EXPECT_TRUE(after.count("Menu A/stylesheets/button-style.css"));
  EXPECT_FALSE(after.count("Menu A/images/b.png"));
  for (const std::string& file : after) EXPECT_EQ(CoreRig::ReadFile(preview + "/" + file), before[file]) << file;
}

}  // namespace
}  // namespace gf::test
