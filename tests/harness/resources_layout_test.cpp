// The build tree has the installed shape: share/glintforge beside bin holds
// exactly resources/ plus what the generators wrote.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Names are relative to root, so the sets of two trees can be compared directly. A missing root
// gives an empty set, not an exception.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> names;
  if (!fs::is_directory(root)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ResourcesLayout, ShareMirrorsResourcesAndGeneratedFiles) {
  const fs::path share = fs::path(GF_BIN_DIR) / ".." / "share" / "glintforge";
  ASSERT_TRUE(fs::is_directory(share)) << share;
  // Compares the folders themselves, since the path through .. may be spelled differently from
  // GF_SHARE_DIR.
  ASSERT_TRUE(fs::equivalent(share, GF_SHARE_DIR));

  const fs::path sources = fs::path(GF_SOURCE_DIR) / "resources";
  const fs::path generated = fs::path(GF_BIN_DIR) / ".." / "generated-resources";
  std::set<std::string> expected = filesBelow(sources);
  // The build script lies among the resources but is not one of them.
  expected.erase("CMakeLists.txt");
  for (const auto& name : filesBelow(generated)) expected.insert(name);

  // Equal sets: a stray file in share fails the test as a missing one does.
  EXPECT_EQ(expected, filesBelow(share));
  for (const auto& name : filesBelow(sources)) {
    if (name == "CMakeLists.txt") continue;
    // Contents are compared for resources only; generated files are checked by name.
    EXPECT_EQ(contents(sources / name), contents(share / name)) << name;
  }
}

}  // namespace
