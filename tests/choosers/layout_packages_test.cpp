/*
 * Drives the layout chooser from outside: each test builds package files, sends messages through
 * route(), and then checks the model list, the journal of window items, the error lines and the
 * files on disk. An init message installs the shipped packages into the data folder and lists what
 * is installed there; an add message unpacks one named package into a folder of its own under the
 * work folder and copies it to the data folder when asked. The list and the journal keep growing
 * within a test, so counts are cumulative. Refusals must leave one error line and no trace in the
 * list or on disk.
 */
#include <sys/resource.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ChooserFixture.h"

namespace gf::test {
namespace {

// The reason that follows the package name in the error line; the same text covers several causes,
// so the tests cannot tell them apart by message.
const char* const kNotUnpacked =
    "it is not a zip archive, one of its entries could not be unpacked safely, or it declares more "
    "than the disk has room for";

// The paths are relative to the package. The models must show them with the unpack folder in
// front.
const char* const kBusiness =
    R"({"layout_name":"Business","layout_description":"Calm","layout_image":"images/preview.png",)"
    R"("project":"Business.gf"})";

struct LayoutPackagesTest : ChooserFixture {
  // Builds a complete, valid package and returns the path to put in an add request. The project
  // file contains just "gf", which later tests use to see whether it was overwritten.
  std::string business(const std::string& folder, const std::string& fileName) {
    return package(folder, fileName,
                   {{"descriptor.json", kBusiness}, {"images/preview.png", "png"}, {"Business.gf", "gf"}});
  }
  // As after the start-up install: the installed-packages folder exists.
  void installedFolder() { boost::filesystem::create_directories(data + "/layouts"); }
  // Project paths in list order, duplicates included, so callers can check both the content and
  // the repeats.
  std::vector<std::string> projects() const {
    std::vector<std::string> out;
    for (const auto& model : layouts.Models()) out.push_back(model.Project());
    return out;
  }
};

TEST_F(LayoutPackagesTest, StartInstallsShippedPackagesAndListsEveryInstalledOne) {
  // Only a.vnt is both a package and directly in the shipped folder. The text file is copied but
  // not listed, and the package in the subfolder is not picked up.
  business(resources + "/layouts", "a.vnt");
  writeFile(resources + "/layouts/notes.txt", "not a package");
  writeFile(resources + "/layouts/.hidden", "");
  business(resources + "/layouts/sub", "deep.vnt");
  business(data + "/layouts", "earlier.vnt");  // added by the user before

  route(eInterfaceLayoutChooser, eMsgLayoutChooserInit);
  EXPECT_TRUE(exists(data + "/layouts/a.vnt"));
  EXPECT_TRUE(exists(data + "/layouts/notes.txt"));
  const std::vector<std::string> listed = projects();
  // Compared as sets because the order of a directory listing is not fixed; the journal count
  // below catches a package listed twice.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{work + "/layouts/a/Business.gf",
                                   work + "/layouts/earlier/Business.gf"}));
  EXPECT_EQ(journal("AddWindowItem").size(), 2u);
  EXPECT_TRUE(errors().empty());

  // The next start replaces the installed copy and lists everything again.
  writeFile(data + "/layouts/a.vnt", "stale");
  // The stale text is no zip archive, so a.vnt can be listed again only if the shipped copy
  // replaces it before the folder is read: 2 entries plus 2 make 4.
  route(eInterfaceLayoutChooser, eMsgLayoutChooserInit);
  EXPECT_EQ(readFile(data + "/layouts/a.vnt"), readFile(resources + "/layouts/a.vnt"));
  EXPECT_EQ(layouts.Models().size(), 4u) << "the list is never de-duplicated";
  EXPECT_EQ(journal("AddWindowItem").size(), 4u);
}

// A name that is not UTF-8 cannot travel in the JSON messages: read as
// ISO-8859-1 it names another file, which is missing (a blank entry that
// fails when chosen) or a UTF-8 namesake (listed twice).
TEST_F(LayoutPackagesTest, AnInstalledPackageWhoseNameIsNotUtf8IsLeftOutWithOneLine) {
  // The single byte E9 is "é" in ISO-8859-1 but an incomplete sequence in UTF-8, so this file name
  // is invalid UTF-8.
  business(data + "/layouts", "caf\xE9.vnt");
  business(data + "/layouts", "plain.vnt");
  // The log line has to be UTF-8 itself, so the name appears converted, with C3 A9 in place of E9.
  const std::string leftOut = "GetDirListing: left out " + data + "/layouts/caf\xC3\xA9.vnt" +
                              " (shown as ISO-8859-1): its name is not UTF-8";

  route(eInterfaceLayoutChooser, eMsgLayoutChooserInit);
  EXPECT_EQ(projects(), std::vector<std::string>{work + "/layouts/plain/Business.gf"});
  EXPECT_EQ(journal("AddWindowItem").size(), 1u);
  EXPECT_EQ(errors(), std::vector<std::string>{leftOut});

  // A second, different file whose name is the UTF-8 spelling. It must be listed once, for itself,
  // and not a second time for its namesake.
  business(data + "/layouts", "caf\xC3\xA9.vnt");
  route(eInterfaceLayoutChooser, eMsgLayoutChooserInit);
  const std::vector<std::string> listed = projects();
  // The first entry is left from the earlier start and is skipped. The rest is what the second
  // start added, in no fixed order, hence a multiset.
  EXPECT_EQ(std::multiset<std::string>(listed.begin() + 1, listed.end()),
            (std::multiset<std::string>{work + "/layouts/caf\xC3\xA9/Business.gf",
                                        work + "/layouts/plain/Business.gf"}));
  EXPECT_EQ(journal("AddWindowItem").size(), 3u);
  // The bad name is reported again at each start, as the file stays in the folder.
  EXPECT_EQ(errors(), (std::vector<std::string>{leftOut, leftOut}));
}

TEST_F(LayoutPackagesTest, ModelAndItemComeFromTheDescriptor) {
  // With nothing added the reply still holds an empty array, not null, and ends with a newline.
  EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserGetModels), "{\"layouts\":[]}\n");
  // Only the last extension is removed for the unpack folder, so "my.layout.vnt" goes to
  // "my.layout".
  const std::string file = business(staging, "my.layout.vnt");
  EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file)), "");

  const std::string unpacked = work + "/layouts/my.layout";
  EXPECT_EQ(readFile(unpacked + "/Business.gf"), "gf");
  // The reply is compared as text with this value written by the same JSON writer, so an extra
  // member or a relative path would fail.
  Json::Value expected(Json::objectValue);
  expected["layouts"][0]["layout_name"] = "Business";
  expected["layouts"][0]["layout_description"] = "Calm";
  expected["layouts"][0]["layout_image"] = unpacked + "/images/preview.png";
  expected["layouts"][0]["project"] = unpacked + "/Business.gf";
  EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserGetModels),
            JsonHelper::WriteJsonToString(expected));

  const auto items = journal("AddWindowItem");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["window"], "layout_chooser");
  EXPECT_EQ(items[0]["image"], unpacked + "/images/preview.png");
  EXPECT_EQ(items[0]["title"], "Business");
  EXPECT_EQ(items[0]["description"], "Calm");
  // The item's identity is the project's full path, the same value the model gives, which ties a
  // window item to its layout.
  EXPECT_EQ(items[0]["identity"], unpacked + "/Business.gf");
}

// File names: the extension is exact, and the rest must be a plain name.
TEST_F(LayoutPackagesTest, FileNamesAreCheckedBeforeAnythingIsWritten) {
  struct Case {
    const char* fileName;
    bool listed;
    bool refused;  // one error line
  };
  // Two kinds of failure: a wrong extension, also in capitals, is ignored without a message, while
  // a right extension on a bad stem is refused with one. Without ".vnt" the refused names leave an
  // empty stem, "." and "..", which as folder names would mean the layouts folder itself or its
  // parent.
  const Case cases[] = {
      {"a.vnt", true, false},  {"A.VNT", false, false}, {"x.vn", false, false},
      {"vnt", false, false},   {"a.vnw", false, false}, {".vnt", false, true},
      {"..vnt", false, true},  {"...vnt", false, true}, {"tab\t.vnt", false, true},
  };
  installedFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    // &c - cases is the index of the case, giving each its own staging folder.
    const std::string file = business(staging + "/" + std::to_string(&c - cases), c.fileName);
    // State before the request. The later checks look at differences, because the list and the
    // error log carry over from case to case.
    const auto before = treeOf(home.Root() + "/cache");
    const size_t models = layouts.Models().size();
    const size_t errorLines = errors().size();

    // "true" asks for the copy as well, so an ignored or refused name is also shown not to reach
    // the installed folder.
    route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file, "true"));
    EXPECT_EQ(layouts.Models().size() - models, c.listed ? 1u : 0u);
    EXPECT_EQ(exists(data + "/layouts/" + c.fileName), c.listed) << "installed only when listed";
    const auto lines = errors();
    // Asserted because lines.back() is read next and must be the line this case caused.
    ASSERT_EQ(lines.size() - errorLines, c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(lines.back(), std::string("Refused package \"") + c.fileName + "\": unsafe file name");
      EXPECT_EQ(treeOf(home.Root() + "/cache"), before) << "nothing unpacked";
    }
  }
  // Of all the names only a.vnt gives a window item.
  EXPECT_EQ(journal("AddWindowItem").size(), 1u);
}

TEST_F(LayoutPackagesTest, MalformedDescriptorsListWhatCanBeRead) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    const char* layoutName;
    const char* description;
    const char* image;  // below the unpack folder
  };
  // What cannot be read becomes empty text. Numbers and arrays are not turned into strings, and in
  // "broken" the name before the syntax error is kept while the project after it is lost.
  const Case cases[] = {
      {"missing", {{"other.txt", "x"}}, "", "", "/"},
      {"empty", {{"descriptor.json", ""}}, "", "", "/"},
      {"array", {{"descriptor.json", R"(["layout_name","x"])"}}, "", "", "/"},
      {"numbers",
       {{"descriptor.json", R"({"layout_name":7,"layout_description":"d","layout_image":[1]})"}},
       "",
       "d",
       "/"},
      {"broken",
       {{"descriptor.json", R"({"layout_name":"Kept","layout_description":oops,"project":"p.gf"})"}},
       "Kept",
       "",
       "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = package(staging, std::string(c.name) + ".vnt", c.files);
    route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file));
    // Asserted before back(), which needs a non-empty list.
    ASSERT_FALSE(layouts.Models().empty());
    const LayoutModel& model = layouts.Models().back();
    const std::string unpacked = work + "/layouts/" + c.name;
    EXPECT_EQ(model.Name(), c.layoutName);
    EXPECT_EQ(model.Description(), c.description);
    // The unpack folder is put in front even of an empty path, so a missing image or project shows
    // as the folder with a trailing slash.
    EXPECT_EQ(model.Image(), unpacked + c.image);
    EXPECT_EQ(model.Project(), unpacked + "/");
  }
  // A bad descriptor never drops the package: each case adds one entry and no error line.
  EXPECT_EQ(layouts.Models().size(), std::size(cases));
  EXPECT_TRUE(errors().empty());
}

// A descriptor holds a few short texts. A package may bring one as big as
// the disk allows (deflated blanks pack a thousandfold); it is not read into
// memory, which an installed package would do again at every start. Such a
// package is listed as one without a descriptor.
TEST_F(LayoutPackagesTest, AHugeDescriptorIsNotReadIntoMemory) {
  // 64 << 20 is 64 MiB of blanks. Leading blanks are legal JSON, so a reader that took in the
  // whole file would find the name "Business"; the empty name below shows it was not read.
  const std::string file = package(
      staging, "huge.vnt",
      {{"descriptor.json", std::string(64 << 20, ' ') + kBusiness}, {"Business.gf", "gf"}});

  // ru_maxrss is a peak that never falls, so the first reading comes after the package is built,
  // and the memory used for building it is already included.
  rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file));
  rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  // Linux gives the peak in KiB, so the limit is 32 MiB, half the size of the descriptor.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "peak KiB grew by that much";
  ASSERT_EQ(layouts.Models().size(), 1u);
  EXPECT_EQ(layouts.Models()[0].Name(), "");
  // Listed like a package without a descriptor: no name, and the bare folder as its project.
  // Unlike a missing descriptor, this one is logged once.
  EXPECT_EQ(layouts.Models()[0].Project(), work + "/layouts/huge/");
  EXPECT_EQ(errors().size(), 1u);
}

// Descriptor members name files inside the package, nothing else.
TEST_F(LayoutPackagesTest, DescriptorPathsLeadingOutOfThePackageRefuseIt) {
  const char* const members[] = {
      R"("layout_image":"../../../../../etc/passwd")", R"("layout_image":"/etc/passwd")",
      R"("project":"a/../../b.gf")",                   R"("project":"..")",
      R"("project":"x\u0001.gf")",                     R"("layout_image":"link/passwd")",
  };
  installedFolder();
  int n = 0;
  for (const char* member : members) {
    SCOPED_TRACE(member);
    const std::string fileName = "hostile" + std::to_string(++n) + ".vnt";
    // A name is set before each bad member, so the package is refused even though part of its
    // descriptor is usable.
    const std::string file = package(
        staging, fileName, {{"descriptor.json", std::string("{\"layout_name\":\"H\",") + member + "}"}});
    // A link already in the unpack folder must not lead out either.
    boost::filesystem::create_directories(work + "/layouts/" + fileName.substr(0, fileName.size() - 4));
    // The folder is the file name without its four characters ".vnt", the one the package would be
    // unpacked to. Checking the text of "link/passwd" is not enough here; the link has to be
    // resolved.
    boost::filesystem::create_directory_symlink("/etc",
                                                work + "/layouts/" + fileName.substr(0, fileName.size() - 4) + "/link");

    route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file, "true"));
    EXPECT_TRUE(layouts.Models().empty());
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "Refused package \"" + fileName + "\": unsafe path in descriptor.json");
    EXPECT_FALSE(exists(data + "/layouts/" + fileName)) << "a refused package is not installed";
  }
  // One line for each member: a refusal is reported once.
  EXPECT_EQ(errors().size(), std::size(members));
  EXPECT_TRUE(journal("AddWindowItem").empty());
}

TEST_F(LayoutPackagesTest, HostileEntriesStayInsideTheUnpackFolder) {
  // An absolute path within the test's home, so an entry that did escape would be found by the
  // tree comparison below.
  const std::string outside = home.Root() + "/outside/escaped.txt";
  const std::string file = staging + "/evil.vnt";
  boost::filesystem::create_directories(staging);
  // Good entries stand before and after the bad ones, so an unpacker working entry by entry would
  // have written descriptor.json before it met the first bad name.
  zipEntries(file, {{"descriptor.json", R"({"layout_name":"Evil","project":"p.gf"})"},
                    {"../escaped.txt", "x"},
                    {"../../../../escaped.txt", "x"},
                    {outside, "x"},
                    {"sub/../../escaped2.txt", "x"},
                    {"p.gf", "gf"}});
  // Taken after the archive is made, so only what the add request creates counts as new.
  const auto before = treeOf(home.Root());
  route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file));

  // Each escaping entry has "escaped" in its name, so looking for that word in new paths finds it
  // wherever it landed.
  for (const auto& path : treeOf(home.Root())) {
    if (before.count(path) != 0) continue;
    EXPECT_EQ(path.find("escaped"), std::string::npos) << path;
  }
  EXPECT_FALSE(exists(outside));
  // The archive is refused as a whole, before anything of it is written.
  EXPECT_TRUE(layouts.Models().empty());
  EXPECT_FALSE(exists(work + "/layouts/evil"));
  EXPECT_EQ(errors(), std::vector<std::string>{"Refused package \"evil.vnt\": " + std::string(kNotUnpacked)});
}

// Choosing a layout whose package could not be unpacked would start a
// project from nothing: such a package is not offered, and nothing of it is
// left for a later add or start to take up.
TEST_F(LayoutPackagesTest, APackageThatCannotBeUnpackedWholeIsNeitherListedNorInstalled) {
  // Entries of a valid small package. The cases below add one fault to it, so the refusal is due
  // to that fault alone.
  const auto sound = [](const std::string& name) {
    return std::vector<std::pair<std::string, std::string>>{
        {"descriptor.json", R"({"layout_name":")" + name + R"(","project":"p.gf"})"},
        {"p.gf", "gf"}};
  };
  struct Case {
    const char* name;
    // Writes the case's package to the given path; "missing" writes nothing.
    std::function<void(const std::string& file)> make;
    std::string why;
  };
  const Case cases[] = {
      {"notzip", [](const std::string& file) { writeFile(file, "PK but not really"); }, kNotUnpacked},
      {"truncated",
       [&](const std::string& file) {
         zipEntries(file, sound("Truncated"));
         const std::string whole = readFile(file);
         // A zip archive ends with a record of at least 22 bytes that locates its directory.
         // Cutting 30 bytes removes it, while the entries' own data stays near the start.
         writeFile(file, whole.substr(0, whole.size() - 30));
       },
       kNotUnpacked},
      {"damaged",  // its descriptor and project come before the damage
       [&](const std::string& file) {
         auto entries = sound("Damaged");
         // The damaged entry comes last, so the descriptor and project unpack well first and have
         // to be removed again.
         entries.emplace_back("images/preview.png", std::string(4096, 'P'));
         zipWithDamagedLastEntry(file, entries);
       },
       kNotUnpacked},
      {"escaping",
       [&](const std::string& file) {
         auto entries = sound("Escaping");
         // Starts in a proper subfolder and then climbs above the unpack folder, so a check of the
         // first path component would miss it.
         entries.emplace_back("images/../../../../escaped.png", "x");
         zipEntries(file, entries);
       },
       kNotUnpacked},
      {"missing", [](const std::string&) {}, "there is no such file"},
  };
  installedFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fileName = std::string(c.name) + ".vnt";
    const std::string file = staging + "/" + fileName;
    // make() writes straight into this folder, so it must exist first.
    boost::filesystem::create_directories(staging);
    c.make(file);
    const size_t errorLines = errors().size();

    // The reply is empty on refusal too; the error line is the only report.
    EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file, "true")), "");
    EXPECT_TRUE(layouts.Models().empty());
    EXPECT_FALSE(exists(data + "/layouts/" + fileName)) << "it would come back at every start";
    EXPECT_FALSE(exists(work + "/layouts/" + c.name));
    // Nothing may remain in decompress_folder either, or a failed unpack would leave its files
    // behind.
    EXPECT_EQ(treeOf(work + "/decompress_folder"), std::set<std::string>{});
    const auto lines = errors();
    // Exactly one new line, asserted because back() is compared next.
    ASSERT_EQ(lines.size(), errorLines + 1);
    EXPECT_EQ(lines.back(), "Refused package \"" + fileName + "\": " + c.why);
  }
  EXPECT_TRUE(journal("AddWindowItem").empty());
  // The list sent to clients is empty too, not just the one held in memory.
  EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserGetModels), "{\"layouts\":[]}\n");
}

// A package refused at a later add or start leaves the folder an earlier
// add unpacked as it was, so the layout listed then still opens; the
// refused file stays where the user put it.
TEST_F(LayoutPackagesTest, ARefusedPackageLeavesTheEarlierUnpackOfItsNameAsItWas) {
  business(data + "/layouts", "same.vnt");
  business(data + "/layouts", "other.vnt");
  route(eInterfaceLayoutChooser, eMsgLayoutChooserInit);
  const std::string unpacked = work + "/layouts/same";
  // Snapshot of the good unpack, compared after the refused one.
  const auto tree = treeOf(unpacked);
  ASSERT_EQ(layouts.Models().size(), 2u);

  // Replaces the installed package by a damaged one of the same name. Its Business.gf holds "half"
  // and comes before the damage, so unpacking straight over the old folder would have changed that
  // file before the fault was noticed.
  zipWithDamagedLastEntry(data + "/layouts/same.vnt",
                          {{"descriptor.json", R"({"layout_name":"Half","project":"Half.gf"})"},
                           {"Business.gf", "half"},
                           {"Half.gf", "half"},
                           {"images/preview.png", std::string(4096, 'H')}});
  route(eInterfaceLayoutChooser, eMsgLayoutChooserInit);
  const std::vector<std::string> listed = projects();
  // The first start listed both packages and the second added only the other one, so "other"
  // appears twice and "same" once.
  EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
            (std::multiset<std::string>{unpacked + "/Business.gf", work + "/layouts/other/Business.gf",
                                        work + "/layouts/other/Business.gf"}));
  EXPECT_EQ(treeOf(unpacked), tree);
  // The tree comparison is backed by reading two files the damaged package also contains, which
  // would differ if any of it had been written there.
  EXPECT_EQ(readFile(unpacked + "/Business.gf"), "gf");
  EXPECT_EQ(readFile(unpacked + "/descriptor.json"), kBusiness);
  EXPECT_TRUE(exists(data + "/layouts/same.vnt"));
  EXPECT_EQ(errors(), std::vector<std::string>{"Refused package \"same.vnt\": " + std::string(kNotUnpacked)});
  // Two items from the first start and one from the second; the refused package adds none.
  EXPECT_EQ(journal("AddWindowItem").size(), 3u);
}

// The flag accepts any JSON value. Null, false, zero and empty text, arrays or objects mean no
// copy; everything else here means copy, even the text "no" and the array [0], since only
// emptiness counts for them.
TEST_F(LayoutPackagesTest, NeedsCopyIsReadLeniently) {
  struct Case {
    const char* value;
    bool copied;
  };
  const Case cases[] = {{"null", false}, {"false", false}, {"0", false},    {"0.0", false},
                        {"\"\"", false}, {"[]", false},    {"{}", false},   {"true", true},
                        {"1", true},     {"-2", true},     {"\"no\"", true}, {"[0]", true},
                        {"{\"a\":0}", true}, {"0.5", true}};
  installedFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string fileName = "copy" + std::to_string(&c - cases) + ".vnt";
    const std::string file = business(staging, fileName);
    // The value goes into the request as raw JSON, so "\"no\"" arrives as a string and "[0]" as an
    // array.
    route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, addRequest(file, c.value));
    EXPECT_EQ(exists(data + "/layouts/" + fileName), c.copied);
  }
  // The flag decides only about the copy: each package is listed whichever way it is read.
  EXPECT_EQ(layouts.Models().size(), std::size(cases));
  // The package unpacked is the one named, not the installed copy.
  EXPECT_EQ(layouts.Models().back().Project(),
            work + "/layouts/copy" + std::to_string(std::size(cases) - 1) + "/Business.gf");
}

TEST_F(LayoutPackagesTest, RequestsWithoutTheirMembersAreLoggedAndChangeNothing) {
  // Empty and invalid text, JSON that is not an object, objects with one of the two members
  // absent, and a path of the wrong type. All of them get the same message, so a sender cannot
  // tell them apart.
  const char* const requests[] = {
      "", "not json", "[1,2]", "\"text\"", R"({"path":"/x/a.vnt"})", R"({"needs_copy":true})",
      R"({"path":5,"needs_copy":true})",
  };
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    const size_t before = errors().size();
    EXPECT_EQ(route(eInterfaceLayoutChooser, eMsgLayoutChooserAdd, request), "");
    // Asserted before back(), so the line compared is the one this request caused.
    ASSERT_EQ(errors().size(), before + 1);
    EXPECT_EQ(errors().back(), "Missing \"path\" or \"needs_copy\" param on AddLayout");
  }
  EXPECT_TRUE(layouts.Models().empty());
  // The requests are turned away before any folder is made, not just before a package is unpacked.
  EXPECT_FALSE(exists(work + "/layouts"));
}

}  // namespace
}  // namespace gf::test
