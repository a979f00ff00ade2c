/*
 * Pins down the text rules that the message handlers and the log rely on. JsonHelper is checked
 * for reading broken JSON without throwing, for its compact output, for turning foreign bytes into
 * UTF-8 and for typed member access with fallbacks. The redaction tests then check that password
 * values are masked in whole, nested and damaged JSON. Nearly all of it is table-driven, with the
 * case name or the request printed on failure.
 */
#include <string>

#include <gtest/gtest.h>

#include "LogRedaction.h"
#include "JsonHelper.h"

namespace {

using JsonHelper::ReadStringToJson;
using JsonHelper::WriteJsonToString;

// The texts are std::string so that a case can be computed, such as the 5000 brackets below.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Read, then write back: the reader keeps what it read before an error, the
// writer's form is the compact one with a single trailing newline.
TEST(JsonHelper, ReadsLenientlyAndWritesCompactly) {
  const TextCase cases[] = {
      {"empty text", "", "null\n"},
      {"not json", "abc", "null\n"},
      {"page fail reply", "{\"response_fail\":true;\"}", "{\"response_fail\":true}\n"},
      {"truncated object", "{\"a\":1,\"b\":", "{\"a\":1,\"b\":null}\n"},
      {"empty object", "{}", "{}\n"},
      {"keys sorted by bytes", "{ \"b\" : 1 , \"B\" : [ 2 , 3 ], \"a\":{} }",
       "{\"B\":[2,3],\"a\":{},\"b\":1}\n"},
      {"page string parameter", "\"horizontal\"", "\"horizontal\"\n"},
      {"non-ascii escaped", "{\"k\":\"caf\xC3\xA9 \xE2\x82\xAC\"}", "{\"k\":\"caf\\u00e9 \\u20ac\"}\n"},
      {"comment collected", "// note\n{\"a\":1}", "{\"a\":1}\n"},
      {"nesting beyond the limit", std::string(5000, '['), "null\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WriteJsonToString(ReadStringToJson(c.input)), c.expected) << c.name;

  const std::string horizontal = WriteJsonToString(Json::Value("horizontal"));
  // Ten letters, two quotes and the trailing newline make 13.
  EXPECT_EQ(horizontal.size(), 13u);
}

// The writer mangles bytes that are not UTF-8, which is why outside text is
// made valid first (the reading itself: tests/settings/utf8_text_test.cpp).
TEST(JsonHelper, OutsideTextBecomesValidUtf8BeforeWriting) {
  // The lone byte E9 becomes the character U+00E9 first, which the writer can then escape like any
  // other.
  EXPECT_EQ(WriteJsonToString(Json::Value(JsonHelper::ToValidUtf8("caf\xE9"))),
            "\"caf\\u00e9\"\n");
}

// In a message a path keeps its UTF-8 folder names readable beside one
// component that is not UTF-8.
TEST(JsonHelper, ShownPathWidensOnlyTheComponentsThatAreNotUtf8) {
  // The conversion goes component by component. Converting the whole path because of one bad byte
  // would also widen the valid C3 A9 in the folder name, to C3 83 C2 A9, and garble it. Slashes
  // keep their place and number, even when there is nothing between them.
  const TextCase cases[] = {
      {"valid kept", "/d\xC3\xA9j\xC3\xA0/caf\xC3\xA9.gf", "/d\xC3\xA9j\xC3\xA0/caf\xC3\xA9.gf"},
      {"latin-1 name", "/d\xC3\xA9j\xC3\xA0/caf\xE9.gf", "/d\xC3\xA9j\xC3\xA0/caf\xC3\xA9.gf"},
      {"latin-1 folder", "/men\xFC/d\xC3\xA9j\xC3\xA0/", "/men\xC3\xBC/d\xC3\xA9j\xC3\xA0/"},
      {"relative, no slash", "caf\xE9", "caf\xC3\xA9"},
      {"slashes only", "//", "//"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonHelper::ToShownPath(c.input), c.expected) << c.name;
}

// Each JSON type against each getter: a member counts only in its own type
// (an integer within int range, an integral real included); anything else
// gives the fallback ("fb", 7, true) as if the member were not there.
TEST(JsonHelper, MemberAccessNeverThrowsAndTreatsMistypedMembersAsAbsent) {
  // The has columns tell whether the member counts as that type, the as columns what the getter
  // returns. They are needed together: for the value true GetBool returns the same as its
  // fallback, and only hasBool shows that it was read.
  struct Case {
    const char* request;
    bool hasString, hasInt, hasBool, hasMember;
    std::string asString;
    int asInt;
    bool asBool;
  };
  // The int limits are tested on both sides: 2147483647 is returned, while one more gives the
  // fallback 7. 3.0 counts as the integer 3, 1.5 does not. Strings are not converted, so "5" is no
  // integer and "false" no bool. A null member is present but has no usable type. A request that
  // is not an object has no members, even if it is the string "m" itself.
  const Case cases[] = {
      {"{\"m\":\"text\"}", true, false, false, true, "text", 7, true},
      {"{\"m\":\"\"}", true, false, false, true, "", 7, true},
      {"{\"m\":\"5\"}", true, false, false, true, "5", 7, true},
      {"{\"m\":\"false\"}", true, false, false, true, "false", 7, true},
      {"{\"m\":42}", false, true, false, true, "fb", 42, true},
      {"{\"m\":0}", false, true, false, true, "fb", 0, true},
      {"{\"m\":-5}", false, true, false, true, "fb", -5, true},
      {"{\"m\":2147483647}", false, true, false, true, "fb", 2147483647, true},
      {"{\"m\":2147483648}", false, false, false, true, "fb", 7, true},
      {"{\"m\":-2147483649}", false, false, false, true, "fb", 7, true},
      {"{\"m\":3.0}", false, true, false, true, "fb", 3, true},
      {"{\"m\":1.5}", false, false, false, true, "fb", 7, true},
      {"{\"m\":1e12}", false, false, false, true, "fb", 7, true},
      {"{\"m\":true}", false, false, true, true, "fb", 7, true},
      {"{\"m\":false}", false, false, true, true, "fb", 7, false},
      {"{\"m\":null}", false, false, false, true, "fb", 7, true},
      {"{\"m\":[1]}", false, false, false, true, "fb", 7, true},
      {"{\"m\":{}}", false, false, false, true, "fb", 7, true},
      {"{\"other\":1}", false, false, false, false, "fb", 7, true},
      {"\"m\"\n", false, false, false, false, "fb", 7, true},
      {"[\"m\"]", false, false, false, false, "fb", 7, true},
      {"", false, false, false, false, "fb", 7, true},
  };
  for (const auto& c : cases) {
    // A broken or empty request still yields a value here, so the getters need no check
    // beforehand.
    const Json::Value value = ReadStringToJson(c.request);
    EXPECT_EQ(JsonHelper::HasString(value, "m"), c.hasString) << c.request;
    EXPECT_EQ(JsonHelper::HasInt(value, "m"), c.hasInt) << c.request;
    EXPECT_EQ(JsonHelper::HasBool(value, "m"), c.hasBool) << c.request;
    EXPECT_EQ(JsonHelper::HasMember(value, "m"), c.hasMember) << c.request;
    EXPECT_EQ(JsonHelper::GetString(value, "m", "fb"), c.asString) << c.request;
    EXPECT_EQ(JsonHelper::GetInt(value, "m", 7), c.asInt) << c.request;
    EXPECT_EQ(JsonHelper::GetBool(value, "m", true), c.asBool) << c.request;
  }
}

TEST(LogRedaction, MasksPasswordValuesWhereverTheyHide) {
  // Only the value is replaced, and the text around it stays as it was: a number becomes the
  // string "***", JSON inside a string keeps its level of escaping, and truncated text gets no
  // closing quote added. A name must match as a whole key, so passwords_set keeps its value, as
  // does a sentence that merely mentions the word.
  const TextCase cases[] = {
      {"no secret", "{\"path\":\"/x\"}\n", "{\"path\":\"/x\"}\n"},
      {"top level", "{\"password\":\"pw\",\"user_name\":\"u\"}\n",
       "{\"password\":\"***\",\"user_name\":\"u\"}\n"},
      {"all three names, nested",
       "{\"a\":[{\"userPassword\":\"pw\"}],\"b\":{\"user_pass\":\"pw\"}}",
       "{\"a\":[{\"userPassword\":\"***\"}],\"b\":{\"user_pass\":\"***\"}}"},
      {"non-string value", "{\"password\":12345}\n", "{\"password\":\"***\"}\n"},
      {"json text inside a string",
       "{\"method\":14211,\"params\":\"{\\\"password\\\":\\\"pw\\\"}\\n\"}\n",
       "{\"method\":14211,\"params\":\"{\\\"password\\\":\\\"***\\\"}\\n\"}\n"},
      {"truncated text", "{\"user\":\"u\",\"password\":\"p\\\"w", "{\"user\":\"u\",\"password\":\"***"},
      {"broken text, blanks", "{\"password\" : \"pw\" ; \"x\":1",
       "{\"password\" : \"***\" ; \"x\":1"},
      {"broken text, bare value", "{\"password\": 99 ;", "{\"password\": \"***\" ;"},
      {"broken text, escaped json",
       "{\"p\":\"{\\\"userPassword\\\":\\\"a\\\\\\\"b\\\"}\" ;",
       "{\"p\":\"{\\\"userPassword\\\":\\\"***\\\"}\" ;"},
      {"text after the value", "{\"a\":1} {\"password\":\"pw\"}",
       "{\"a\":1} {\"password\":\"***\"}"},
      {"a mere mention", "the password is short", "the password is short"},
      {"similar name kept", "{\"passwords_set\":true}", "{\"passwords_set\":true}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskPasswords(c.input), c.expected) << c.name;
    // Callers skip masking on the quick look's word, in either width.
    const std::string& input = c.input;
    const bool narrow = MayHoldPassword(input);
    // The inputs are plain ASCII, so widening them char by char gives the same text, and both
    // overloads must agree.
    EXPECT_EQ(MayHoldPassword(std::wstring(input.begin(), input.end())), narrow) << c.name;
    // The demand runs one way. The quick look may say yes where nothing gets masked, which costs a
    // needless pass, but a no on text that masking would change would let a password through.
    if (MaskPasswords(input) != input) {
      EXPECT_TRUE(narrow) << c.name;
    }
  }
}

}  // namespace
