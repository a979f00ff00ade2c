/*
 * Pins down the path checks that keep file operations within a folder. One test judges names as
 * plain text; the others build real folders and symbolic links in a temporary directory, because
 * their verdicts depend on where the links lead. Tables pair an input with its expected verdict
 * and run in a loop that prints the case number on failure. The tests that touch the disk have
 * their own TempDir, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "Utils/ConfinedPath.h"

namespace gf::test {
namespace {

TEST(ConfinedPath, SafeRelativeNames) {
  struct Case {
    // A std::string, so that one case can hold a NUL: its length 3 is given explicitly, as the
    // bare literal would end at the NUL and test the safe name "a".
    std::string name;
    bool safe;
  };
  // ".." is refused as a whole component, not as a substring: "..hidden" and "a..b/c" pass, while
  // "a/../b" fails although it would end up at "b".
  const Case cases[] = {
      {"index.html", true},
      {"a/b/c.css", true},
      {".hidden", true},
      {"a/./b", true},
      {"folder/", true},
      {"..\\windows\\style", true},  // "\\" is an ordinary character here
      {"..hidden", true},
      {"a..b/c", true},
      {"caf\xC3\xA9", true},
      {"", false},
      {"/etc/passwd", false},
      {"..", false},
      {"../x", false},
      {"a/../b", false},
      {"a/..", false},
      {"a/../", false},
      {std::string("a\0b", 3), false},
      {"tab\tname", false},
      {"line\nbreak", false},
      {"del\x7F", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].safe, isSafeRelativeName(cases[i].name))
        << "case " << i << ": \"" << cases[i].name << "\"";
  }
}

TEST(ConfinedPath, ResolvesThroughLinksOnDisk) {
  TempDir dir;
  const std::string root = dir / "root";
  makeFolder(root + "/inner");
  makeFolder(dir / "outside");
  makeLink(dir / "outside", root + "/escape");
  makeLink("inner", root + "/alias");
  makeLink(dir / "outside/file", root + "/lastlink");

  EXPECT_EQ(root + "/inner/x.txt", confinedPath(root, "inner/x.txt").value_or("refused"));
  // Neither new nor deeper exists yet: a path still to be created is accepted.
  EXPECT_EQ(root + "/new/deeper/x", confinedPath(root, "new/deeper/x").value_or("refused"));
  EXPECT_EQ(root + "/inner", confinedPath(root, "inner/").value_or("refused"));
  // The link is followed for the check but stays in the result, and the root's trailing slash is
  // not doubled.
  EXPECT_EQ(root + "/alias/x", confinedPath(root + "/", "alias/x").value_or("refused"));
  // The last component is replaced by callers, so a link there is no escape.
  EXPECT_EQ(root + "/lastlink", confinedPath(root, "lastlink").value_or("refused"));
  EXPECT_FALSE(confinedPath(root, "escape/x.txt"));
  EXPECT_FALSE(confinedPath(root, "escape/new/x.txt"));
  // Refused for its "..", even though the path would lead back into root.
  EXPECT_FALSE(confinedPath(root, "../root/x"));
  EXPECT_FALSE(confinedPath(root, "/abs"));
  EXPECT_FALSE(confinedPath("", "x"));
}

// What removal handlers refuse. Pure checks: nothing here removes anything.
TEST(ConfinedPath, RootFolderInAnySpelling) {
  TempDir dir;
  makeLink("/", dir / "to-root");
  makeLink("../../..", dir / "up-and-up");
  // With dir two levels below /tmp, the four ".." after real lead to dir, its parent, /tmp and
  // then "/".
  makeFolder(dir / "real");
  const struct {
    std::string path;
    bool root;
  } cases[] = {
      {"/", true},          {"/.", true},          {"//", true},
      {"///./", true},      {"/tmp/..", true},     {"/./tmp/../.", true},
      {"/..", true},        {"/../..", true},      {dir / "to-root", true},
      {dir / "to-root/.", true}, {dir / "real/../../../..", true},
      {"/tmp", false},      {"/tmp/.", false},     {dir / "real", false},
      {dir / "real/.", false}, {"/tmp/x/..y", false}, {"", false},
      {"relative", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].root, isRootFolder(cases[i].path)) << "case " << i << ": " << cases[i].path;
}

TEST(ConfinedPath, InsideFolder) {
  TempDir dir;
  const std::string root = dir / "root";
  makeFolder(root + "/a");
  makeFolder(dir / "rootsibling");
  makeLink(dir / "rootsibling", root + "/out");
  makeLink(root, dir / "rootlink");

  EXPECT_TRUE(isInsideFolder(root, root));
  EXPECT_TRUE(isInsideFolder(root + "/a/not-yet", root));
  EXPECT_TRUE(isInsideFolder(dir / "rootlink/a", root));
  EXPECT_TRUE(isInsideFolder(root + "/a", dir / "rootlink"));
  // "/" already ends in a slash, so comparing against the root plus "/" would look for "//" and
  // miss.
  EXPECT_TRUE(isInsideFolder(root + "/a", "/"));
  EXPECT_FALSE(isInsideFolder(dir / "rootsibling", root));  // shares the prefix only
  EXPECT_FALSE(isInsideFolder(root + "/out/x", root));
  EXPECT_FALSE(isInsideFolder(root + "/a/../../x", root));
  EXPECT_FALSE(isInsideFolder("", root));
  EXPECT_FALSE(isInsideFolder(root, ""));
}

// Paths spelled as the root plus a tail: only the tail's links decide,
// however it is spelled.
TEST(ConfinedPath, InsideFolderThroughTheTailsLinks) {
  TempDir dir;
  const std::string root = dir / "root";
  makeFolder(root + "/a/deep");
  makeFolder(dir / "rootsibling");
  makeLink(dir / "rootsibling", root + "/out");
  makeLink(dir / "rootsibling", root + "/a/deep/esc");
  // Resolved from the link's own folder: root/a, up to root, up to dir, then rootsibling, which is
  // outside.
  makeLink("../../rootsibling", root + "/a/relout");
  makeLink("deep", root + "/a/in");
  makeLink(root + "/a", root + "/a/deep/absin");
  // Links count at their real place: missing/out is not the link root/out, while a/in/esc goes
  // through deep to esc and so leaves root.
  const struct {
    std::string path;
    std::string root;
    bool inside;
  } cases[] = {
      {root + "/", root, true},
      {root + "//a/new", root, true},
      {root + "/missing/out/x", root, true},
      {root + "/a/in/x", root, true},
      {root + "/a/deep/absin/deep", root, true},
      {root + "/out/x", root + "/", false},
      {root + "/./out/x", root, false},
      {root + "//out/x", root, false},
      {root + "/a/deep/esc", root, false},
      {root + "/a/deep/esc/new/x", root, false},
      {root + "/a/relout/x", root, false},
      {root + "/a/in/esc/x", root, false},
      {root + "/a/deep/../../out/x", root, false},
      {dir / "rootsibling/x", "/", true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].inside, isInsideFolder(cases[i].path, cases[i].root))
        << "case " << i << ": " << cases[i].path << " in " << cases[i].root;
}

}  // namespace
}  // namespace gf::test
