// Splitting, replacing and conversions of StringUtils.
#include <climits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utils/StringUtils.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Texts = std::vector<std::string>;

namespace {

struct TokeniseCase {
  const char* text;
  const char* delimiter;
  bool keepEmpty;
  Texts expected;
};

// Matches are consumed whole from the left, so "a$$$b" on "$$" leaves "$b". keepEmpty=false drops
// empty pieces and ";;" then gives an empty list, yet an empty text gives one empty piece with
// either flag.
TEST(StringUtilsText, TokeniseSplitsOnWholeDelimiter) {
  static const TokeniseCase cases[] = {
      {"", ";", true, {""}},
      {"", ";", false, {""}},
      {";a;;b;", ";", true, {"", "a", "", "b", ""}},
      {";a;;b;", ";", false, {"a", "b"}},
      {"a$$$$b", "$$", true, {"a", "", "b"}},
      {"$$a$$", "$$", true, {"", "a", ""}},
      {"a$$$b", "$$", true, {"a", "$b"}},  // no overlapping matches
      {"abc", ",", false, {"abc"}},
      {";;", ";", false, {}},
      {"abc", "", true, {"abc"}},  // an empty delimiter gives the text whole
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const TokeniseCase& c = cases[i];
    Texts list;
    StringUtils::tokenise_string(c.text, c.delimiter, list, c.keepEmpty);
    EXPECT_EQ(list, c.expected) << "case " << i << ": \"" << c.text << "\" on \"" << c.delimiter
                                << "\" keepEmpty=" << c.keepEmpty;
  }
}

// New pieces go behind what the list already holds, so a caller that wants only them must pass an
// empty list. The empty text adds its one "" even with keepEmpty=false, hence four entries.
TEST(StringUtilsText, TokeniseAppendsAndNeverClears) {
  Texts list{"kept"};
  StringUtils::tokenise_string("", ";", list, false);
  StringUtils::tokenise_string("x;y", ";", list, true);
  EXPECT_THAT(list, ElementsAre("kept", "", "x", "y"));
}

// The limit caps the number of pieces and the last one takes the rest unsplit: "a,b,c,d" with 3
// gives "a", "b" and "c,d". "a,b" with 3 ends in an extra "", while "abc", which has no delimiter,
// stays a single piece.
TEST(StringUtilsText, ExplodeKeepsHeadAndRest) {
  struct Case {
    const char* text;
    int limit;
    Texts expected;
  };
  static const Case cases[] = {
      {"a,b,c", 2, {"a", "b,c"}},
      {"a,", 2, {"a", ""}},
      {",x", 2, {"", "x"}},
      {"abc", 2, {"abc"}},
      {"", 2, {""}},
      {"a,b,c", 1, {"a,b,c"}},
      {"a,b", 3, {"a", "b", ""}},
      {"a,b,c,d", 3, {"a", "b", "c,d"}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(StringUtils::explode(cases[i].text, ",", cases[i].limit), cases[i].expected)
        << "case " << i << ": \"" << cases[i].text << "\" limit " << cases[i].limit;
}

// Matches are taken from the left without overlap: in "aaa" the first two letters become "x" and
// the third is kept.
TEST(StringUtilsText, ReplaceAndRemove) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* expected;
  };
  static const Case cases[] = {
      {"aaaa", "aa", "x", "xx"},
      {"aaa", "aa", "x", "xa"},
      {"aa", "a", "ab", "abab"},  // inserted text is not searched again
      {"", "a", "b", ""},
      {"xyz", "a", "b", "xyz"},
      {"a = b = c", " = ", "=", "a=b=c"},
      {"xyz", "", "b", "xyz"},  // an empty search changes nothing
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(StringUtils::ReplaceExistStringByString(c.text, c.search, c.replacement), c.expected)
        << "case " << i;
  }
  // The four characters "="" occur once after a and once after b, so only the two letters remain.
  EXPECT_EQ(StringUtils::RemoveExistStringInString("a\"=\"\"b\"=\"\"", "\"=\"\""), "ab");
  EXPECT_TRUE(StringUtils::checkStringExistInString("abc", ""));
  EXPECT_TRUE(StringUtils::checkStringExistInString("abc", "bc"));
  EXPECT_FALSE(StringUtils::checkStringExistInString("abc", "cb"));
}

TEST(StringUtilsText, ReplaceIsLinearOnLargeText) {
  // Many occurrences in a large text: a replace-in-place loop would take
  // minutes here.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "a.button;";
  const std::string out = StringUtils::ReplaceExistStringByString(text, "a.button", "#top a.button");
  // The replacement has 13 characters against 8, so each of the 200000 matches adds 5: 1800000
  // characters become 2800000. The replacement also contains the search text, so a search that
  // went over its own output would not end.
  EXPECT_EQ(out.size(), text.size() + 200000u * 5u);
  EXPECT_EQ(out.substr(0, 14), "#top a.button;");
}

// Leading white space and one sign are accepted, then digits up to the first other character:
// "\t-7x" gives -7. Without a digit in that place the result is 0, as for "- 3", and a number out
// of range is clamped to INT_MAX or INT_MIN.
TEST(StringUtilsText, IntegerConversions) {
  EXPECT_EQ(StringUtils::convertIntToString(-5), "-5");
  EXPECT_EQ(StringUtils::convertIntToString(0), "0");
  EXPECT_EQ(StringUtils::convertIntToString(1234567), "1234567");

  struct Case {
    const char* text;
    int expected;
  };
  static const Case cases[] = {
      {"768", 768}, {"480px", 480}, {" 12", 12}, {"\t-7x", -7}, {"+3", 3},
      {"px", 0},    {"", 0},        {"- 3", 0},  {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringUtils::convertStringToInt(c.text), c.expected) << "\"" << c.text << "\"";

  int value = 0;
  // Unlike convertStringToInt, readLeadingInt refuses a number out of range: 2147483648 is one
  // above INT_MAX. Both limits themselves are still accepted.
  EXPECT_FALSE(StringUtils::readLeadingInt("2147483648", value));
  EXPECT_TRUE(StringUtils::readLeadingInt("2147483647", value));
  EXPECT_EQ(value, INT_MAX);
  EXPECT_TRUE(StringUtils::readLeadingInt("-2147483648", value));
  EXPECT_EQ(value, INT_MIN);
}

TEST(StringUtilsText, UnsetIndexInArray) {
  const Texts abc{"a", "b", "c"};
  EXPECT_THAT(StringUtils::unsetIndexInArray(abc, 1), ElementsAre("a", "c"));
  // An index outside the list, here one past the end or negative, removes nothing and gives the
  // list back unchanged.
  EXPECT_THAT(StringUtils::unsetIndexInArray(abc, 3), ElementsAreArray(abc));
  EXPECT_THAT(StringUtils::unsetIndexInArray(abc, -1), ElementsAreArray(abc));
}

// The name starts after the first dash, loses one blank there and ends before the last dot: "1234-
// My Menu.final.gf" gives "My Menu.final". Later dashes and a second blank belong to the name, and
// a text without a dash gives "".
TEST(StringUtilsText, ProjectName) {
  struct Case {
    const char* file;
    const char* expected;
  };
  static const Case cases[] = {
      {"1234- My Menu.final.gf", "My Menu.final"},
      {"no dash.gf", ""},
      {"1-a-b.gf", "a-b"},
      {"1--x", "-x"},
      {"1-  two blanks.gf", " two blanks"},
      {"1-plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::getProjectName(c.file), c.expected) << c.file;
}

TEST(StringUtilsText, DollarListDropsLastPiece) {
  // Each entry is expected to end in "$$", so the piece behind the last delimiter is dropped. That
  // piece is empty for "default$$480$$", but without the closing "$$" the "480" itself is lost.
  EXPECT_THAT(StringUtils::splitDollarList("default$$480$$"), ElementsAre("default", "480"));
  EXPECT_THAT(StringUtils::splitDollarList("default$$480"), ElementsAre("default"));
  EXPECT_TRUE(StringUtils::splitDollarList("").empty());
}

// Each refused name with the reason the user reads; names that work keep
// working, blanks inside or at an end, dots and non-ASCII letters too.
TEST(StringUtilsText, LayoutNameCheck) {
  struct Case {
    // A std::string and not a const char*, since one row holds a NUL inside the name.
    std::string name;
    const char* fault;  // "" for a name that is taken
  };
  const Case cases[] = {
      {"My Menu", ""},
      {"Menü #2?", ""},
      {"a\"<b>", ""},
      {"...", ""},
      {".hidden", ""},
      {" lead", ""},
      {"trail ", ""},
      {"back\\slash", ""},
      {"", "it is empty"},
      {" ", "it is only blanks"},
      {"   ", "it is only blanks"},
      {".", "\".\" names a folder of its own"},
      {"..", "\"..\" names a folder of its own"},
      {"a/b", "it holds \"/\""},
      {"/abs", "it holds \"/\""},
      {"tab\there", "it holds a control character"},
      {"nl\n", "it holds a control character"},
      {std::string("nul\0x", 5), "it holds a control character"},
      {"del\x7f", "it holds a control character"},
      {std::string(225, 'm'), ""},
      {std::string(226, 'm'), "it is longer than 225 bytes"},
  };
  // The three functions must agree on every row: an empty fault goes with a valid name and an
  // empty refusal.
  for (const Case& c : cases) {
    EXPECT_EQ(StringUtils::layoutNameFault(c.name), c.fault) << "\"" << c.name << "\"";
    EXPECT_EQ(StringUtils::isValidLayoutName(c.name), *c.fault == '\0') << "\"" << c.name << "\"";
    EXPECT_EQ(StringUtils::layoutNameRefusal(c.name).empty(), *c.fault == '\0') << "\"" << c.name << "\"";
  }
}

// The alert shows the name as typed, its control characters as visible
// pictures, so that a NUL does not cut the text short.
TEST(StringUtilsText, LayoutNameRefusalShowsTheNameAndTheReason) {
  EXPECT_EQ(StringUtils::layoutNameRefusal("a/b"),
            "The layout name \u201ca/b\u201d cannot name the exported folder and page: it holds \"/\".");
  // The explicit length of 6 keeps the bytes behind the NUL, where a plain literal would end after
  // "a". NUL, tab and DEL each come out as their own picture character.
  EXPECT_EQ(StringUtils::layoutNameRefusal(std::string("a\0b\tc\x7f", 6)),
            "The layout name \u201ca\u2400b\u2409c\u2421\u201d cannot name the exported folder and page: it holds "
            "a control character.");
  EXPECT_EQ(StringUtils::layoutNameRefusal(""),
            "The layout name \u201c\u201d cannot name the exported folder and page: it is empty.");
}

}  // namespace
