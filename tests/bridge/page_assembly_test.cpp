/*
 * Runs AssembleEditorPage on the shipped editor page, where five markers must give way to scripts,
 * and on pages without those markers, which must come back unchanged.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "Delegates/PageAssembly.h"

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PageAssembly, PutsTheFiveScriptsAtTheirMarkers) {
  const std::string page = read(std::string(GF_SHARE_DIR) + "/editor/index.html");
  // A file that cannot be opened reads as an empty string, and the checks for absent markers would
  // pass on that.
  ASSERT_FALSE(page.empty());
  const std::string assembled = AssembleEditorPage(page);
  for (const char* marker :
       {"<!--Slider-->", "<!--Framework-->", "<!--Topmenu-->", "<!--Utility-->", "<!--jqueryUI-->"})
    EXPECT_EQ(0u, count(assembled, marker)) << marker;
  // At least five more, not exactly five, because an inserted script may itself contain the text
  // "<script>".
  EXPECT_GE(count(assembled, "<script>"), count(page, "<script>") + 5);
  // The deciphered bodies are the scripts themselves: jQuery and the page's
  // own entry point.
  EXPECT_NE(std::string::npos, assembled.find("jQuery"));
  EXPECT_NE(std::string::npos, assembled.find("window.messageReceiver"));
  EXPECT_EQ(std::string::npos, assembled.find('\0'));
}

TEST(PageAssembly, LeavesAPageWithoutMarkersAlone) {
  for (const std::string& page : {std::string(), std::string("<html><body>plain</body></html>"),
                                 std::string("<!--Other--><script>x</script>")})
    EXPECT_EQ(page, AssembleEditorPage(page));
}

}  // namespace
