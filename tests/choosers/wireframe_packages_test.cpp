/*
 * Follows wireframe packages from the archive to the editor. Adding one unpacks it under
 * work/wireframes, keeps a model under its file name and adds an entry to the window. Choosing
 * one, by message or by the user's click, copies its stylesheet and resources into the editor's
 * wireframe folder, then sends 14100 for the page and 10101 for the project. The remaining tests
 * check that a refused package or an unknown name leaves the models, that folder and the outgoing
 * messages as they were.
 */
#include <set>
#include <string>
#include <vector>

#include "ChooserFixture.h"

namespace gf::test {
namespace {

struct WireframePackagesTest : ChooserFixture {
  // A package whose stylesheet is key.css and resources folder key_files.
  std::string wireframe(const std::string& fileName, const std::string& name, const std::string& key) {
    Json::Value descriptor(Json::objectValue);
    descriptor["wireframe_name"] = name;
    descriptor["wireframe_description"] = "About " + name;
    descriptor["wireframe_image"] = "preview.png";
    descriptor["wireframe_css"] = key + ".css";
    descriptor["wireframe_resources"] = key + "_files";
    return package(staging, fileName,
                   {{"descriptor.json", JsonHelper::WriteJsonToString(descriptor)},
                    {"preview.png", "png"},
                    {key + ".css", "/* " + key + " */"},
                    {key + "_files/bg.png", key}});
  }
  // The reply is empty for a refused package too, so a refusal has to be looked for in errors().
  void add(const std::string& file) {
    EXPECT_EQ(route(eInterfaceWireframeChooser, eMsgWireframeChooserAdd, addRequest(file)), "");
  }
  std::vector<std::string> listedFiles() {
    std::vector<std::string> files;
    const Json::Value reply =
        JsonHelper::ReadStringToJson(route(eInterfaceWireframeChooser, eMsgWireframeChooserGetModels));
    for (const auto& entry : reply["wireframes"]) files.push_back(entry["wireframe_file"].asString());
    return files;
  }
  std::string applied() const { return work + "/editor/layout/wireframe"; }
  int selection() { return toolkit.SelectedWindowItem(WireframeChooser::kWindow); }
};

TEST_F(WireframePackagesTest, ModelsAreKeyedByFileNameInByteOrder) {
  EXPECT_EQ(route(eInterfaceWireframeChooser, eMsgWireframeChooserGetModels), "{\"wireframes\":[]}\n");
  add(wireframe("b.vnw", "Beta", "b"));
  add(wireframe("a.vnw", "Alpha", "a"));
  add(wireframe("B.vnw", "Upper", "u"));
  // Added as b, a, B but listed by byte value, where capitals come before small letters. The file
  // name is the key, so names that differ in case are separate models.
  EXPECT_EQ(listedFiles(), (std::vector<std::string>{"B.vnw", "a.vnw", "b.vnw"}));

  add(wireframe("a.vnw", "Alpha again", "a2"));
  EXPECT_EQ(listedFiles(), (std::vector<std::string>{"B.vnw", "a.vnw", "b.vnw"}));
  EXPECT_EQ(wireframes.Models().at("a.vnw").Name(), "Alpha again") << "the later descriptor wins";
  // Models are replaced by key while window entries are appended, so the four calls are for b, a,
  // B and a again, and an entry's position says nothing about the model's place in the list.
  const auto items = journal("AddWindowItem");
  ASSERT_EQ(items.size(), 4u) << "yet the window gets one more entry";
  EXPECT_EQ(items[3]["identity"], "a.vnw");
  EXPECT_EQ(items[3]["title"], "Alpha again");

  // The folder is the package's name without its extension. Name and description are reported as
  // written, while the three file members come back joined to this folder. Index 2 below is b.vnw
  // in byte order.
  const std::string unpacked = work + "/wireframes/b";
  Json::Value expected(Json::objectValue);
  expected["wireframe_file"] = "b.vnw";
  expected["wireframe_name"] = "Beta";
  expected["wireframe_description"] = "About Beta";
  expected["wireframe_image"] = unpacked + "/preview.png";
  expected["wireframe_css"] = unpacked + "/b.css";
  expected["wireframe_resources"] = unpacked + "/b_files";
  EXPECT_EQ(JsonHelper::ReadStringToJson(route(eInterfaceWireframeChooser,
                                               eMsgWireframeChooserGetModels))["wireframes"][2],
            expected);
}

TEST_F(WireframePackagesTest, ChoosingAWireframeRebuildsTheEditorsWireframeFolder) {
  add(wireframe("a.vnw", "Alpha", "a"));
  add(wireframe("b.vnw", "Beta", "b"));
  // A file that belongs to neither package: it has to be gone after the first choice, just as
  // a.css has to be gone after the second.
  writeFile(applied() + "/left-over.css", "old");

  for (const std::string key : {"a", "b"}) {
    SCOPED_TRACE(key);
    sent.clear();
    EXPECT_EQ(route(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen,
                    JsonHelper::WriteMember("path", key + ".vnw")),
              "");
    // The listing holds folders as well as files, and an exact match leaves no room for leftovers.
    EXPECT_EQ(treeOf(applied()),
              (std::set<std::string>{key + ".css", key + "_files", key + "_files/bg.png"}));
    EXPECT_EQ(readFile(applied() + "/" + key + ".css"), "/* " + key + " */");
    // The stylesheet's path is given relative to editor/layout, and the page is told before the
    // project.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "14100 {\"method\":14209,\"params\":\"wireframe/" + key + ".css\"}\n",
                        "10101 {\"wireframe\":\"" + key + ".vnw\"}\n"}));
    EXPECT_EQ(project.data["wireframe"], key + ".vnw");
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(WireframePackagesTest, AWireframeWithoutItsFilesStillTellsThePageAndTheProject) {
  add(package(staging, "bare.vnw",
              {{"descriptor.json", R"({"wireframe_css":"gone.css","wireframe_resources":"gone"})"}}));
  route(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen, R"({"path":"bare.vnw"})");
  EXPECT_FALSE(exists(applied() + "/gone.css"));
  // Stops the test when the count is wrong, because the next two lines index into sent.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "14100 {\"method\":14209,\"params\":\"wireframe/gone.css\"}\n");
  EXPECT_EQ(sent[1], "10101 {\"wireframe\":\"bare.vnw\"}\n");
}

TEST_F(WireframePackagesTest, UnknownOrMissingNamesChangeNothingButTheLog) {
  add(wireframe("a.vnw", "Alpha", "a"));
  // Choosing normally empties this folder, so the file's survival shows that the name is looked up
  // before anything is removed.
  writeFile(applied() + "/kept.css", "kept");
  struct Case {
    const char* request;
    const char* error;
  };
  // A lookup needs the whole file name, so "a" does not find a.vnw. A path that is not a string is
  // treated like a missing one.
  const Case cases[] = {
      {R"({"path":"zzz.vnw"})", "Couldn't find the path: zzz.vnwin the wireframes loaded."},
      {R"({"path":"a"})", "Couldn't find the path: ain the wireframes loaded."},
      {"{}", "Missing \"path\" param on DoOpenWireframeChooser"},
      {R"({"path":["a.vnw"]})", "Missing \"path\" param on DoOpenWireframeChooser"},
      {"nonsense", "Missing \"path\" param on DoOpenWireframeChooser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(route(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen, c.request), "");
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), c.error);
  }
  EXPECT_EQ(errors().size(), std::size(cases));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(treeOf(applied()), (std::set<std::string>{"kept.css"}));
}

// A descriptor naming a folder outside the package would have it copied
// into the editor folder, where the page can read and publish it.
TEST_F(WireframePackagesTest, ResourcesOutsideThePackageRefuseIt) {
  // Makes the .ssh folder exist, so that the refusal cannot be put down to a folder that is not
  // there.
  writeFile(home.Root() + "/.ssh/id_rsa", "secret");
  const std::string file = package(
      staging, "steal.vnw",
      {{"descriptor.json",
        R"({"wireframe_name":"Steal","wireframe_css":"s.css","wireframe_resources":"../../../../.ssh"})"},
       {"s.css", ""}});
  add(file);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Refused package \"steal.vnw\": unsafe path in descriptor.json");
  // The refusal comes before a model or a window entry is made, so choosing the package by name
  // below fails like any unknown name.
  EXPECT_TRUE(wireframes.Models().empty());
  EXPECT_TRUE(journal("AddWindowItem").empty());

  route(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen, R"({"path":"steal.vnw"})");
  // Nothing else in this test creates the editor's wireframe folder, so its absence shows that no
  // copying was begun.
  EXPECT_FALSE(exists(applied()));
  EXPECT_TRUE(sent.empty());
}

// A wireframe package added again replaces the model of its name, but only
// once it has been unpacked whole: a damaged one is refused, and the one
// listed before still applies with its own files.
TEST_F(WireframePackagesTest, ADamagedPackageDoesNotReplaceTheWireframeOfItsName) {
  add(wireframe("a.vnw", "Alpha", "a"));
  // Lies in a folder of its own, so that it can carry the same file name as the first package, and
  // thus the same key, without overwriting that archive.
  const std::string damaged = staging + "/damaged/a.vnw";
  boost::filesystem::create_directories(staging + "/damaged");
  // The damage sits in the last entry, behind a complete descriptor and stylesheet. Reading the
  // descriptor alone would accept the package; unpacking all of it is what brings the damage to
  // light.
  zipWithDamagedLastEntry(damaged, {{"descriptor.json",
                                     R"({"wireframe_name":"Broken","wireframe_css":"a.css",)"
                                     R"("wireframe_resources":"a_files"})"},
                                    {"a.css", "/* broken */"},
                                    {"a_files/bg.png", std::string(4096, 'B')}});
  add(damaged);
  ASSERT_EQ(errors().size(), 1u);
  // Finding the text at position 0 means that the line starts with it, which leaves the rest of
  // the message open.
  EXPECT_EQ(errors()[0].rfind("Refused package \"a.vnw\": it is not a zip archive", 0), 0u) << errors()[0];
  EXPECT_EQ(wireframes.Models().at("a.vnw").Name(), "Alpha");
  EXPECT_EQ(journal("AddWindowItem").size(), 1u);

  route(eInterfaceWireframeChooser, eMsgWireframeChooserDoOpen, R"({"path":"a.vnw"})");
  EXPECT_EQ(readFile(applied() + "/a.css"), "/* a */");
  EXPECT_EQ(readFile(applied() + "/a_files/bg.png"), "a");
}

TEST_F(WireframePackagesTest, ProgramSelectionIsQuietAndTheUsersAppliesAtOnce) {
  add(wireframe("a.vnw", "Alpha", "a"));
  add(wireframe("b.vnw", "Beta", "b"));
  add(wireframe("a.vnw", "Alpha", "a"));  // a second entry of the same identity

  // The entries are a, b, a at 0, 1 and 2. An identity selects its first entry, so "a.vnw" gives 0
  // and not 2; a missing or unknown name, or a request that is no object, clears the selection.
  const struct {
    const char* request;
    int selected;
  } updates[] = {{R"({"wireframe":"b.vnw"})", 1}, {R"({"wireframe":"a.vnw"})", 0},
                 {"{}", -1},                       {R"({"wireframe":"none.vnw"})", -1},
                 {"[1]", -1}};
  for (const auto& update : updates) {
    SCOPED_TRACE(update.request);
    EXPECT_EQ(route(eInterfaceWireframeChooser, eMsgWireframeChooserUpdateSelected, update.request), "");
    EXPECT_EQ(selection(), update.selected);
  }
  EXPECT_TRUE(sent.empty()) << "selecting by program applies nothing";

  // Opening asks the project for its data with 10100 and selects the wireframe named there, b.vnw
  // at position 1. That selection is also made by program, so no 14100 or 10101 follows.
  project.data["wireframe"] = "b.vnw";
  route(eInterfaceWireframeChooser, eMsgWireframeChooserOpen);
  const auto shown = journal("ShowWindow");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["window"], "wireframe_chooser");
  EXPECT_EQ(selection(), 1);
  EXPECT_EQ(sent, (std::vector<std::string>{"10100 "}));

  sent.clear();
  // Item 2 is the second entry for a.vnw. It leads to the same model as the first, and the
  // messages match those of choosing it by path.
  user(R"([{"window":"wireframe_chooser","event":"select","item":2}])");
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "14100 {\"method\":14209,\"params\":\"wireframe/a.css\"}\n",
                      "10101 {\"wireframe\":\"a.vnw\"}\n"}));
  sent.clear();
  user(R"([{"window":"wireframe_chooser","event":"select","item":-1}])");
  EXPECT_TRUE(sent.empty()) << "a cleared selection applies nothing";
}

}  // namespace
}  // namespace gf::test
