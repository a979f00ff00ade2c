#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "Utils/StagingFolder.h"

namespace gf::test {
namespace {

TEST(StagingFolder, RefusesParentsItMustNotWorkIn) {
  TempDir dir;
  writeFile(dir / "plain", "x");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "save-"},        {"relative/folder", "save-"}, {"/", "save-"},
      {"/.", "save-"},      {dir / "plain", "save-"},     {dir.path(), "../escape-"},
      {dir.path(), "a/b-"},
  };
  for (const auto& [parent, prefix] : cases) {
    EXPECT_FALSE(gf::StagingFolder::Create(parent, prefix)) << parent << " " << prefix;
  }
  EXPECT_EQ(namesBelow(dir.path()), std::vector<std::string>{"plain"});
}

TEST(StagingFolder, EachRunGetsItsOwnFolderRemovedWithItsContent) {
  TempDir dir;
  const std::string parent = dir / "compress_folder";
  {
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
    EXPECT_FALSE(staging->MoveTo(dir / "occupied"));
    EXPECT_TRUE(staging->MoveTo(dir / "templates"));
    EXPECT_FALSE(staging->MoveTo(dir / "again"));
  }
  EXPECT_EQ(readFile(dir / "templates/index.html"), "page");
  EXPECT_TRUE(namesBelow(dir / "decompress_folder").empty());
}

}  // namespace
}  // namespace gf::test
