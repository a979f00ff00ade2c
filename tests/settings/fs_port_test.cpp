#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ISettingsFileSystem.h"
#include "SettingsTestSupport.h"

namespace {

using namespace gf::test;

class FsPortTest : public ::testing::Test {
 protected:
  std::unique_ptr<ISettingsFileSystem> fs = FSFactory::GetFileSystemInterface();
  TempDir dir;
};

TEST_F(FsPortTest, ExistenceAndSize) {
  WriteFileBytes(dir.file("empty"), "");
  WriteFileBytes(dir.file("five"), "12345");
  EXPECT_EQ(fs->FileSize(dir.file("missing")), -1);
  EXPECT_EQ(fs->FileSize(dir.file("empty")), 0);
  EXPECT_EQ(fs->FileSize(dir.file("five")), 5);
  EXPECT_TRUE(fs->FileExists(dir.path()));
  EXPECT_FALSE(fs->FileExists(dir.file("missing")));
}

TEST_F(FsPortTest, CopyIsPrivateCompleteAndNeverReplaces) {
  WriteFileBytes(dir.file("src"), "seed bytes");
  ASSERT_EQ(chmod(dir.file("src").c_str(), 0444), 0);
  ASSERT_TRUE(fs->CopyFile(dir.file("src"), dir.file("dst")));
  EXPECT_EQ(ReadFileBytes(dir.file("dst")), "seed bytes");
  struct stat st {};
  ASSERT_EQ(stat(dir.file("dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  WriteFileBytes(dir.file("mine"), "keep me");
  EXPECT_FALSE(fs->CopyFile(dir.file("src"), dir.file("mine")));
  EXPECT_EQ(ReadFileBytes(dir.file("mine")), "keep me");
  EXPECT_FALSE(fs->CopyFile(dir.file("nope"), dir.file("other")));
  EXPECT_FALSE(fs->FileExists(dir.file("other")));
  // No temporary file is left behind.
  const auto r = runProgram({"/bin/ls", "-A", dir.path()});
  EXPECT_EQ(r.out, "dst\nmine\nsrc\n");
}

TEST_F(FsPortTest, RemovesOnlyAnEmptyFile) {
  WriteFileBytes(dir.file("empty"), "");
  WriteFileBytes(dir.file("full"), "x");
  EXPECT_TRUE(fs->RemoveEmptyFile(dir.file("empty")));
  EXPECT_FALSE(fs->FileExists(dir.file("empty")));
  EXPECT_FALSE(fs->RemoveEmptyFile(dir.file("full")));
  EXPECT_TRUE(fs->FileExists(dir.file("full")));
  EXPECT_TRUE(fs->RemoveEmptyFile(dir.file("missing")));
}

TEST_F(FsPortTest, PathsAndFolders) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"},      {"/", "/"},
               {"name", ""},       {"a/b", "a"},    {"/a//b", "/a"}};
  for (const auto& c : cases) EXPECT_EQ(fs->DeleteLastPathComponent(c.in), c.out) << c.in;

  const std::string deep = dir.file("x/y/z");
  EXPECT_TRUE(fs->CreateDirectory(deep));
  EXPECT_TRUE(fs->FileExists(deep));
  EXPECT_TRUE(fs->CreateDirectory(deep));
  WriteFileBytes(dir.file("file"), "");
  EXPECT_FALSE(fs->CreateDirectory(dir.file("file")));
  EXPECT_FALSE(fs->CreateDirectory(dir.file("file/sub")));
}

TEST_F(FsPortTest, TildeExpansion) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const struct {
    std::string in;
    std::string out;
  } cases[] = {{"~", home},
               {"~/x/y", std::string(home) + "/x/y"},
               {"/a/~b", "/a/~b"},
               {"~no-such-user-here/z", "~no-such-user-here/z"}};
  for (const auto& c : cases) {
    std::string path = c.in;
    EXPECT_TRUE(fs->ExpandTilde(path));
    EXPECT_EQ(path, c.out) << c.in;
  }
  // A named user's home comes from the user database.
  const passwd* me = getpwuid(getuid());
  if (!me || !me->pw_name || !me->pw_dir) GTEST_SKIP() << "no user database entry for this user";
  std::string named = std::string("~") + me->pw_name + "/z";
  const std::string expected = std::string(me->pw_dir) + "/z";
  EXPECT_TRUE(fs->ExpandTilde(named));
  EXPECT_EQ(named, expected);

  // So does this user's when $HOME is empty or relative: a relative home
  // would name a folder below whatever the working folder happens to be.
  struct RestoreHome {
    std::string value;
    ~RestoreHome() { setenv("HOME", value.c_str(), 1); }
  } restore{home};
  for (const char* odd : {"", "relative/home", "."}) {
    ASSERT_EQ(setenv("HOME", odd, 1), 0);
    std::string mine = "~/z";
    EXPECT_TRUE(fs->ExpandTilde(mine));
    EXPECT_EQ(mine, expected) << "HOME=\"" << odd << "\"";
  }
}

TEST_F(FsPortTest, ContentsAreUtf8OrReadAsLatin1) {
  WriteFileBytes(dir.file("utf8"), "gr\xC3\xBC\xC3\x9F");
  WriteFileBytes(dir.file("latin1"), "gr\xFC\xDF");
  std::string text;
  ASSERT_TRUE(fs->GetFileContents(dir.file("utf8"), text));
  EXPECT_EQ(text, "gr\xC3\xBC\xC3\x9F");
  ASSERT_TRUE(fs->GetFileContents(dir.file("latin1"), text));
  EXPECT_EQ(text, "gr\xC3\xBC\xC3\x9F");
  EXPECT_FALSE(fs->GetFileContents(dir.file("missing"), text));
  EXPECT_FALSE(fs->GetFileContents(dir.path(), text));
}

TEST(TextCompare, CaseInsensitiveUtf8) {
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {{"HTML", "html", 0},
               {"*.Htm", "*.hTM", 0},
               {"abc", "abd", -1},
               {"b", "A", 1},
               {"ab", "abc", -1},
               {"", "", 0},
               {"\xC3\x84rger", "\xC3\xA4RGER", 0},  // Ärger
               {"\xCE\xA3", "\xCF\x83", 0},          // Greek sigma
               {"a\xFF", "A\xFF", 0}};               // not UTF-8: bytes as they are
  for (const auto& c : cases) EXPECT_EQ(Utf8CaseInsensitiveCompare(c.a, c.b), c.result) << c.a << " / " << c.b;
}

}  // namespace
