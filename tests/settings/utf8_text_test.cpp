// The one reading of bytes that may or may not be UTF-8, through the
// decoder and each of its callers: the settings store's file contents, the
// JSON helper and the transfer engine's server texts and names (also into
// a string kept from the text before).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FtpTextBytes.h"
#include "ISettingsFileSystem.h"
#include "JsonHelper.h"
#include "SettingsTestSupport.h"
#include "Utf8Text.h"

namespace {

using namespace gf::test;

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;  // UTF-8
};

const TextCase kCases[] = {
    {"empty", "", ""},
    {"ascii", "plain", "plain"},
    {"valid utf-8 kept", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"latin-1 widened", "caf\xE9", "caf\xC3\xA9"},
    {"lone continuation", "a\xA9" "b", "a\xC2\xA9" "b"},
    {"overlong refused", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    {"overlong three bytes", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
    {"surrogate refused", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
    {"above U+10FFFF refused", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    {"truncated sequence", "\xE2\x82", "\xC3\xA2\xC2\x82"},
    {"lead without its bytes", "\xC3" "a", "\xC3\x83" "a"},
    {"four-byte kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"highest code point kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"noncharacter kept", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
    {"one bad byte reads the whole text as latin-1", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
    {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    // Long ASCII runs are looked at in blocks: what follows or ends one.
    {"latin-1 after a block", std::string(64, 'a') + "\xE9", std::string(64, 'a') + "\xC3\xA9"},
    {"latin-1 ending a block", std::string(63, 'a') + "\xE9" + std::string(64, 'b'),
     std::string(63, 'a') + "\xC3\xA9" + std::string(64, 'b')},
    {"sequence across blocks", std::string(63, 'a') + "\xE2\x82\xAC" + std::string(70, 'b'),
     std::string(63, 'a') + "\xE2\x82\xAC" + std::string(70, 'b')},
    {"cut sequence at the end", std::string(200, 'a') + "\xE2\x82",
     std::string(200, 'a') + "\xC3\xA2\xC2\x82"},
    // Widening into a kept string goes a piece of 4096 at a time.
    {"ascii across pieces", std::string(4096 * 2 + 5, 'p'), std::string(4096 * 2 + 5, 'p')},
    {"sequence across a piece's end", std::string(4095, 'a') + "\xE2\x82\xAC" + "b",
     std::string(4095, 'a') + "\xE2\x82\xAC" + "b"},
    {"latin-1 in the second piece", std::string(5000, 'a') + "\xE9",
     std::string(5000, 'a') + "\xC3\xA9"},
};

TEST(Utf8Text, EveryCallerReadsBytesAlike) {
  TempDir dir;
  const std::unique_ptr<ISettingsFileSystem> fs = FSFactory::GetFileSystemInterface();
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8Text::IsUtf8(c.input), c.input == c.expected);
    EXPECT_EQ(Utf8Text::FromBytes(c.input), c.expected);
    EXPECT_EQ(JsonHelper::ToValidUtf8(c.input), c.expected);
    EXPECT_EQ(JsonHelper::IsValidUtf8(c.input), c.input == c.expected);
    WriteFileBytes(dir.file("contents"), c.input);
    std::string contents;
    EXPECT_TRUE(fs->GetFileContents(dir.file("contents"), contents));
    EXPECT_EQ(contents, c.expected);
    const wxString text = TextFromBytes(c.input);
    EXPECT_EQ(text, wxString::FromUTF8(c.expected.data(), c.expected.size()));
    EXPECT_EQ(Utf8Bytes(text), c.expected);
    // The transfer engine's reading of names that must be UTF-8.
    EXPECT_EQ(TextOfUtf8(c.input), c.input == c.expected ? text : wxString());
    // The same into a string kept from a longer text before.
    wxString kept(wxS('k'), 9000);
    EXPECT_EQ(AssignTextOfUtf8(kept, c.input), c.input == c.expected);
    EXPECT_EQ(kept, c.input == c.expected ? text : wxString());
  }
}

}  // namespace
