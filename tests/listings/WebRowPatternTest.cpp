// The web styles' pattern matcher on its own: what it refuses to compile,
// and matches whose groups a backtracking engine would give.
#include <gtest/gtest.h>

#include "WebRowPattern.h"

namespace
{
TEST(WebRowPattern, RefusesWhatItCannotRead)
{
    const char* const refused[] = {
        "",          "a",          "[a",        "[a]+?",   "[a]++",  "[^a]",   "[\\d]",
        "[a]{0}",    "[a]{2",      "()",        "([a]",    "[a])",   "(([a]))", "([a]([b]))",
        "[[:word:]]", "[z-a]",
    };
    for (const char* text : refused)
    {
        WebRowPattern pattern;
        EXPECT_FALSE(pattern.Compile(wxString::FromUTF8(text))) << text;
        EXPECT_FALSE(pattern.IsValid()) << text;
        EXPECT_FALSE(pattern.Matches(wxS("aaa [a] b"))) << text;
    }
}

TEST(WebRowPattern, GroupsAreThoseOfTheLeftmostGreedyMatch)
{
    const struct
    {
        const char* pattern;
        const char* row;
        int start;  // of the match, -1 for none
        int groupStart;
        int groupLength;
    } cases[] = {
        // The first run takes what the rest leaves it, the group the most
        // it can before the last "b".
        {"[a]+([ab]+)[b]", "xaabab", 1, 3, 2},
        // A run of none and a fixed count.
        {"[x]*([0-9]{2})[:]", "a12:", 1, 1, 2},
        // Caseless sets, the leftmost start.
        {"[<a]{2}[[:space:]]+([href=]+)", "q <A HREF", 2, 5, 4},
        // The set needs a run the row does not have.
        {"[a]{3}([b]*)", "aa aa", -1, 0, 0},
        // Letters and blanks outside ASCII: [:graph:] and [:space:] read them.
        {"([[:graph:]]+)[[:space:]]+[0-9]", "\xc3\xa9t\xc3\xa9\xc2\xa0" "1", 0, 0, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        WebRowPattern pattern;
        ASSERT_TRUE(pattern.Compile(wxString::FromUTF8(c.pattern)));
        const bool matches = pattern.Matches(wxString::FromUTF8(c.row));
        EXPECT_EQ(matches, c.start >= 0);
        if (!matches)
            continue;
        size_t start = 0;
        size_t length = 0;
        ASSERT_TRUE(pattern.GetMatch(&start, &length, 0));
        EXPECT_EQ(start, static_cast<size_t>(c.start));
        ASSERT_TRUE(pattern.GetMatch(&start, &length, 1));
        EXPECT_EQ(start, static_cast<size_t>(c.groupStart));
        EXPECT_EQ(length, static_cast<size_t>(c.groupLength));
        EXPECT_FALSE(pattern.GetMatch(&start, &length, 2));
    }
}
} // namespace
