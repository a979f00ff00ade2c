#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriverProcess.h"
#include "TempFolder.h"
#include "TestTime.h"

namespace {

namespace fs = std::filesystem;

// "café" as a Latin-1 file system names it, and as UTF-8 text.
const std::string kLatin1Cafe = "caf\xe9";
const std::string kUtf8Cafe = "caf\xc3\xa9";

// Every path below the folder, relative to it, as bytes.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    paths.insert(fs::relative(entry.path(), root).native());
  return paths;
}

struct FolderCase {
  const char* name;
  // The folders the test makes below its own, and the environment, with
  // "@" standing for that folder.
  std::vector<std::string> made;
  std::vector<std::string> env;
  // The variables the refusal names, one line each; none when the driver
  // starts as usual.
  std::vector<std::string> refused;
};

std::string rooted(const std::string& text, const std::string& root) {
  const auto at = text.find('@');
  return at == std::string::npos ? text : text.substr(0, at) + root + text.substr(at + 1);
}

// A home or XDG folder whose path is not UTF-8 would be read as Latin-1
// and made anew under its UTF-8 spelling beside the user's own: the
// driver refuses it before it makes anything, and says which one.
TEST(UserFolders, APathThatIsNotUtf8IsRefusedBeforeAnyFolderIsMade) {
  const std::vector<FolderCase> cases = {
      {"home", {kLatin1Cafe}, {"HOME=@/" + kLatin1Cafe, "XDG_CACHE_HOME", "XDG_DATA_HOME"}, {"$HOME"}},
      {"data folder",
       {"home", kLatin1Cafe},
       {"HOME=@/home", "XDG_CACHE_HOME", "XDG_DATA_HOME=@/" + kLatin1Cafe},
       {"$XDG_DATA_HOME"}},
      {"cache folder",
       {"home", kLatin1Cafe},
       {"HOME=@/home", "XDG_CACHE_HOME=@/" + kLatin1Cafe, "XDG_DATA_HOME"},
       {"$XDG_CACHE_HOME"}},
      {"home and data folder",
       {kLatin1Cafe},
       {"HOME=@/" + kLatin1Cafe, "XDG_CACHE_HOME", "XDG_DATA_HOME=@/" + kLatin1Cafe},
       {"$HOME", "$XDG_DATA_HOME"}},
      // The same letter in UTF-8 is a path like any other.
      {"UTF-8 home", {kUtf8Cafe}, {"HOME=@/" + kUtf8Cafe, "XDG_CACHE_HOME", "XDG_DATA_HOME"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const gf::test::TempFolder folder("gf-user-folders");
    for (const auto& made : c.made) folder.makeFolder(made);
    std::vector<std::string> env = {"TZ=UTC"};
    for (const auto& setting : c.env) env.push_back(rooted(setting, folder.path()));
    const std::set<std::string> before = tree(folder.path());

    gf::test::DriverProcess driver({}, env);
    const int status = driver.Finish(gf::test::scaled(std::chrono::seconds(60)));
    if (c.refused.empty()) {
      EXPECT_EQ(0, status) << driver.Errors();
      EXPECT_TRUE(fs::is_regular_file(
          folder.path() + "/" + kUtf8Cafe + "/.local/share/Quillfern Software/Glintforge/gflog.txt"));
      continue;
    }
    EXPECT_EQ(1, status) << driver.Errors();
    const std::string shown = folder.path() + "/" + kUtf8Cafe;
    for (const auto& variable : c.refused)
      EXPECT_NE(std::string::npos,
                driver.Errors().find("gf-dispatch: The folder \"" + shown + "\" (from " + variable +
                                     ") is not a UTF-8 path; Glintforge cannot use it.\n"))
          << variable << " in\n" << driver.Errors();
    EXPECT_EQ("", driver.RestOfOutput());
    EXPECT_EQ(before, tree(folder.path()));
  }
}

}  // namespace
