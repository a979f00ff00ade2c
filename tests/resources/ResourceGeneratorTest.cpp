// The build-time generator: sealed script table and packed archives.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorScripts.h"
#include "ResourceFiles.h"
#include "ScriptSealer.h"
#include "TempFolder.h"
#include "ZipPacker.h"

namespace fs = std::filesystem;

namespace {

// The suite's scratch folder, as a path.
class TempFolder : public gf::test::TempFolder {
 public:
  TempFolder() : gf::test::TempFolder("gf-resgen") {}
  // Hides the base's method so that the tests get an fs::path and can join names with "/".
  fs::path path() const { return gf::test::TempFolder::path(); }
};

void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // a test goes on to read them.
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(SealedScripts, TableOpensToTheClearScriptsInInsertionOrder) {
  const auto clear = gf::test::clearScripts();
  // Has to stop the test on a mismatch, because the loop uses the index of one list to read the
  // other.
  ASSERT_EQ(clear.size(), gf::editorscripts::kSealedScriptCount);
  static const std::regex hex96("[0-9a-f]{96}");
  for (std::size_t i = 0; i < clear.size(); ++i) {
    const auto& sealed = gf::editorscripts::kSealedScripts[i];
    SCOPED_TRACE(clear[i].name);
    EXPECT_EQ(clear[i].name, sealed.name);
    EXPECT_EQ(clear[i].marker, sealed.marker);
    const std::string key = sealed.key;
    EXPECT_TRUE(std::regex_match(key, hex96)) << key;
    // The key is the SHA-384 of the clear body in hex, 48 bytes as 96 digits, so a changed script
    // changes its own key and a rebuild of the same script does not.
    EXPECT_EQ(gf::resgen::sha384Hex(clear[i].bytes), key) << "the key is reproducible";
    const std::string base64(sealed.base64, sealed.base64Length);
    EXPECT_EQ(std::string::npos, base64.find_first_of("\r\n")) << "Base64 on one line";
    ASSERT_EQ(clear[i].bytes.size(), sealed.clearLength);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole scripts.
    EXPECT_TRUE(gf::test::openSealed(base64, key, sealed.clearLength) == clear[i].bytes);
  }
}

// Blowfish takes at most 72 key bytes and the key here is the hex text itself, so 72 of its 96
// characters matter and the last 24 do not. The two altered keys test both sides of that border.
TEST(SealedScripts, OnlyTheFirst72KeyBytesCount) {
  const std::string clear = "var x = 1;\n";
  const std::string key = gf::resgen::sha384Hex(clear);
  const std::string cipher = gf::resgen::blowfishEcbEncrypt(clear, key);
  // The body has 11 bytes, which fill one block of 8 and part of a second, hence 16.
  EXPECT_EQ(16U, cipher.size()) << "zero-padded to whole blocks";
  std::string otherTail = key;
  otherTail.replace(72, 24, std::string(24, '0'));
  EXPECT_EQ(cipher, gf::resgen::blowfishEcbEncrypt(clear, otherTail));
  std::string otherHead = key;
  // Index 71 is the last character that counts. Swapping between '0' and '1' makes sure that it
  // really changes.
  otherHead[71] = otherHead[71] == '0' ? '1' : '0';
  EXPECT_NE(cipher, gf::resgen::blowfishEcbEncrypt(clear, otherHead));
}

TEST(SealedScripts, RefusesBodiesThePageCannotCarry) {
  const std::vector<std::string> markers{"<!--Slider-->", "<!--Framework-->"};
  static const struct {
    const char* label;
    std::string bytes;
  } kBad[] = {
      {"empty", ""},
      {"NUL byte", std::string("a\0b", 3)},
      {"lone continuation byte", "a\x80"},
      {"overlong slash", "\xC0\xAF"},
      {"UTF-16 surrogate", "\xED\xA0\x80"},
      {"cut sequence", "euro \xE2\x82"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"closing script tag", "s = '</script>';"},
      {"closing script tag in capitals", "s = '</SCRIPT';"},
      {"page marker", "x = '<!--Slider-->';"},
  };
  for (const auto& bad : kBad) {
    // bodyProblem answers with a description of the problem, and with an empty string for a body
    // that may be sealed.
    EXPECT_FALSE(gf::resgen::bodyProblem(bad.bytes, markers).empty()) << bad.label;
  }
  // The counterpart that must pass: UTF-8 sequences of two, three and four bytes, and a closing
  // tag broken up by a backslash, which the HTML parser does not take for the end of the script.
  EXPECT_EQ("", gf::resgen::bodyProblem("s = 'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 <\\/script>';", markers));
}

TEST(SealedScripts, GeneratorFailsTheBuildAndWritesNothingForABadBody) {
  TempFolder folder;
  writeFile(folder.path() / "good.js", "var ok = 1;\n");
  writeFile(folder.path() / "bad.js", "document.write('</script>');\n");
  const fs::path table = folder.path() / "table.cpp";
  // After the table's path the arguments come in threes: name, marker, script file. The good
  // script stands first, so a generator that wrote as it went would leave a partial table behind.
  const auto run = gf::test::runProgram({std::string(GF_BIN_DIR) + "/gf-resgen", "seal", table.string(), "good",
                                         "<!--Good-->", (folder.path() / "good.js").string(), "bad", "<!--Bad-->",
                                         (folder.path() / "bad.js").string()},
                                        {}, std::chrono::seconds(30));
  EXPECT_EQ(1, run.exitCode);
  EXPECT_NE(std::string::npos, run.err.find("script body bad")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("</script")) << run.err;
  EXPECT_FALSE(fs::exists(table));
}

TEST(PackedArchives, HoldFilesOnlyDeflatedUnderRelativeNames) {
  TempFolder folder;
  const fs::path tree = folder.path() / "tree";
  writeFile(tree / "index.html", "<html></html>");
  writeFile(tree / "stylesheets/style.css", "a{}");
  writeFile(tree / ".hidden", "");
  fs::create_directories(tree / "empty");
  const fs::path archive = folder.path() / "out.zip";
  ASSERT_EQ("", gf::resgen::packFolder(tree.string(), archive.string()));

  const auto entries = gf::test::zipEntries(archive);
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    names.push_back(entry.name);
    // Holds for the empty .hidden file too: it must be deflated, not stored.
    EXPECT_EQ("defN", entry.method) << entry.name;
  }
  // The names are expected in sorted order, with the dot file included and no entry for the empty
  // folder.
  EXPECT_EQ((std::vector<std::string>{".hidden", "index.html", "stylesheets/style.css"}), names);
  EXPECT_EQ("a{}", gf::test::zipMember(archive, "stylesheets/style.css"));

  // Packs the unchanged tree a second time under another name; an archive that took in its own
  // file name would differ here.
  const fs::path again = folder.path() / "again.zip";
  ASSERT_EQ("", gf::resgen::packFolder(tree.string(), again.string()));
  EXPECT_EQ(gf::test::readBytes(archive), gf::test::readBytes(again)) << "the same tree packs the same bytes";
}

TEST(PackedArchives, MissingFolderIsReportedAndLeavesNoArchive) {
  TempFolder folder;
  const fs::path archive = folder.path() / "out.zip";
  EXPECT_NE("", gf::resgen::packFolder((folder.path() / "absent").string(), archive.string()));
  EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
