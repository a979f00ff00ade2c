/*
 * Checks the desktop integration files in the share folder: the desktop entry, its icon and the
 * MIME package. The entry is validated by the system's own tool and searched for exact lines. The
 * MIME package goes into a private database, which is then queried for sample files.
 */
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempFolder.h"

namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

const std::string kShare = std::string(GF_BIN_DIR) + "/../share";

TEST(DesktopEntry, IsValidAndOpensProjectFiles) {
  const std::string entry = kShare + "/applications/com.quillfern.Glintforge.desktop";
  const auto result = gf::test::runProgram({"/usr/bin/desktop-file-validate", entry});
  EXPECT_EQ(0, result.exitCode) << result.out << result.err;
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The newlines on both sides make this a whole-line match, so an extra argument would fail it.
  EXPECT_NE(std::string::npos, text.find("\nExec=glintforge %F\n"));
  EXPECT_NE(std::string::npos, text.find("\nMimeType=application/x-glintforge;\n"));
  EXPECT_TRUE(fs::exists(kShare + "/icons/hicolor/scalable/apps/com.quillfern.Glintforge.svg"));
}

// The type database of a private data folder holding our entry, asked the
// way a desktop asks it.
TEST(ProjectFileType, GfFilesAreProjectsAndZipFilesStayZip) {
  const fs::path root = fs::temp_directory_path() / fs::unique_path("gf-mime-%%%%-%%%%");
  fs::create_directories(root / "data/mime/packages");
  gf::test::CopyFile(kShare + "/mime/packages/glintforge.xml", (root / "data/mime/packages/glintforge.xml").string());
  const auto update =
      gf::test::runProgram({"/usr/bin/update-mime-database", (root / "data/mime").string()});
  ASSERT_EQ(0, update.exitCode) << update.err;

  // The zero bytes rule out strlen. The array has 9 bytes with its terminator, so sizeof - 1
  // writes the 8 of the header.
  const char zipHeader[] = "PK\x03\x04\x14\x00\x00\x00";
  // All three files hold the same bytes, so only the name can set "My Menu.gf" apart.
  for (const char* name : {"My Menu.gf", "other.zip", "noextension"}) {
    std::ofstream((root / name).string(), std::ios::binary).write(zipHeader, sizeof zipHeader - 1);
  }
  // The private database is the data home and the system's types stay available behind it. HOME
  // moves too, which keeps the user's own settings out.
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + (root / "data").string(),
                                        "XDG_DATA_DIRS=/usr/share", "XDG_CURRENT_DESKTOP=GNOME",
                                        "HOME=" + root.string()};
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {{"My Menu.gf", "application/x-glintforge"},
                        {"other.zip", "application/zip"},
                        {"noextension", "application/zip"}};
  for (const auto& c : cases) {
    const auto query = gf::test::runProgram(
        {"/usr/bin/xdg-mime", "query", "filetype", (root / c.name).string()}, env, 30s);
    EXPECT_EQ(std::string(c.type) + "\n", query.out) << c.name << ": " << query.err;
  }
  // With an error code, remove_all does not throw, so a failed cleanup cannot fail the test.
  boost::system::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
