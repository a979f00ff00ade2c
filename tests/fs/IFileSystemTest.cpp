// Receiver 13000's file and folder operations, routed through a real
// dispatcher over temporary folders.
#include <sys/stat.h>

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReceiverFixture.h"

namespace gf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Joins the receiver fixture to GoogleTest, which builds a new object for each test, so the
// folder, the log and the receiver start fresh.
class FileSystemReceiver : public ::testing::Test, public ReceiverFixture<> {
 protected:
  // JsonCpp turns a null value into false, so an answer object without a "success" member counts
  // as a failure too.
  bool success(int message, const Json::Value& request) {
    return reply(message, request)["success"].asBool();
  }
};

TEST_F(FileSystemReceiver, MissingMembersAreLoggedAndAnsweredWithNothing) {
  const struct {
    int message;
    const char* error;
  } cases[] = {
      {13103, "Missing \"path\" param on FileExists"},
      {13104, "Missing \"source\" or \"target\" param on CopyFile"},
      {13105, "Missing \"source\" or \"target\" param on CopyDir"},
      {13106, "Missing \"path\" param on RemoveDir"},
      {13107, "Missing \"path\" param on DeleteLastPathComponent"},
      {13108, "Missing \"path\" param on GetLastPathComponent"},
      {13109, "Missing \"path\" param on CreateDirectory"},
      {13111, "Missing \"path\" or \"content\" param on SetFileContents"},
      {13112, "Missing \"zipfile\" or \"path\" param on UnZipToFolder"},
      {13113, "Missing \"zipfile\" or \"path\" param on ZipFolder"},
      {13114, "Missing \"path\" on GetDirListing"},
      {13115, "Missing \"path\" param on DeleteFileWithPath"},
      {13116, "Missing \"path\" on GetDirListingTheme"},
      {13128, "Missing \"path\" param on GetListFileName"},
  };
  // Not JSON, not an object, a member of another type, only one of two.
  const char* const requests[] = {"{}", "abc", "[\"path\"]", "{\"path\":[1]}",
                                  "{\"source\":\"/x\",\"zipfile\":\"/x\"}"};
  for (const auto& c : cases) {
    // 14 messages times 5 requests. The last request names one half of each pair, such as "source"
    // without "target", and has no "path", so it is incomplete for each message in the table.
    for (const char* request : requests) {
      SCOPED_TRACE(std::to_string(c.message) + " " + request);
      // ElementsAre compares the whole log, so lines left by the previous request would fail this
      // one.
      log.lines.clear();
      EXPECT_EQ("", route(c.message, std::string(request)));
      EXPECT_THAT(log.lines, ElementsAre(c.error));
    }
  }
  log.lines.clear();
  // Reading a file is the exception: without a usable path it answers with empty content, and logs
  // nothing.
  EXPECT_EQ("{\"content\":\"\"}\n", route(13110, std::string("{}")));
  EXPECT_EQ("{\"content\":\"\"}\n", route(13110, std::string("abc")));
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(FileSystemReceiver, PathComponentsAreTextOperations) {
  // None of these paths has to exist. A trailing slash counts as a component of its own: "/a/b/"
  // has the parent "/a/b" and the last part ".", while "/" has no parent and is its own last part.
  const struct {
    std::string path, parent, last;
  } cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt"},
      {"/a/b/", "/a/b", "."},
      {"/a", "/", "a"},
      {"c.txt", "", "c.txt"},
      {"/", "", "/"},
      {"", "", ""},
      {"/caf\xC3\xA9/d\xC3\xA9j\xC3\xA0 vu.css", "/caf\xC3\xA9", "d\xC3\xA9j\xC3\xA0 vu.css"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The whole reply text is compared, so an empty result must still be sent as a "path" member.
    EXPECT_EQ(JsonHelper::WriteMember("path", c.parent), route(13107, object({{"path", c.path}})));
    EXPECT_EQ(JsonHelper::WriteMember("path", c.last), route(13108, object({{"path", c.path}})));
  }
}

TEST_F(FileSystemReceiver, ExistsFollowsLinks) {
  writeFile(dir / "file", "x");
  // Looking up a FIFO must not open it: with no writer at the other end, opening it for reading
  // would block.
  makeFifo(dir / "pipe");
  makeLink(dir / "file", dir / "link");
  makeLink(dir / "gone", dir / "dangling");
  // A link counts as what it points to, so the dangling one does not exist although the link
  // itself is there.
  const struct {
    std::string path;
    bool exists;
  } cases[] = {{dir / "file", true},  {dir / "pipe", true},     {dir / "link", true},
               {dir.path(), true},    {dir / "dangling", false}, {dir / "missing", false},
               {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.exists, reply(13103, object({{"path", c.path}}))["exists"].asBool()) << c.path;
}

TEST_F(FileSystemReceiver, CopyFileReportsWhetherTheCopyWorked) {
  writeFile(dir / "source.txt", "new");
  writeFile(dir / "target.txt", "old");
  EXPECT_TRUE(success(13104, object({{"source", dir / "source.txt"}, {"target", dir / "target.txt"}})));
  // The target was there before with other content, so an existing file is replaced and not
  // refused.
  EXPECT_EQ("new", readFile(dir / "target.txt"));

  // A target that merely exists is no success.
  EXPECT_FALSE(success(13104, object({{"source", dir / "missing"}, {"target", dir / "target.txt"}})));
  EXPECT_EQ("new", readFile(dir / "target.txt"));
  // Parent folders are not created.
  EXPECT_FALSE(success(13104, object({{"source", dir / "source.txt"}, {"target", dir / "no/x"}})));
  // A FIFO is not read (it would block).
  makeFifo(dir / "pipe");
  EXPECT_FALSE(success(13104, object({{"source", dir / "pipe"}, {"target", dir / "p.txt"}})));
  // The refused copy must not leave an empty target behind either.
  EXPECT_FALSE(exists(dir / "p.txt"));
}

TEST_F(FileSystemReceiver, CopyFileOntoItselfLeavesItWhole) {
  writeFile(dir / "page.html", "the page");
  // The alias gives the same file a second path, so comparing the two path texts is not enough to
  // notice a copy onto itself. Emptying the target first would destroy the source.
  makeLink(dir / "page.html", dir / "alias.html");
  EXPECT_TRUE(success(13104, object({{"source", dir / "page.html"}, {"target", dir / "page.html"}})));
  EXPECT_TRUE(success(13104, object({{"source", dir / "alias.html"}, {"target", dir / "page.html"}})));
  EXPECT_EQ("the page", readFile(dir / "page.html"));
}

TEST_F(FileSystemReceiver, CopyFileThatFailsKeepsTheOldTarget) {
  writeFile(dir / "big.bin", std::string(100000, 'x'));
  writeFile(dir / "target.bin", "old");
  // The source needs 100000 bytes and 4096 may be written, so the copy breaks off partway. The
  // lambda's false arrives as 0.
  const int copied = runWithFileSizeLimit(4096, [&] {
    return success(13104, object({{"source", dir / "big.bin"}, {"target", dir / "target.bin"}}));
  });
  EXPECT_EQ(0, copied);
  // Writing straight into the target would have cut off its old content before the failure showed.
  EXPECT_EQ("old", readFile(dir / "target.bin"));
}

TEST_F(FileSystemReceiver, CopyDirMergesIntoTheTarget) {
  // The source mixes regular files, a hidden one, an empty folder, links to a folder and to a
  // file, a dangling link and a FIFO, to show which of them reach the target and in what form.
  const std::string src = dir / "src";
  writeFile(src + "/index.html", "page");
  writeFile(src + "/.hidden", "dot");
  writeFile(src + "/css/style.css", "css");
  makeFolder(src + "/empty");
  writeFile(dir / "outside/linked/inner.txt", "via folder link");
  makeLink(dir / "outside/linked", src + "/folderlink");
  makeLink(src + "/index.html", src + "/filelink.html");
  makeLink(dir / "gone", src + "/dangling");
  makeFifo(src + "/pipe");
  const std::string target = dir / "new/deep/target";
  // The target already exists: a file with the same name is replaced and one the source lacks
  // stays.
  writeFile(target + "/index.html", "old page");
  writeFile(target + "/extra.txt", "stays");

  ASSERT_TRUE(success(13105, object({{"source", src}, {"target", target}})));
  EXPECT_EQ("", differences({{"index.html", "page"},
                             {".hidden", "dot"},
                             {"css/style.css", "css"},
                             {"folderlink/inner.txt", "via folder link"},
                             {"filelink.html", "page"},
                             {"extra.txt", "stays"}},
                            filesBelow(target)));
  // The comparison above covers files, so the empty folder needs a check of its own.
  EXPECT_TRUE(exists(target + "/empty"));
  // The link is followed: the target gets a real folder with copies of the files and does not
  // depend on the linked one.
  EXPECT_FALSE(isLink(target + "/folderlink"));
  // The FIFO and the dangling link are left out, yet the copy as a whole still succeeds.
  EXPECT_FALSE(exists(target + "/pipe"));
  EXPECT_FALSE(exists(target + "/dangling"));
}

// Folders from a project file or a disk of an older system may be named in
// ISO-8859-1: they are copied under their own names like any other. A save
// copies the template this way; it failed as a whole at such a folder.
TEST_F(FileSystemReceiver, CopyDirCopiesFoldersWhoseNamesAreNotUtf8) {
  const std::string src = dir / "src";
  // The byte E9 alone is é in ISO-8859-1 but not valid UTF-8. The UTF-8 spelling C3 A9 below is
  // another folder, and converting names on the way would merge the two.
  writeFile(src + "/images/caf\xE9/pic.png", "latin");
  writeFile(src + "/images/caf\xE9/d\xE9j\xE0/deep.png", "deeper");
  writeFile(src + "/images/caf\xC3\xA9/pic.png", "utf-8 namesake");
  writeFile(src + "/\xFF\xFE/x.txt", "x");
  writeFile(src + "/plain/a.txt", "a");

  const Files expected = filesBelow(src);
  // Makes sure the listing tells the five files apart. If it lost or merged names, the comparisons
  // below could pass without proving anything.
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_TRUE(success(13105, object({{"source", src}, {"target", dir / "copy"}})));
  EXPECT_EQ("", differences(expected, filesBelow(dir / "copy")));
  // The template's folders one by one, as the save and the export copy them.
  ASSERT_TRUE(success(13119, object({{"source", src}, {"target", dir / "export"}})));
  EXPECT_EQ("", differences(expected, filesBelow(dir / "export")));
  // These names are copied byte for byte, so there is nothing to report, unlike in the listings
  // further down, which leave such names out.
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(FileSystemReceiver, CopyDirRefusals) {
  const std::string src = dir / "src";
  writeFile(src + "/a/file.txt", "x");
  writeFile(dir / "plain.txt", "not a folder");

  // Into itself: refused before anything is created.
  EXPECT_FALSE(success(13105, object({{"source", src}, {"target", src + "/a/copy"}})));
  EXPECT_FALSE(exists(src + "/a/copy"));
  // Onto itself: nothing to do.
  EXPECT_TRUE(success(13105, object({{"source", src}, {"target", src}})));
  // Shows that the two calls above neither added a file to the source nor emptied one.
  EXPECT_EQ((Files{{"a/file.txt", "x"}}), filesBelow(src));
  // Missing source, a file as source or as target.
  EXPECT_FALSE(success(13105, object({{"source", dir / "missing"}, {"target", dir / "t1"}})));
  EXPECT_FALSE(success(13105, object({{"source", dir / "plain.txt"}, {"target", dir / "t2"}})));
  EXPECT_FALSE(success(13105, object({{"source", src}, {"target", dir / "plain.txt"}})));
  // A refusal must come before the target folder is made.
  EXPECT_FALSE(exists(dir / "t1"));
  EXPECT_FALSE(exists(dir / "t2"));
}

// A folder of the target that is a link into the source, met on the way
// down: copying there would copy the source into itself without end.
TEST_F(FileSystemReceiver, CopyDirRefusesATargetFolderLinkedBackIntoTheSource) {
  const std::string src = dir / "src";
  writeFile(src + "/a/b/file.txt", "x");
  makeFolder(dir / "copy");
  // Copying src/a to copy/a would really write into src/a/b. Its sub-folder b would then go to
  // src/a/b/b, which is again part of what is being copied.
  makeLink(src + "/a/b", dir / "copy/a");
  EXPECT_FALSE(success(13105, object({{"source", src}, {"target", dir / "copy"}})));
  // The source must be as before, without a nested copy of itself.
  EXPECT_EQ((Files{{"a/b/file.txt", "x"}}), filesBelow(src));
}

TEST_F(FileSystemReceiver, CopyDirStopsAtALinkCycle) {
  const std::string src = dir / "src";
  writeFile(src + "/a/file.txt", "x");
  // The link's text is taken from the folder it lies in, so ".." in src/a leads back to src.
  makeLink("..", src + "/a/up");  // src/a/up/a/up/... without end
  // The answer alone is checked. How much was copied before the cycle was noticed is left open.
  EXPECT_FALSE(success(13105, object({{"source", src}, {"target", dir / "copy"}})));
}

// A CopyDir override sees every sub-folder of a copy: the recursion goes
// through the virtual operation.
class CountingCopyDir : public TestFileSystem {
 public:
  using TestFileSystem::TestFileSystem;
  // Counts the routed call as well as the nested ones, since each of them enters here before the
  // base class does the work.
  std::string CopyDir(const std::string& request) override {
    ++calls;
    return TestFileSystem::CopyDir(request);
  }
  int calls = 0;
};

TEST(FileSystemOverrides, CopyDirRecursesThroughTheOverride) {
  // A local fixture object, because the receiver type differs from the one FileSystemReceiver
  // uses.
  ReceiverFixture<CountingCopyDir> f;
  writeFile(f.dir / "src/a/b/file.txt", "x");
  writeFile(f.dir / "src/c/file.txt", "y");
  EXPECT_EQ("{\"success\":true}\n",
            f.route(13105, object({{"source", f.dir / "src"}, {"target", f.dir / "copy"}})));
  EXPECT_EQ(4, f.files.calls);  // src, a, a/b, c
}

// Every bound message runs the most derived operation.
class EveryOverride : public TestFileSystem {
 public:
  using TestFileSystem::TestFileSystem;
// GF_OVERRIDE(CopyDir, 13105) becomes a CopyDir that returns "override 13105". The override
// keyword stops the build if the base operation is not virtual or its signature differs.
#define GF_OVERRIDE(op, id) \
  std::string op(const std::string&) override { return "override " #id; }
  GF_OVERRIDE(FileExists, 13103)
  GF_OVERRIDE(CopyFile, 13104)
  GF_OVERRIDE(CopyDir, 13105)
  GF_OVERRIDE(RemoveDir, 13106)
  GF_OVERRIDE(DeleteLastPathComponent, 13107)
  GF_OVERRIDE(GetLastPathComponent, 13108)
  GF_OVERRIDE(CreateDirectory, 13109)
  GF_OVERRIDE(GetFileContents, 13110)
  GF_OVERRIDE(SetFileContents, 13111)
  GF_OVERRIDE(UnZipToFolder, 13112)
  GF_OVERRIDE(ZipFolder, 13113)
  GF_OVERRIDE(GetDirListing, 13114)
  GF_OVERRIDE(DeleteFileWithPath, 13115)
  GF_OVERRIDE(GetDirListingTheme, 13116)
  GF_OVERRIDE(GetListFileName, 13128)
#undef GF_OVERRIDE
};

TEST(FileSystemOverrides, EveryMessageRunsItsOverride) {
  ReceiverFixture<EveryOverride> f;
  // The ids must match the list in EveryOverride. A message bound to the wrong operation would
  // come back with another number.
  for (const int id : {13103, 13104, 13105, 13106, 13107, 13108, 13109, 13110, 13111, 13112,
                       13113, 13114, 13115, 13116, 13128})
    EXPECT_EQ("override " + std::to_string(id), f.route(id, std::string("{}")));
  // These three have no replacement in EveryOverride, so the test checks just that a handler is
  // bound.
  for (const int id : {13100, 13101, 13102})
    EXPECT_TRUE(f.files.HasHandler(id)) << id;
}

// A handler asks 13102 through the dispatcher while it is itself being
// dispatched: nested routing to the same receiver on one thread.
class NestedWorkingFolder : public TestFileSystem {
 public:
  using TestFileSystem::TestFileSystem;
  // Stands in for reading a file: message 13110 answers with the working folder, which makes the
  // nested request happen inside a handler.
  std::string GetFileContents(const std::string&) override {
    return JsonHelper::WriteMember("content", WorkingFolder());
  }
};

TEST(FileSystemOverrides, HandlersReachTheirOwnReceiverWhileDispatched) {
  ReceiverFixture<NestedWorkingFolder> f;
  // A dispatcher that kept a non-recursive lock while it runs a handler would hang here.
  EXPECT_EQ(JsonHelper::WriteMember("content", f.dir.path()), f.route(13110, std::string("{}")));
  EXPECT_THAT(f.log.lines, IsEmpty());
}

TEST_F(FileSystemReceiver, RemoveDirRemovesTreesAndLinksButNeverTheRoot) {
  writeFile(dir / "tree/a/b/file.txt", "x");
  writeFile(dir / "kept/target.txt", "target");
  makeLink(dir / "kept", dir / "link");
  EXPECT_TRUE(success(13106, object({{"path", dir / "tree"}})));
  EXPECT_FALSE(exists(dir / "tree"));
  // The link goes and the folder behind it stays. Following the link would have deleted
  // kept/target.txt.
  EXPECT_TRUE(success(13106, object({{"path", dir / "link"}})));
  EXPECT_FALSE(exists(dir / "link"));
  EXPECT_EQ("target", readFile(dir / "kept/target.txt"));
  // A folder that is already gone counts as removed.
  EXPECT_TRUE(success(13106, object({{"path", dir / "missing"}})));

  // The root folder in its spellings is refused too; that is checked as an
  // unprivileged user (FileSystemDriver.RootIsNeverRemoved), never here.
  const std::string relative = "kept";  // would be taken from the current folder
  // Both paths lack a leading slash. A relative one would depend on the folder the process happens
  // to run in, so it is refused and not resolved.
  for (const std::string& refused : {std::string(), relative})
    EXPECT_FALSE(success(13106, object({{"path", refused}}))) << refused;
  EXPECT_TRUE(exists(dir / "kept/target.txt"));
}

TEST_F(FileSystemReceiver, CreateDirectory) {
  writeFile(dir / "file.txt", "x");
  EXPECT_TRUE(success(13109, object({{"path", dir / "a/b/c"}})));
  // Creating a folder that exists succeeds, so callers need not look first. A regular file in its
  // place is a failure, as the next line shows.
  EXPECT_TRUE(success(13109, object({{"path", dir / "a/b/c"}})));
  EXPECT_FALSE(success(13109, object({{"path", dir / "file.txt"}})));
  EXPECT_FALSE(success(13109, object({{"path", ""}})));
}

TEST_F(FileSystemReceiver, GetFileContentsReadsRegularFilesOnly) {
  writeFile(dir / "page.html", "<p>\xC3\xA9</p>");
  // The literal is in two parts because b is a hex digit: written together, the escape would take
  // it in as a further digit.
  writeFile(dir / "latin1.css", "a\xA9" "b");  // not UTF-8: read as ISO-8859-1
  makeLink(dir / "page.html", dir / "link.html");
  makeFifo(dir / "pipe");
  const struct {
    std::string path, content;
  } cases[] = {{dir / "page.html", "<p>\xC3\xA9</p>"},
               {dir / "link.html", "<p>\xC3\xA9</p>"},
               {dir / "latin1.css", "a\xC2\xA9" "b"},
               {dir / "pipe", ""},
               {dir.path(), ""},
               {dir / "missing", ""}};
  // A FIFO, a folder and a missing file give the same reply as an empty file, so a caller can't
  // tell them apart by the content.
  for (const auto& c : cases)
    EXPECT_EQ(JsonHelper::WriteMember("content", c.content),
              route(13110, object({{"path", c.path}})))
        << c.path;
}

TEST_F(FileSystemReceiver, SetFileContentsWritesWholeFilesOrNothing) {
  // Missing parent folders are created here, unlike in CopyFile.
  EXPECT_TRUE(success(13111, object({{"path", dir / "new/deeper/file.txt"}, {"content", "one"}})));
  EXPECT_EQ("one", readFile(dir / "new/deeper/file.txt"));
  // Empty content is a valid request that empties the file. It must not be taken for a missing
  // "content" member.
  EXPECT_TRUE(success(13111, object({{"path", dir / "new/deeper/file.txt"}, {"content", ""}})));
  EXPECT_EQ("", readFile(dir / "new/deeper/file.txt"));

  writeFile(dir / "real.css", "old");
  makeLink(dir / "real.css", dir / "link.css");
  EXPECT_TRUE(success(13111, object({{"path", dir / "link.css"}, {"content", "through"}})));
  // Renaming a new file over the path itself would have replaced the link with a regular file and
  // left real.css as it was.
  EXPECT_TRUE(isLink(dir / "link.css"));
  EXPECT_EQ("through", readFile(dir / "real.css"));

  makeFifo(dir / "pipe");
  // Opening a FIFO for writing would wait for a reader, so it has to be refused before that.
  EXPECT_FALSE(success(13111, object({{"path", dir / "pipe"}, {"content", "x"}})));
  EXPECT_FALSE(success(13111, object({{"path", dir.path()}, {"content", "x"}})));
  writeFile(dir / "blocker", "a file where a folder should be");
  EXPECT_FALSE(success(13111, object({{"path", dir / "blocker/file.txt"}, {"content", "x"}})));

  // The disk fills up while writing: false, and the old content stays.
  writeFile(dir / "style.css", "old style");
  // 5000 bytes against a limit of 1024 make the write fail partway, as a full disk would.
  const int written = runWithFileSizeLimit(1024, [&] {
    return success(13111, object({{"path", dir / "style.css"}, {"content", std::string(5000, 'x')}}));
  });
  EXPECT_EQ(0, written);
  EXPECT_EQ("old style", readFile(dir / "style.css"));
  // A failed write must not leave its temporary file behind. Comparing lists instead of counts
  // puts the leftover names into the failure message.
  EXPECT_EQ(std::vector<std::string>{}, [&] {
    std::vector<std::string> temps;
    for (const auto& name : namesBelow(dir.path()))
      if (name.find(".tmp-") != std::string::npos) temps.push_back(name);
    return temps;
  }());
}

TEST_F(FileSystemReceiver, ZipAndUnzipThroughMessages) {
  writeFile(dir / "preview/index.html", "page");
  writeFile(dir / "preview/stylesheets/style.css", "css");
  const std::string archive = dir / "My project.gf";
  EXPECT_TRUE(success(13113, object({{"zipfile", archive}, {"path", dir / "preview"}})));
  EXPECT_TRUE(success(13112, object({{"zipfile", archive}, {"path", dir / "opened"}})));
  // Contents and relative paths must survive the round trip, including the stylesheets sub-folder.
  EXPECT_EQ(filesBelow(dir / "preview"), filesBelow(dir / "opened"));

  EXPECT_FALSE(success(13113, object({{"zipfile", dir / "x.gf"}, {"path", dir / "missing"}})));
  // An ordinary page is no archive. The failure must show before the target folder is created.
  EXPECT_FALSE(success(13112, object({{"zipfile", dir / "preview/index.html"}, {"path", dir / "o2"}})));
  EXPECT_FALSE(exists(dir / "o2"));
}

TEST_F(FileSystemReceiver, GetDirListingListsWhatIsNoFolder) {
  writeFile(dir / "list/a.png", "a");
  writeFile(dir / "list/.hidden", "h");
  makeFolder(dir / "list/sub");
  makeLink(dir / "list/sub", dir / "list/folderlink");
  makeLink(dir / "gone", dir / "list/dangling");
  makeFolder(dir / "only-folders/x");

  const Json::Value paths = reply(13114, object({{"path", dir / "list"}}))["paths"];
  // A set, because the order in which a folder is read is not fixed.
  std::set<std::string> listed;
  for (const auto& p : paths) listed.insert(p.asString());
  // The link to a folder counts as a folder and is left out. The dangling link leads to none, so
  // it is listed.
  EXPECT_EQ((std::set<std::string>{dir / "list/a.png", dir / "list/.hidden", dir / "list/dangling"}),
            listed);
  // A name that is not UTF-8 cannot be passed on: read as ISO-8859-1 it
  // would name another file (here a UTF-8 namesake, listed twice). It is
  // left out with one error line.
  writeFile(dir / "latin/caf\xE9.png", "x");
  writeFile(dir / "latin/caf\xC3\xA9.png", "y");
  const Json::Value latin = reply(13114, object({{"path", dir / "latin"}}))["paths"];
  // Stops the test here if the count is wrong, because the next line reads the first element.
  ASSERT_EQ(latin.size(), 1u);
  EXPECT_EQ(latin[0].asString(), dir / "latin/caf\xC3\xA9.png");
  ASSERT_EQ(log.lines.size(), 1u);
  // The byte E9 is written to the log as C3 A9, which looks just like the namesake's path. The
  // words in brackets tell the reader that the name was converted.
  EXPECT_EQ(log.lines[0], "GetDirListing: left out " + dir / "latin/caf\xC3\xA9.png" +
                              " (shown as ISO-8859-1): its name is not UTF-8");
  log.lines.clear();

  // A folder without files, a missing one and a file in its place give an empty array, not null.
  for (const std::string& empty : {dir / "only-folders", dir / "missing", dir / "list/a.png"})
    EXPECT_EQ("{\"paths\":[]}\n", route(13114, object({{"path", empty}}))) << empty;
}

TEST_F(FileSystemReceiver, DeleteFileWithPathLogsFirstAndRemovesOnlyLeaves) {
  writeFile(dir / "f/file.txt", "x");
  writeFile(dir / "f/full/keep.txt", "k");
  makeFolder(dir / "f/empty");
  writeFile(dir / "target.txt", "target");
  makeLink(dir / "target.txt", dir / "f/link");
  // A folder is removed when it is empty. One with content stays, and a path that was never there
  // simply counts as gone.
  const struct {
    std::string path;
    bool gone;  // not there afterwards
  } cases[] = {{dir / "f/file.txt", true},
               {dir / "f/link", true},
               {dir / "f/empty", true},
               {dir / "f/full", false},
               {dir / "f/missing", true}};
  for (const auto& c : cases) {
    log.lines.clear();
    // The reply is the parent folder whether or not something was removed, so it says nothing
    // about success.
    EXPECT_EQ(JsonHelper::WriteMember("path", dir / "f"), route(13115, object({{"path", c.path}})));
    EXPECT_THAT(log.lines, ElementsAre(c.path));
    EXPECT_EQ(!c.gone, exists(c.path)) << c.path;
  }
  // Deleting f/link removed the link and not the file it points to.
  EXPECT_EQ("target", readFile(dir / "target.txt"));

  // An empty or relative path is logged like the others, but nothing is deleted for it.
  for (const std::string& refused : {std::string(), std::string("target.txt")}) {
    log.lines.clear();
    route(13115, object({{"path", refused}}));
    EXPECT_THAT(log.lines, ElementsAre(refused));
  }
  EXPECT_TRUE(exists(dir / "target.txt"));
}

// Ends the theme list, even one without themes. The tests compare the markup byte for byte, so a
// change of wording or spacing in the page has to be made here too.
const std::string kClosingEntry =
    "<div><a href=\"https://www.quillfern.com/support/glintforge/\" id=\"get_more\">"
    "<img src=\"images/add_more_theme.jpg\"/></a><p>Cool Designs & Helpful Resources</p></div>";

TEST_F(FileSystemReceiver, ThemeListMarkup) {
  // A folder named images beside the themes is not listed as one: the expected markup holds blue
  // alone.
  makeFolder(dir / "themes/images");
  makeFolder(dir / "themes/blue");
  writeFile(dir / "themes/notes.txt", "a file is no theme");
  EXPECT_EQ(JsonHelper::WriteMember(
                "html",
                "<div id=\"list_themes\"><div><a href=\"#\" id =\"blue\"><img "
                "src=\"users/templates/themes/blue/theme.png\"/></a><p>blue</p></div>" +
                    kClosingEntry + "</div>"),
            route(13116, object({{"path", dir / "themes"}})));

  // A folder name cannot break out of the markup.
  makeFolder(dir / "hostile/x\"><script>alert(1)<");
  // The quote and the angle brackets must arrive as entities. Left as they are, the quote would
  // end the id attribute and the rest would be read as a tag.
  const std::string html = reply(13116, object({{"path", dir / "hostile"}}))["html"].asString();
  EXPECT_THAT(html, ::testing::HasSubstr("id =\"x&quot;&gt;&lt;script&gt;alert(1)&lt;\""));
  EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr("<script>")));

  // A missing folder is no error for the page: it gets a list with just the closing entry.
  EXPECT_EQ(JsonHelper::WriteMember("html", "<div id=\"list_themes\">" + kClosingEntry + "</div>"),
            route(13116, object({{"path", dir / "missing"}})));
}

// A theme is chosen by its name: read as ISO-8859-1, a folder name that is
// not UTF-8 would list a theme that is not there, or its UTF-8 namesake
// twice. It is left out with one error line.
TEST_F(FileSystemReceiver, ThemeListLeavesOutNamesThatAreNotUtf8) {
  makeFolder(dir / "themes/caf\xE9");
  makeFolder(dir / "themes/caf\xC3\xA9");
  // The theme appears once, under its valid name. Converting the other name would have produced
  // the same entry a second time.
  EXPECT_EQ(JsonHelper::WriteMember(
                "html",
                "<div id=\"list_themes\"><div><a href=\"#\" id =\"caf\xC3\xA9\"><img "
                "src=\"users/templates/themes/caf\xC3\xA9/theme.png\"/></a><p>caf\xC3\xA9</p></div>" +
                    kClosingEntry + "</div>"),
            route(13116, object({{"path", dir / "themes"}})));
  EXPECT_THAT(log.lines, ElementsAre("GetDirListingTheme: left out " + dir / "themes/caf\xC3\xA9" +
                                     " (shown as ISO-8859-1): its name is not UTF-8"));
}

TEST_F(FileSystemReceiver, ListFileNamesAtAnyDepth) {
  writeFile(dir / "images/one.png", "1");
  writeFile(dir / "images/sub/two.png", "2");
  writeFile(dir / "elsewhere/three.png", "3");
  makeLink(dir / "elsewhere", dir / "images/folderlink");  // not entered
  // A link to a file is listed under the link's own name, so three.png must not appear.
  makeLink(dir / "elsewhere/three.png", dir / "images/filelink.png");
  const std::string result =
      reply(13128, object({{"path", dir / "images"}, {"separator", ","}}))["result"].asString();
  std::vector<std::string> names;
  // Takes the text before each comma, so "one.png,two.png," gives two names. Text after the last
  // comma would be missed here, which is why the last character is checked below.
  for (size_t start = 0, comma; (comma = result.find(',', start)) != std::string::npos;
       start = comma + 1)
    names.push_back(result.substr(start, comma - start));
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("one.png", "two.png", "filelink.png"));
  EXPECT_EQ(',', result.back());

  // A missing folder gives an empty text and not an error, and the request may leave out
  // "separator".
  EXPECT_EQ("{\"result\":\"\"}\n", route(13128, object({{"path", dir / "missing"}})));
  // Without a separator the names simply follow one another.
  EXPECT_EQ("{\"result\":\"two.png\"}\n", route(13128, object({{"path", dir / "images/sub"}})));
}

// The page shows these names as pictures to pick: read as ISO-8859-1, a
// name that is not UTF-8 would show a picture that is not there, or pick
// its UTF-8 namesake. It is left out with one error line.
TEST_F(FileSystemReceiver, ListFileNamesLeavesOutNamesThatAreNotUtf8) {
  writeFile(dir / "uploads/caf\xE9.png", "latin");
  writeFile(dir / "uploads/caf\xC3\xA9.png", "utf-8");
  writeFile(dir / "uploads/sub/\xFF.png", "x");
  // The separator may be longer than one character, and it follows the last name as well.
  EXPECT_EQ(JsonHelper::WriteMember("result", "caf\xC3\xA9.png**"),
            route(13128, object({{"path", dir / "uploads"}, {"separator", "**"}})));
  const std::string why = " (shown as ISO-8859-1): its name is not UTF-8";
  // The byte FF is ÿ in ISO-8859-1 and C3 BF in UTF-8, hence the second path. The order in which
  // the folders are walked is not fixed.
  EXPECT_THAT(log.lines, ::testing::UnorderedElementsAre(
                             "GetListFileName: left out " + dir / "uploads/caf\xC3\xA9.png" + why,
                             "GetListFileName: left out " + dir / "uploads/sub/\xC3\xBF.png" + why));
}

TEST_F(FileSystemReceiver, WorkingFolderGuard) {
  EXPECT_EQ(dir.path(), files.WorkingFolder());
  EXPECT_THAT(log.lines, IsEmpty());
  // The working folder must be absolute and not the root. Otherwise the answer is an empty text,
  // with one log line per request.
  for (const std::string bad : {"", "relative/folder", "/"}) {
    log.lines.clear();
    files.setWorking(bad);
    EXPECT_EQ("", files.WorkingFolder()) << bad;
    EXPECT_EQ(1u, log.lines.size()) << bad;
  }
}

}  // namespace
}  // namespace gf::test
