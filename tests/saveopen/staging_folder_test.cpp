/*
 * Exercises a staging folder's life on a real file system: creation under a parent, filling, and
 * then removal or hand-over. Create returns an object that tests true only on success; the tests
 * write below its Path() and then let it go out of scope or pass the content on. MoveTo refuses a
 * target that already holds something, while MergeInto combines the staged entries with it. After
 * a successful hand-over the object has nothing left to give, so another call returns false. The
 * scopes inside the tests end the object's life before the parent is checked for leftovers.
 */
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "Utils/StagingFolder.h"

namespace gf::test {
namespace {

TEST(StagingFolder, RefusesParentsItMustNotWorkIn) {
  TempDir dir;
  writeFile(dir / "plain", "x");
  // The first five cases have a bad parent: empty, relative, the root written two ways, and a
  // regular file. The last two have a good parent but a slash in the prefix, which would place the
  // folder outside the parent or a level deeper.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "save-"},        {"relative/folder", "save-"}, {"/", "save-"},
      {"/.", "save-"},      {dir / "plain", "save-"},     {dir.path(), "../escape-"},
      {dir.path(), "a/b-"},
  };
  for (const auto& [parent, prefix] : cases) {
    EXPECT_FALSE(gf::StagingFolder::Create(parent, prefix)) << parent << " " << prefix;
  }
  // A refusal must also leave nothing behind in the scratch folder.
  EXPECT_EQ(namesBelow(dir.path()), std::vector<std::string>{"plain"});
}

TEST(StagingFolder, EachRunGetsItsOwnFolderRemovedWithItsContent) {
  TempDir dir;
  const std::string parent = dir / "compress_folder";
  {
    // The parent does not exist yet, so Create has to make it. Both objects live at once, so their
    // names must differ while both folders exist.
    auto first = gf::StagingFolder::Create(parent, "save-");
    auto second = gf::StagingFolder::Create(parent, "save-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->Path(), second->Path());
    EXPECT_EQ(first->Path().rfind(parent + "/save-", 0), 0u) << first->Path();
    writeFile(first->Path() + "/deep/file.txt", "content");
    // A link inside goes; what it leads to stays.
    writeFile(dir / "outside.txt", "keep");
    makeLink(dir / "outside.txt", second->Path() + "/link");
  }
  EXPECT_TRUE(namesBelow(parent).empty());
  EXPECT_EQ(readFile(dir / "outside.txt"), "keep");
}

TEST(StagingFolder, AMovedFolderIsNotRemovedAfterwards) {
  TempDir dir;
  {
    auto staging = gf::StagingFolder::Create(dir / "decompress_folder", "open-");
    ASSERT_TRUE(staging);
    writeFile(staging->Path() + "/index.html", "page");
    writeFile(dir / "occupied/file", "x");
    // This target holds a file, so the move is refused. The staging folder has to survive the
    // refusal, or the next move would have nothing to deliver.
    EXPECT_FALSE(staging->MoveTo(dir / "occupied"));
    EXPECT_TRUE(staging->MoveTo(dir / "templates"));
    EXPECT_FALSE(staging->MoveTo(dir / "again"));
  }
  EXPECT_EQ(readFile(dir / "templates/index.html"), "page");
  EXPECT_TRUE(namesBelow(dir / "decompress_folder").empty());
}

// What the staging folder holds wins over what is in its way; what the
// target holds beside it stays; links in the target are replaced, and
// nothing is written where they lead.
TEST(StagingFolder, MergingMovesEachEntryOverWhatIsInItsWay) {
  TempDir dir;
  const std::string target = dir / "layouts/same";
  writeFile(dir / "outside/file.txt", "outside");
  writeFile(target + "/kept.txt", "kept");
  writeFile(target + "/replaced.txt", "old");
  writeFile(target + "/sub/kept.txt", "kept");
  writeFile(target + "/sub/replaced.txt", "old");
  writeFile(target + "/file-was-folder/inner.txt", "old");
  writeFile(target + "/folder-was-file", "old");
  makeLink(dir / "outside/file.txt", target + "/file-over-link.txt");
  // This link leads to a folder with its own file.txt. A merge that followed it would overwrite
  // outside/file.txt with the staged folder-over-link/file.txt.
  makeLink(dir / "outside", target + "/folder-over-link");
  {
    auto staging = gf::StagingFolder::Create(dir / "decompress_folder", "package-");
    ASSERT_TRUE(staging);
    // Each text is "new " plus the relative path, so the comparison below shows which staged entry
    // ended up where.
    for (const char* name : {"replaced.txt", "sub/replaced.txt", "sub/new.txt", "new/deep.txt",
                             "file-was-folder", "folder-was-file/inner.txt", "file-over-link.txt",
                             "folder-over-link/file.txt"})
      writeFile(staging->Path() + "/" + name, std::string("new ") + name);
    EXPECT_TRUE(staging->MergeInto(target));
  }
  EXPECT_EQ(differences(filesBelow(target),
                        {{"kept.txt", "kept"},
                         {"replaced.txt", "new replaced.txt"},
                         {"sub/kept.txt", "kept"},
                         {"sub/replaced.txt", "new sub/replaced.txt"},
                         {"sub/new.txt", "new sub/new.txt"},
                         {"new/deep.txt", "new new/deep.txt"},
                         {"file-was-folder", "new file-was-folder"},
                         {"folder-was-file/inner.txt", "new folder-was-file/inner.txt"},
                         {"file-over-link.txt", "new file-over-link.txt"},
                         {"folder-over-link/file.txt", "new folder-over-link/file.txt"}}),
            "");
  EXPECT_FALSE(isLink(target + "/file-over-link.txt"));
  EXPECT_FALSE(isLink(target + "/folder-over-link"));
  EXPECT_EQ(namesBelow(dir / "outside"), std::vector<std::string>{"file.txt"});
  EXPECT_EQ(readFile(dir / "outside/file.txt"), "outside");
  EXPECT_TRUE(namesBelow(dir / "decompress_folder").empty());
}

TEST(StagingFolder, MergingIntoAMissingFolderMovesTheWholeFolder) {
  TempDir dir;
  makeFolder(dir / "layouts");
  // Nothing creates "elsewhere", so the link dangles. The merge must put a real folder in the
  // link's place, not make one where it points.
  makeLink(dir / "elsewhere", dir / "layouts/linked");
  for (const char* name : {"fresh", "linked"}) {
    SCOPED_TRACE(name);
    auto staging = gf::StagingFolder::Create(dir / "decompress_folder", "package-");
    ASSERT_TRUE(staging);
    writeFile(staging->Path() + "/descriptor.json", "{}");
    EXPECT_TRUE(staging->MergeInto(dir / "layouts" + "/" + name));
    EXPECT_FALSE(staging->MergeInto(dir / "layouts/again")) << "nothing is left to move";
    EXPECT_EQ(readFile(dir / "layouts" + "/" + name + "/descriptor.json"), "{}");
  }
  EXPECT_FALSE(isLink(dir / "layouts/linked"));
  EXPECT_FALSE(exists(dir / "elsewhere"));
  EXPECT_TRUE(namesBelow(dir / "decompress_folder").empty());
}

// Moved into place, the folder is like any folder made there: it has the
// mode a new folder gets under the umask, not one kept for the owner alone.
TEST(StagingFolder, AMovedInFolderHasTheModeOfANewFolder) {
  TempDir dir;
  const struct {
    unsigned umask;
    const char* name;
    bool merge;
  } cases[] = {
      {022, "moved-022", false}, {027, "moved-027", false}, {002, "moved-002", false},
      {022, "merged-022", true},  {027, "merged-027", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mask is set before Create, so the staging folder and its content are made under the mask
    // the expected modes are computed from.
    const UmaskScope umask(c.umask);
    auto staging = gf::StagingFolder::Create(dir / "decompress_folder", "open-");
    ASSERT_TRUE(staging);
    writeFile(staging->Path() + "/stylesheets/style.css", "a{}");
    const std::string target = dir / c.name;
    ASSERT_TRUE(c.merge ? staging->MergeInto(target) : staging->MoveTo(target));
    // The umask clears bits from 0777: 022 gives 0755 and 027 gives 0750. The staged subfolder
    // must end with the same mode as the target itself.
    const std::string mode = octalMode(0777 & ~c.umask);
    const std::map<std::string, std::string> expected{{"", mode}, {"stylesheets", mode}};
    EXPECT_EQ(folderModes(target), expected);
  }
}

}  // namespace
}  // namespace gf::test
