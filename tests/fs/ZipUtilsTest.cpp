// ZipUtils against outside readers and writers: python's zipfile, Info-ZIP's
// unzip/zipinfo and bsdtar read what we write; python writes the hostile
// archives we must refuse.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "RawZip.h"
#include "Utils/ZipUtils.h"
#include "ZipPython.h"

namespace gf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const std::string kNonAscii = "caf\xC3\xA9 \xE2\x82\xAC.txt";  // "café €.txt"

// Incompressible, so a small file-size limit really is hit.
std::string binaryBlob() {
  std::mt19937 random(42);
  std::string blob;
  for (int i = 0; i < 70000; ++i) blob += static_cast<char>(random());
  return blob;
}

// A project-like tree: nested folders, a hidden file, an empty file, binary
// content, a non-ASCII name, an empty folder and "\\" in folder and file names.
std::map<std::string, std::string> makeTree(const std::string& root) {
  const std::map<std::string, std::string> files{
      {"index.html", "<html></html>\n"},
      {"stylesheets/style.css", "a { color: red; }\n"},
      {".hidden", "secret"},
      {"empty.txt", ""},
      {"images/deep/er/logo.bin", binaryBlob()},
      {kNonAscii, "\xC3\xA9t\xC3\xA9"},
      {"back\\slash.txt", "file name keeps its backslash"},
      {"dir\\part/f.txt", "folder part is normalised"},
  };
  for (const auto& [name, content] : files) writeFile(root + "/" + name, content);
  makeFolder(root + "/only/empty/folders");
  return files;
}

std::set<std::string> entryNames(const Json::Value& info) {
  std::set<std::string> names;
  for (const auto& e : info["entries"]) names.insert(e["name"].asString());
  return names;
}

std::vector<std::string> tempLeftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : namesBelow(folder))
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  return found;
}

class ZipFolderTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string src = dir / "src";
  std::string archive = dir / "project.gf";
};

TEST_F(ZipFolderTest, ArchiveLayoutAsOutsideReadersSeeIt) {
  makeTree(src);
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(ZipUtils().ZipFolder(archive, src));
  const Json::Value info = inspectZip(archive);

  EXPECT_EQ(entryNames(info),
            (std::set<std::string>{"index.html", "stylesheets/style.css", ".hidden",
                                   "empty.txt", "images/deep/er/logo.bin", kNonAscii,
                                   "back\\slash.txt", "dir/part/f.txt"}));
  EXPECT_EQ("", info["comment"].asString());
  std::tm local {};
  localtime_r(&before, &local);
  for (const auto& e : info["entries"]) {
    SCOPED_TRACE(e["name"].asString());
    EXPECT_EQ(8, e["compress_type"].asInt());
    EXPECT_EQ(0, e["flag_bits"].asInt() & 0x800) << "no UTF-8 flag";
    EXPECT_EQ(0, e["flag_bits"].asInt() & 0x1) << "no encryption";
    EXPECT_EQ("", e["extra"].asString());
    EXPECT_EQ("", e["comment"].asString());
    EXPECT_EQ(0, e["internal_attr"].asInt());
    EXPECT_EQ(0, e["external_attr"].asInt());
    // The writing moment's local date, not the file's.
    EXPECT_EQ(local.tm_year + 1900, e["date_time"][0].asInt());
    EXPECT_EQ(local.tm_mon + 1, e["date_time"][1].asInt());
    EXPECT_EQ(local.tm_mday, e["date_time"][2].asInt());
  }
}

TEST_F(ZipFolderTest, OutsideToolsExtractTheSameBytes) {
  const auto files = makeTree(src);
  ASSERT_TRUE(ZipUtils().ZipFolder(archive, src));

  const RunResult test = runProgram({"/usr/bin/unzip", "-t", "-q", archive});
  EXPECT_EQ(0, test.exitCode) << test.out << test.err;

  const RunResult info = runProgram({"/usr/bin/zipinfo", "-v", archive});
  ASSERT_EQ(0, info.exitCode) << info.err;
  EXPECT_THAT(info.out, ::testing::Not(::testing::HasSubstr("stored")));
  EXPECT_THAT(info.out, ::testing::HasSubstr("compression method:                             deflated"));
  EXPECT_THAT(info.out, ::testing::Not(::testing::HasSubstr("is a directory")));
  EXPECT_THAT(info.out, ::testing::Not(::testing::HasSubstr("apparent file type:                             text")));
  EXPECT_THAT(info.out, ::testing::HasSubstr("MS-DOS file attributes (00 hex):                none"));

  auto normalised = files;
  normalised["dir/part/f.txt"] = normalised["dir\\part/f.txt"];
  normalised.erase("dir\\part/f.txt");

  const std::string byPython = dir / "python";
  ASSERT_TRUE(extractWithPython(archive, byPython));
  EXPECT_EQ("", differences(normalised, filesBelow(byPython)));

  const std::string byUs = dir / "ours";
  ASSERT_TRUE(ZipUtils().UnZipFolder(archive, byUs));
  EXPECT_EQ("", differences(normalised, filesBelow(byUs)));

  // bsdtar reads "\\" in names of archives made on DOS-like systems as a
  // separator (every archive we write says it was made there).
  normalised["back/slash.txt"] = normalised["back\\slash.txt"];
  normalised.erase("back\\slash.txt");

  const std::string byBsdtar = dir / "bsdtar";
  makeFolder(byBsdtar);
  const RunResult bsdtar =
      runProgram({"/usr/bin/bsdtar", "-xf", archive, "-C", byBsdtar}, {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(0, bsdtar.exitCode) << bsdtar.err;
  EXPECT_EQ("", differences(normalised, filesBelow(byBsdtar)));
}

TEST_F(ZipFolderTest, OnlyEmptyFoldersGiveAnArchiveWithoutEntries) {
  makeFolder(src + "/a/b");
  makeFolder(src + "/c");
  ASSERT_TRUE(ZipUtils().ZipFolder(archive, src));
  EXPECT_THAT(entryNames(inspectZip(archive)), IsEmpty());
  const std::string out = dir / "out";
  EXPECT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_THAT(namesBelow(out), IsEmpty());
}

TEST_F(ZipFolderTest, LinksAreFollowedAndOtherSpecialFilesSkipped) {
  writeFile(dir / "outside/data.txt", "linked content");
  writeFile(dir / "outside/sub/inner.txt", "inner");
  writeFile(src + "/real.txt", "real");
  makeLink(dir / "outside/data.txt", src + "/link.txt");
  makeLink(dir / "outside/sub", src + "/linkdir");
  makeLink(dir / "nowhere", src + "/dangling");
  makeFifo(src + "/pipe");  // reading it would block for ever

  ASSERT_TRUE(ZipUtils().ZipFolder(archive, src));
  const std::string out = dir / "out";
  ASSERT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_EQ((Files{{"real.txt", "real"},
                                                 {"link.txt", "linked content"},
                                                 {"linkdir/inner.txt", "inner"}}),
            filesBelow(out));
}

TEST_F(ZipFolderTest, LinkCycleFailsAndKeepsTheOldArchive) {
  writeFile(archive, "previous archive");
  writeFile(src + "/a/file.txt", "x");
  makeLink("..", src + "/a/up");  // src/a/up/a/up/... without end

  EXPECT_FALSE(ZipUtils().ZipFolder(archive, src));
  EXPECT_EQ("previous archive", readFile(archive));
  EXPECT_THAT(tempLeftovers(dir.path()), IsEmpty());
}

TEST_F(ZipFolderTest, FailuresLeaveNoArchiveAndKeepAnOldOne) {
  // A missing folder: nothing created.
  EXPECT_FALSE(ZipUtils().ZipFolder(archive, dir / "missing"));
  EXPECT_FALSE(exists(archive));

  // A write that fails part-way (the disk is full): the old file stays whole.
  writeFile(archive, "previous archive");
  writeFile(src + "/big.bin", binaryBlob() + binaryBlob());
  const int result = runWithFileSizeLimit(4096, [&] {
    return ZipUtils().ZipFolder(archive, src) ? 1 : 0;
  });
  EXPECT_EQ(0, result);
  EXPECT_EQ("previous archive", readFile(archive));
  EXPECT_THAT(tempLeftovers(dir.path()), IsEmpty());
}

TEST_F(ZipFolderTest, AnEntryThatCannotBeOpenedFailsAndKeepsTheOldArchive) {
  // Each folder on the way down holds a descriptor while its content is
  // packed. Root opens every file whatever its permissions, so what cannot
  // be opened is one past the descriptors left to the process.
  const std::string shallow = dir / "shallow";
  writeFile(shallow + "/top.txt", "t");
  writeFile(shallow + "/d/bottom.txt", "b");

  // Exit codes a sanitizer report in the child cannot be taken for.
  const int kPacked = 20;
  const int kRefused = 21;
  const auto packs = [&](const std::string& to, const std::string& from) {
    return ZipUtils().ZipFolder(to, from) ? kPacked : kRefused;
  };
  // The fewest descriptors with which the shallow tree packs.
  const std::string shallowArchive = dir / "shallow.gf";
  int slots = 1;
  for (; slots <= 16; ++slots) {
    if (runWithFreeDescriptors(slots, [&] { return packs(shallowArchive, shallow); }) == kPacked)
      break;
  }
  ASSERT_LE(slots, 16) << "the shallow tree never packed";
  EXPECT_EQ(std::set<std::string>({"top.txt", "d/bottom.txt"}), entryNames(inspectZip(shallowArchive)));

  static const struct {
    const char* what;
    int depth;  // folders down to the one file at the bottom
  } cases[] = {
      // The folders below the first ones are what cannot be opened.
      {"a deep folder", 24},
      // One more level than the shallow tree: the file at the bottom.
      {"a file", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tree = dir / (std::string("tree-") + std::to_string(c.depth));
    std::string bottom = tree;
    for (int i = 0; i < c.depth; ++i) bottom += "/d";
    writeFile(tree + "/top.txt", "t");
    writeFile(bottom + "/bottom.txt", "b");
    writeFile(archive, "previous archive");
    EXPECT_EQ(kRefused, runWithFreeDescriptors(slots, [&] { return packs(archive, tree); }));
    EXPECT_EQ("previous archive", readFile(archive));
    EXPECT_THAT(tempLeftovers(dir.path()), IsEmpty());
    // With descriptors to spare the same tree packs whole.
    ASSERT_TRUE(ZipUtils().ZipFolder(archive, tree));
    EXPECT_EQ(2u, entryNames(inspectZip(archive)).size());
  }
}

TEST_F(ZipFolderTest, ArchiveInsideThePackedFolderIsNotPackedIntoItself) {
  writeFile(src + "/index.html", "page");
  const std::string inner = src + "/self.gf";
  writeFile(inner, "older archive at the same place");
  ASSERT_TRUE(ZipUtils().ZipFolder(inner, src));
  EXPECT_EQ(std::set<std::string>{"index.html"}, entryNames(inspectZip(inner)));
  EXPECT_THAT(tempLeftovers(src), IsEmpty());
}

TEST(ZipNormalise, BackslashesBecomeSlashes) {
  EXPECT_EQ("a/b/c", ZipUtils::nomarlizePath("a\\b/c"));
  EXPECT_EQ("", ZipUtils::nomarlizePath(""));
}

class UnZipFolderTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string archive = dir / "in.zip";
  std::string out = dir / "deep/new/target";
};

TEST_F(UnZipFolderTest, FolderEntriesParentsAndLiteralBackslashes) {
  const std::string longName =
      std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c');
  buildZip(archive, {{"a/", ""},
                     {"a/b.txt", "in a"},
                     {"c/d/e.txt", "no folder entries for c or d"},
                     {"empty/", ""},
                     {"win\\style\\name.txt", "backslash kept"},
                     {longName, "a name longer than 512 bytes"},
                     {"stored.txt", "kept as is", true}});
  ASSERT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_EQ((Files{
                {"a/b.txt", "in a"},
                {"c/d/e.txt", "no folder entries for c or d"},
                {"win\\style\\name.txt", "backslash kept"},
                {longName, "a name longer than 512 bytes"},
                {"stored.txt", "kept as is"}}),
            filesBelow(out));
  struct stat st {};
  EXPECT_EQ(0, ::stat((out + "/empty").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A central directory larger than the reader's buffer, and entries whose
// sizes fall on either side of it, stored and deflated. (The plan goes to
// python as one argument, which stays under 128 KiB.)
TEST_F(UnZipFolderTest, ManyEntriesOfSizesAroundTheReadBuffer) {
  const size_t large[] = {8191, 8192, 8193, 16385, 20000};
  std::vector<ZipEntrySpec> entries;
  Files expected;
  for (size_t i = 0; i < 240; ++i) {
    const size_t size = i < std::size(large) ? large[i] : i % 40;
    std::string data(size, '\0');
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>('a' + (k * 7 + k / 26 + i) % 26);
    const std::string name = "folder" + std::to_string(i % 7) + "/entry-" + std::to_string(i) + ".txt";
    entries.push_back({name, data, i % 2 == 0});
    expected[name] = data;
  }
  buildZip(archive, entries);
  ASSERT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_TRUE(expected == filesBelow(out)) << "the unpacked files differ from the entries";
}

TEST_F(UnZipFolderTest, OverwritesEntriesAndKeepsOtherFiles) {
  writeFile(out + "/a.txt", "old a");
  writeFile(out + "/other.txt", "not in the archive");
  buildZip(archive, {{"a.txt", "new a"}});
  ASSERT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_EQ("new a", readFile(out + "/a.txt"));
  EXPECT_EQ("not in the archive", readFile(out + "/other.txt"));
}

TEST_F(UnZipFolderTest, EmptyArchiveCreatesTheFolder) {
  buildZip(archive, {});
  EXPECT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_TRUE(exists(out));
  EXPECT_THAT(namesBelow(out), IsEmpty());
}

TEST_F(UnZipFolderTest, WhatIsNoArchiveIsRefusedWithoutWriting) {
  writeFile(dir / "text.zip", "this is not a zip archive at all, just words");
  makeFifo(dir / "pipe.zip");
  makeFolder(dir / "folder.zip");
  for (const std::string name : {"text.zip", "pipe.zip", "folder.zip", "missing.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ZipUtils().UnZipFolder(dir / name, out));
    EXPECT_FALSE(exists(dir / "deep"));
  }
}

// A big file that is no archive (a film picked by mistake) is refused
// without being read into memory: this one is sparse, 1 GiB long.
TEST_F(UnZipFolderTest, ABigFileThatIsNoArchiveIsNotReadIntoMemory) {
  const std::string big = dir / "film.zip";
  writeFile(big, "");
  ASSERT_EQ(0, ::truncate(big.c_str(), off_t{1} << 30));
  rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(ZipUtils().UnZipFolder(big, out));
  rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 * 1024) << "peak KiB grew by that much";
  EXPECT_FALSE(exists(dir / "deep"));
}

struct HostileCase {
  const char* label;
  std::vector<ZipEntrySpec> entries;
  std::vector<std::pair<std::string, std::string>> replace;
};

TEST_F(UnZipFolderTest, HostileNamesRefuseTheWholeArchive) {
  const std::vector<HostileCase> cases{
      {"parent segment", {{"ok.txt", "fine"}, {"../evil.txt", "out"}}, {}},
      {"parent inside", {{"ok.txt", "fine"}, {"a/../../evil.txt", "out"}}, {}},
      {"absolute", {{"ok.txt", "fine"}, {"/tmp/gf-evil-absolute.txt", "out"}}, {}},
      {"control character", {{"ok.txt", "fine"}, {"bad\x01name.txt", "x"}}, {}},
      {"NUL in name", {{"ok.txt", "fine"}, {"badQname.txt", "x"}}, {{"badQ", std::string("bad\0", 4)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir fresh;
    const std::string zip = fresh / "hostile.zip";
    const std::string target = fresh / "a/b/target";
    buildZip(zip, c.entries, c.replace);
    EXPECT_FALSE(ZipUtils().UnZipFolder(zip, target));
    EXPECT_FALSE(exists(fresh / "a")) << "nothing may be written";
    EXPECT_FALSE(exists(fresh / "a/evil.txt"));
    EXPECT_FALSE(exists(fresh / "evil.txt"));
  }
  EXPECT_FALSE(exists("/tmp/gf-evil-absolute.txt"));
}

TEST_F(UnZipFolderTest, LinksAlreadyThereDoNotLeadOutside) {
  const std::string outside = dir / "outside";
  writeFile(outside + "/victim.txt", "untouched");
  makeFolder(out);
  makeLink(outside, out + "/sub");
  makeLink(outside + "/victim.txt", out + "/name.txt");

  // A folder link on the way: refused, nothing written through it.
  buildZip(archive, {{"sub/victim.txt", "overwritten"}, {"sub/new.txt", "new"}});
  EXPECT_FALSE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_EQ("untouched", readFile(outside + "/victim.txt"));
  EXPECT_FALSE(exists(outside + "/new.txt"));

  // A link in the last place is replaced by the entry, not written through.
  buildZip(archive, {{"name.txt", "entry content"}});
  EXPECT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_FALSE(isLink(out + "/name.txt"));
  EXPECT_EQ("entry content", readFile(out + "/name.txt"));
  EXPECT_EQ("untouched", readFile(outside + "/victim.txt"));
}

TEST_F(UnZipFolderTest, DamagedDataFailsAndKeepsTheOldFile) {
  writeFile(out + "/page.html", "old page");
  // A stored entry with one data byte changed: its CRC no longer matches.
  buildZip(archive, {{"page.html", "NEW PAGE CONTENT", true}},
           {{"NEW PAGE CONTENT", "NEW PAGE CONTENS"}});
  EXPECT_FALSE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_EQ("old page", readFile(out + "/page.html"));
  EXPECT_THAT(tempLeftovers(out), IsEmpty());
}

// An entry whose data runs past (or stops short of) the size its header
// declares is corrupt or hostile: no piece of it stays, and nothing past
// the declared size is ever written.
TEST_F(UnZipFolderTest, AnEntryOfAnotherSizeThanDeclaredIsRefused) {
  const std::string flood(1 << 20, 'x');
  const std::string page = "the page content";
  const struct {
    const char* label;
    RawEntry entry;
  } cases[] = {
      {"deflated, longer", {"page.html", flood, true, 16, crcOf(flood)}},
      {"stored, longer", {"page.html", flood.substr(0, 70000), false, 16, crcOf(flood.substr(0, 16))}},
      {"deflated, shorter", {"page.html", page, true, 1000, crcOf(page)}},
      {"stored, shorter", {"page.html", page, false, 1000, crcOf(page)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(out + "/page.html", "old page");
    writeRawZip(archive, {{"first.txt", "fine", true, 4, crcOf("fine")}, c.entry});
    EXPECT_FALSE(ZipUtils().UnZipFolder(archive, out));
    EXPECT_EQ("old page", readFile(out + "/page.html"));
    EXPECT_THAT(tempLeftovers(out), IsEmpty());
  }
  // A deflated entry whose header matches its first bytes only: what is
  // written stops at the declared size, whatever the data holds past it.
  writeRawZip(archive, {{"page.html", flood, true, 16, crcOf(flood.substr(0, 16))}});
  EXPECT_TRUE(ZipUtils().UnZipFolder(archive, out));
  EXPECT_EQ(flood.substr(0, 16), readFile(out + "/page.html"));
}

// What the entries declare is checked against the room on the target's
// file system before anything is written: a size past what the file system
// can hold at all (with a tiny body), and sizes whose sum overflows.
TEST_F(UnZipFolderTest, DeclaredSizesPastTheFreeSpaceAreRefusedBeforeWriting) {
  struct statvfs fsInfo {};
  ASSERT_EQ(0, ::statvfs(dir.path().c_str(), &fsInfo));
  const uint64_t total = static_cast<uint64_t>(fsInfo.f_blocks) * fsInfo.f_frsize;
  const uint64_t half = uint64_t{1} << 63;
  const struct {
    const char* label;
    std::vector<RawEntry> entries;
  } cases[] = {
      {"bigger than the file system", {{"index.html", "x", true, total + 1, crcOf("x")}}},
      {"a sum that overflows",
       {{"index.html", "x", true, half, crcOf("x")}, {"b.txt", "y", true, half, crcOf("y")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeRawZip(archive, c.entries);
    EXPECT_FALSE(ZipUtils().UnZipFolder(archive, out));
    EXPECT_FALSE(exists(dir / "deep")) << "nothing may be written";
  }
}

// What the directory says, read without unpacking: the name as unpacking
// would place it.
TEST_F(UnZipFolderTest, HoldsFileReadsTheDirectoryOnly) {
  const struct {
    const char* label;
    std::vector<ZipEntrySpec> entries;
    std::optional<bool> holds;
  } cases[] = {
      {"at the top", {{"a.css", "x"}, {"index.html", "page"}}, true},
      {"with a dot segment", {{"./index.html", "page"}}, true},
      {"in a folder", {{"sub/index.html", "page"}}, false},
      {"as a folder", {{"index.html/", ""}, {"index.html/inner.txt", "x"}}, false},
      {"another case", {{"Index.html", "page"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    buildZip(archive, c.entries);
    EXPECT_EQ(c.holds, ZipUtils::HoldsFile(archive, "index.html"));
  }
  writeFile(dir / "text.zip", "not an archive");
  EXPECT_EQ(std::nullopt, ZipUtils::HoldsFile(dir / "text.zip", "index.html"));
  EXPECT_EQ(std::nullopt, ZipUtils::HoldsFile(dir / "missing.zip", "index.html"));
  EXPECT_FALSE(exists(dir / "deep"));
}

TEST_F(UnZipFolderTest, FailedWriteKeepsTheOldFile) {
  writeFile(out + "/big.bin", "old content");
  buildZip(archive, {{"big.bin", std::string(100000, 'x')}});
  const int result = runWithFileSizeLimit(4096, [&] {
    return ZipUtils().UnZipFolder(archive, out) ? 1 : 0;
  });
  EXPECT_EQ(0, result);
  EXPECT_EQ("old content", readFile(out + "/big.bin"));
  EXPECT_THAT(tempLeftovers(out), IsEmpty());
}

}  // namespace
}  // namespace gf::test
