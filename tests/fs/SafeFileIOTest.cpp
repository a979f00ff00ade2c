/*
 * Exercises atomic replacement of files and the reading and copying of regular files, each test in
 * its own temporary folder. A write goes to an AtomicFile, and the target changes only when commit
 * succeeds, so the tests look at the target before, after and without a commit. They also list the
 * folder, since a replacement given up half-way must leave no extra name behind. Pipes, folders
 * and devices stand in for targets and sources that must be refused without blocking.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "Utils/SafeFileIO.h"

namespace gf::test {
namespace {

TEST(AtomicFile, CommitReplacesAndKeepsPermissions) {
  TempDir dir;
  const std::string target = dir / "file.txt";
  writeFile(target, "old");
  ::chmod(target.c_str(), 0640);
  {
    AtomicFile out(target);
    ASSERT_TRUE(out.isOpen());
    EXPECT_EQ("old", readFile(target)) << "nothing changes before commit";
    EXPECT_TRUE(out.write("new", 3));
    EXPECT_TRUE(out.commit());
  }
  EXPECT_EQ("new", readFile(target));
  struct stat st {};
  ASSERT_EQ(0, ::stat(target.c_str(), &st));
  // The mask drops the file type bits that st_mode also holds. A replacement left with a common
  // default such as 0600 or 0644 would fail here.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(std::vector<std::string>{"file.txt"}, namesBelow(dir.path()));
}

TEST(AtomicFile, DroppedOrFailedWritesLeaveTheTargetAlone) {
  TempDir dir;
  const std::string target = dir / "file.txt";
  writeFile(target, "old");
  {
    AtomicFile out(target);
    out.write("partial", 7);
  }  // never committed
  EXPECT_EQ("old", readFile(target));

  const int committed = runWithFileSizeLimit(16, [&] {
    AtomicFile out(target);
    const std::string big(1000, 'x');
    // The result of write is ignored on purpose: 1000 bytes cannot fit under the limit of 16, and
    // commit itself has to remember that and refuse.
    out.write(big.data(), big.size());
    return out.commit() ? 1 : 0;
  });
  EXPECT_EQ(0, committed);
  EXPECT_EQ("old", readFile(target));
  EXPECT_EQ(std::vector<std::string>{"file.txt"}, namesBelow(dir.path()));
}

TEST(AtomicFile, LinksAreFollowedOrReplacedAsAsked) {
  TempDir dir;
  writeFile(dir / "real.txt", "real");
  makeLink(dir / "real.txt", dir / "follow");
  makeLink(dir / "real.txt", dir / "replace");
  {
    AtomicFile out(dir / "follow");
    out.write("via link", 8);
    ASSERT_TRUE(out.commit());
  }
  EXPECT_TRUE(isLink(dir / "follow"));
  EXPECT_EQ("via link", readFile(dir / "real.txt"));
  {
    AtomicFile out(dir / "replace", AtomicFile::AtLink::Replace);
    out.write("own file", 8);
    ASSERT_TRUE(out.commit());
  }
  EXPECT_FALSE(isLink(dir / "replace"));
  // Still the text written through the other link, so the second commit put a new file in place of
  // the link and did not write through it.
  EXPECT_EQ("via link", readFile(dir / "real.txt"));
}

TEST(AtomicFile, SpecialTargetsAreRefused) {
  TempDir dir;
  makeFifo(dir / "pipe");
  makeFolder(dir / "folder");
  for (const std::string name : {"pipe", "folder"}) {
    AtomicFile out(dir / name);
    EXPECT_FALSE(out.isOpen()) << name;
    // Commit on a file that never opened must report failure, not pass as an empty write.
    EXPECT_FALSE(out.commit()) << name;
  }
  EXPECT_FALSE(AtomicFile("/dev/null").isOpen());
  EXPECT_FALSE(AtomicFile(dir / "missing-folder/file").isOpen());
}

TEST(SafeFileIO, RegularFilesOnly) {
  TempDir dir;
  writeFile(dir / "file", "content");
  makeLink(dir / "file", dir / "link");
  makeFifo(dir / "pipe");  // opening it for a blocking read would hang
  EXPECT_EQ("content", readRegularFile(dir / "link").value_or("none"));
  EXPECT_FALSE(readRegularFile(dir / "pipe"));
  EXPECT_FALSE(readRegularFile(dir.path()));
  EXPECT_FALSE(readRegularFile(dir / "missing"));
  EXPECT_FALSE(copyRegularFile(dir / "pipe", dir / "copy"));
  // A refused source must not leave an empty destination behind.
  EXPECT_FALSE(exists(dir / "copy"));
}

TEST(SafeFileIO, CopyOntoItselfKeepsTheContent) {
  TempDir dir;
  writeFile(dir / "page.html", "must survive");
  makeLink(dir / "page.html", dir / "alias.html");
  EXPECT_TRUE(copyRegularFile(dir / "page.html", dir / "page.html"));
  // Both names lead to one file, so emptying the destination before reading the source would lose
  // the content.
  EXPECT_TRUE(copyRegularFile(dir / "alias.html", dir / "page.html"));
  EXPECT_TRUE(copyRegularFile(dir / "page.html", dir / "alias.html"));
  EXPECT_EQ("must survive", readFile(dir / "page.html"));
  EXPECT_TRUE(isLink(dir / "alias.html"));

  EXPECT_TRUE(copyRegularFile(dir / "page.html", dir / "copy.html"));
  EXPECT_EQ("must survive", readFile(dir / "copy.html"));
}

// Copies go through the kernel where it can; whatever way, every byte
// arrives: an empty file, a file larger than one read, and a pseudo file
// that says it is empty although it reads with content.
TEST(SafeFileIO, CopiesArriveWholeWhateverTheWay) {
  TempDir dir;
  std::string big;
  // Grows to at least 3 MiB of running multiples (0,7919,15838,...), so a lost, repeated or
  // swapped block changes the text.
  for (long i = 0; big.size() < (3u << 20); ++i) big += std::to_string(i * 7919) + ",";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {{"empty", ""}, {"small", "a few bytes"}, {"big", big}};
  for (const auto& c : cases) {
    writeFile(dir / c.name, c.content);
    ASSERT_TRUE(copyRegularFile(dir / c.name, dir / (std::string(c.name) + ".copy"))) << c.name;
    EXPECT_EQ(c.content, readFile(dir / (std::string(c.name) + ".copy"))) << c.name;
  }
  const std::string status = dir / "status.copy";
  ASSERT_TRUE(copyRegularFile("/proc/self/status", status));
  // The contents of this file can change between reads, so just a fixed field name is looked for.
  EXPECT_THAT(readFile(status), ::testing::HasSubstr("Name:"));
}

}  // namespace
}  // namespace gf::test
