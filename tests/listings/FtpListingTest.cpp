// FTP LIST answers into entries: one row per line style, the name rules,
// the counting of unparsed lines and the listings captured from the rig's
// servers (vsftpd, proftpd, pure-ftpd, sshd's SFTP, the DOS stub).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "FolderHelper.h"
#include "ListingTestSupport.h"
#include "ListingText.h"
#include "TransferTestSupport.h"
#include "ftpWorkerMsg.h"

using namespace listingtest;

namespace
{
// The tests share one parser object behind Helper(), with its own day, hidden switch and callback.
// What one test sets there would carry over into the next, so the fixture puts a known state in
// place before each test.
class FtpListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unix lines with a clock time carry no year, so the parser fills it in from this day. A
        // December day keeps such dates in 2026, because no month of the year comes after it. The
        // captured "Dec 12 09:58" rows depend on that.
        Helper()->SetToday(Local(2026, 12, 20, 12));
        Helper()->SetIncludeHidden(false);
        Helper()->setCallback(nullptr, nullptr);
    }

    void TearDown() override
    {
        // A default-constructed wxDateTime is invalid, so the pinned day does not outlast the
        // test.
        Helper()->SetToday(wxDateTime());
        Helper()->setCallback(nullptr, nullptr);
    }

    // Starts from an empty list, since parseFtp appends to the list it is given. The hidden flag
    // goes in as an argument and leaves the shared switch alone. A caller who does not care about
    // the parser's verdict passes no result pointer.
    static FileInfoList Parse(const wxString& text, bool hidden = false, bool* result = nullptr)
    {
        FileInfoList list;
        const bool parsed = Helper()->parseFtp(text, list, hidden);
        if (result != nullptr)
            *result = parsed;
        return list;
    }
};

// A time of -1 is the entry's default (the epoch), 0 an invalid time.
struct LineCase
{
    const char* label;
    // UTF-8 bytes of one line; some rows keep the trailing carriage return a server sends.
    const char* line;
    const char* today;  // YYYY-MM-DD; null for the fixture's default
    // For a Unix link the name still holds the arrow and the target, as in "alink -> a.txt".
    const char* name;
    const char* perms;
    const char* owner;
    const char* group;
    unsigned long long size;
    bool folder;
    bool link;
    // The year alone carries the two special values; the other four are then ignored.
    int year, month, day, hour, minute;
};

// For a date without a year the month decides. Mar 05 read on 2024-06-01 is 2024, but read on
// 2024-02-10 it is 2023, as March comes after February. Feb 28 read on Feb 10 stays in 2024,
// although the day lies ahead. Two-digit DOS years turn at 50: 49 gives 2049 and 50 gives 1950. On
// the twelve-hour clock 12:00AM is hour 0 and 01:00PM is hour 13. A line without a group column
// gives an empty group and must not shift the size or the name.
const LineCase kLines[] = {
    {"unix this year", "-rw-r--r--   1 webuser staff   1234 Mar 05 14:07 notes.txt", "2024-06-01",
     "notes.txt", "-rw-r--r--", "webuser", "staff", 1234, false, false, 2024, 3, 5, 14, 7},
    {"unix later month is last year", "-rw-r--r--   1 webuser staff   1234 Mar 05 14:07 notes.txt",
     "2024-02-10", "notes.txt", "-rw-r--r--", "webuser", "staff", 1234, false, false, 2023, 3, 5, 14, 7},
    {"unix same month stays", "-rw-r--r-- 1 u g 7 Feb 28 23:59 feb.txt", "2024-02-10", "feb.txt",
     "-rw-r--r--", "u", "g", 7, false, false, 2024, 2, 28, 23, 59},
    {"unix captured vsftpd", "-rw-r--r--    1 1000     1000            3 Dec 12 09:58 \xc3\xa9.txt\r",
     nullptr, "\xc3\xa9.txt", "-rw-r--r--", "1000", "1000", 3, false, false, 2026, 12, 12, 9, 58},
    {"unix link", "lrwxrwxrwx   1 gftest   gftest          5 Dec 12 09:58 alink -> a.txt", nullptr,
     "alink -> a.txt", "lrwxrwxrwx", "gftest", "gftest", 5, true, true, 2026, 12, 12, 9, 58},
    {"unix inner blanks kept", "-rw-r--r-- 1 u g 1 Jan 10 2019 two  words  ", nullptr, "two  words",
     "-rw-r--r--", "u", "g", 1, false, false, 2019, 1, 10, 0, 0},
    {"no group", "drwxr-xr-x 2 webuser 4096 Jan 10 2019 sub", nullptr, "sub", "drwxr-xr-x",
     "webuser", "", 4096, true, false, 2019, 1, 10, 0, 0},
    {"no group non-ASCII", "-rw-r--r-- 1 \xc3\xa9lise 3 Dec 12 09:58 \xc3\xa9.txt", nullptr,
     "\xc3\xa9.txt", "-rw-r--r--", "\xc3\xa9lise", "", 3, false, false, 2026, 12, 12, 9, 58},
    {"no group brackets in name", "-rw-r--r-- 1 web 10 Jan 10 2019 a (copy).txt", nullptr,
     "a (copy).txt", "-rw-r--r--", "web", "", 10, false, false, 2019, 1, 10, 0, 0},
    {"dos folder", "03-15-09  10:30AM       <DIR>          Backup", nullptr, "Backup", "d---------",
     "", "", 0, true, false, 2009, 3, 15, 10, 30},
    {"dos file", "03-15-09  10:30AM  1234 a.txt", nullptr, "a.txt", "----------", "", "", 1234, false,
     false, 2009, 3, 15, 10, 30},
    {"dos year 99", "12-31-99  11:59PM  5 old.txt", nullptr, "old.txt", "----------", "", "", 5, false,
     false, 1999, 12, 31, 23, 59},
    {"dos year 49", "01-01-49  12:00AM  5 new.txt", nullptr, "new.txt", "----------", "", "", 5, false,
     false, 2049, 1, 1, 0, 0},
    {"dos year 50", "06-30-50  01:00PM  5 mid.txt", nullptr, "mid.txt", "----------", "", "", 5, false,
     false, 1950, 6, 30, 13, 0},
    // 2000 is a leap year; read as 1900 or as year 0 the day would not exist.
    {"dos year 00", "02-29-00  08:15AM  5 leap.txt", nullptr, "leap.txt", "----------", "", "", 5, false,
     false, 2000, 2, 29, 8, 15},
    {"dos four-digit year", "03-15-2009  10:30AM  5 x.txt", nullptr, "x.txt", "----------", "", "", 5,
     false, false, 2009, 3, 15, 10, 30},
    {"dos grouped size", "03-15-09  10:30AM  1,234,567 a.txt", nullptr, "a.txt", "----------", "", "",
     1234567, false, false, 2009, 3, 15, 10, 30},
    {"dos non-ASCII", "12-12-26  09:58AM                    3 \xc3\xa9 b.txt\r", nullptr,
     "\xc3\xa9 b.txt", "----------", "", "", 3, false, false, 2026, 12, 12, 9, 58},
    {"month in capitals is January", "-rw-r--r-- 1 u g 1 MAR 05 2020 m.txt", nullptr, "m.txt",
     "-rw-r--r--", "u", "g", 1, false, false, 2020, 1, 5, 0, 0},
    {"foreign month is January", "-rw-r--r-- 1 u g 1 Okt 05 2020 m.txt", nullptr, "m.txt",
     "-rw-r--r--", "u", "g", 1, false, false, 2020, 1, 5, 0, 0},
    {"size beyond 32 bits", "-rw-r--r-- 1 u g 5000000000 Jan 10 2019 big", nullptr, "big",
     "-rw-r--r--", "u", "g", 5000000000ULL, false, false, 2019, 1, 10, 0, 0},
    {"Feb 31 leaves the time invalid", "-rw-r--r-- 1 u g 1 Feb 31 2019 f", nullptr, "f", "-rw-r--r--",
     "u", "g", 1, false, false, 0, 0, 0, 0, 0},
    {"25:61 leaves the time invalid", "-rw-r--r-- 1 u g 1 Feb 03 25:61 f", nullptr, "f", "-rw-r--r--",
     "u", "g", 1, false, false, 0, 0, 0, 0, 0},
    {"day 0 keeps the default time", "-rw-r--r-- 1 u g 1 Feb 00 2019 f", nullptr, "f", "-rw-r--r--",
     "u", "g", 1, false, false, -1, 0, 0, 0, 0},
};

// Reads the YYYY-MM-DD form used by LineCase::today.
wxDateTime ParseDay(const char* day)
{
    wxDateTime parsed;
    parsed.ParseISODate(Text(day));
    return parsed;
}

TEST_F(FtpListing, EachLineStyleFillsItsEntry)
{
    for (const LineCase& row : kLines)
    {
        SCOPED_TRACE(row.label);
        // This changes the shared parser, so it must come before the parse and be undone after it.
        if (row.today != nullptr)
            Helper()->SetToday(ParseDay(row.today));
        bool result = false;
        const FileInfoList list = Parse(Text(row.line), false, &result);
        // Back to the fixture's day at once, because the next row may have a null today and count
        // on it.
        Helper()->SetToday(Local(2026, 12, 20, 12));
        EXPECT_TRUE(result);
        // An ASSERT and not an EXPECT, since list[0] below must not be read from an empty list.
        ASSERT_EQ(list.size(), 1u) << row.line;
        const FtpFileInfo& entry = list[0];
        EXPECT_EQ(Utf8(entry.GetName()), row.name);
        EXPECT_EQ(Utf8(entry.GetPerms()), row.perms);
        EXPECT_EQ(Utf8(entry.GetOwner()), row.owner);
        EXPECT_EQ(Utf8(entry.GetGroup()), row.group);
        // Compared as 64 bits: cut to 32 bits, the row with 5000000000 would come out as
        // 705032704.
        EXPECT_EQ(entry.GetSize().GetValue(), row.size);
        EXPECT_EQ(entry.IsFolder(), row.folder);
        EXPECT_EQ(entry.IsLink(), row.link);
        if (row.year == 0)
        {
            EXPECT_FALSE(entry.GetModified().IsValid());
        }
        else if (row.year == -1)
        {
            // The default is the instant zero, 1970-01-01 00:00 UTC, so it is compared without
            // going through local time.
            EXPECT_EQ(entry.GetModified(), wxDateTime(wxLongLong(0)));
        }
        else
        {
            // Local builds the expected time in the machine's own zone, the way the listing's
            // wall-clock times are read, so the test does not depend on where it runs.
            EXPECT_EQ(entry.GetModified(), Local(row.year, row.month, row.day, row.hour, row.minute))
                << Utf8(entry.GetModified().FormatISOCombined(' '));
        }
    }
}

struct DropCase
{
    const char* label;
    // A wxString and not a char pointer, because one row has a NUL in the middle and a C string
    // would end there.
    wxString line;
    bool hidden;
    // Each row is a single line, so this is 1 for a kept name and 0 for a dropped one.
    size_t kept;
};

TEST_F(FtpListing, UnsafeAndHiddenNamesAreDropped)
{
    // Put together from three pieces: a literal with the NUL inside would be cut at it when
    // converted.
    const wxString nul = wxString(wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 a")) + wxUniChar(0) + wxS("b");
    // What is judged depends on the line's type. "x -> /" on a plain file is one name containing a
    // slash and is dropped, while on a link the part before the arrow counts, so "x" stays and
    // "../up" goes. The dot entries go even with hidden files switched on. A leading dot hides a
    // name in Unix lines but not in DOS lines. The literal "a\x01" is split from "b" because a hex
    // escape runs on as long as hex digits follow, and \x01b would be a single character.
    const DropCase cases[] = {
        {"dot", wxS("drwxr-xr-x 2 u g 4096 Jan 10 2019 ."), true, 0},
        {"dot dot", wxS("drwxr-xr-x 2 u g 4096 Jan 10 2019 .."), true, 0},
        {"parent path", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 ../x"), true, 0},
        {"slash", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 a/b"), true, 0},
        {"arrow in a file name", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 x -> /"), true, 0},
        {"link to the root keeps its name", wxS("lrwxrwxrwx 1 u g 1 Jan 10 2019 x -> /"), true, 1},
        {"link whose name climbs", wxS("lrwxrwxrwx 1 u g 1 Jan 10 2019 ../up -> x"), true, 0},
        {"NUL", nul, true, 0},
        {"control character", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 a\x01") wxS("b"), true, 0},
        {"hidden without the switch", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 .profile"), false, 0},
        {"hidden with the switch", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 .profile"), true, 1},
        {"hidden without group column", wxS("-rw-r--r-- 1 u 1 Jan 10 2019 .profile"), false, 0},
        {"dos dot dot", wxS("03-15-09  10:30AM       <DIR>          .."), true, 0},
        {"dos slash", wxS("03-15-09  10:30AM  12 a/b"), true, 0},
        {"dos hidden is no Unix rule", wxS("03-15-09  10:30AM  12 .hidden"), false, 1},
    };
    for (const DropCase& row : cases)
    {
        SCOPED_TRACE(row.label);
        bool result = false;
        const FileInfoList list = Parse(row.line, row.hidden, &result);
        // Dropping a name does not turn the parser's verdict to false.
        EXPECT_TRUE(result);
        EXPECT_EQ(list.size(), row.kept);
    }
}

TEST_F(FtpListing, DotEntriesAloneGiveNothingAndTheWarning)
{
    // Has to exist before the parse, whose messages it collects.
    transfertest::LogCapture log;
    bool result = false;
    const FileInfoList list =
        Parse(wxS("total 0\r\ndrwxr-xr-x 2 u g 4096 Jan 10 2019 .\r\ndrwxr-xr-x 2 u g 4096 Jan 10 2019 ..\r\n"),
              true, &result);
    EXPECT_TRUE(result);
    EXPECT_TRUE(list.empty());
    // Both directory lines fit the pattern, yet the warning comes, because nothing reached the
    // list.
    EXPECT_TRUE(log.Contains("WARNING no directory lines matched, check RegEx."));
    // The count takes in the "total 0" line; the line break at the end of the text adds no fourth
    // line.
    EXPECT_TRUE(log.Contains("FTP parsing used expression: RX_LINUX on 3 lines in "));
}

// The callback given to setCallback. The data pointer must be a vector of std::string, and the
// text is copied into it so that the test can look at it after the parse.
void CountCalls(const wxString& text, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(Utf8(text));
}

// The first line may be a summary and the last may be cut off by the transfer, so neither counts
// as unparsed. A line between them does. In the last row "garbage" and "last" are excused and
// "more garbage" alone makes the result false. A line of blanks, a tab or a carriage return is
// skipped: the tab line sits between two good lines, where it would otherwise count.
TEST_F(FtpListing, UnparsedLinesCountOnlyInTheMiddle)
{
    const char* file = "-rw-r--r-- 1 u g 1 Jan 10 2019 f\n";
    struct
    {
        const char* label;
        std::string text;
        bool result;
        size_t entries;
    } cases[] = {
        {"summary line first", std::string("total 12\n") + file + file, true, 2},
        {"cut-short last line", std::string(file) + file + "-rw-r--r-- 1 u", true, 2},
        {"garbage in the middle", std::string(file) + "garbage\n" + file, false, 2},
        {"blank lines are no lines", std::string("\n \r\n") + file + "\t\n" + file, true, 2},
        {"only garbage after the first", "garbage\nmore garbage\nlast", false, 0},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.label);
        std::vector<std::string> calls;
        // The parser holds a pointer to this row's vector. Each row sets its own before parsing
        // and TearDown removes the last one, so no parse runs with a pointer to a vector that is
        // gone.
        Helper()->setCallback(&CountCalls, &calls);
        transfertest::LogCapture log;
        // Begins as the opposite of what is expected, so a verdict that was not written would fail
        // the row.
        bool result = !row.result;
        const FileInfoList list = Parse(Text(row.text.c_str()), false, &result);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(list.size(), row.entries);
        // One call for the whole parse, however many lines failed, and it gets the full text and
        // not the failing line.
        EXPECT_EQ(calls.size(), row.result ? 0u : 1u);
        if (!calls.empty())
        {
            EXPECT_EQ(calls[0], row.text);
        }
        EXPECT_EQ(log.Contains("Some lines could not be parsed in this buffer by parseFtp:"), !row.result);
    }
}

// Calls parseFtp directly, because Parse makes a new list each time and would hide the appending.
// Empty text is reported in the log but is no failure.
TEST_F(FtpListing, ParsesAppendAndEmptyTextIsTrue)
{
    FileInfoList list;
    transfertest::LogCapture log;
    EXPECT_TRUE(Helper()->parseFtp(wxString(), list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(log.Contains("Empty buffer received."));

    EXPECT_TRUE(Helper()->parseFtp(wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 first\n"), list));
    EXPECT_TRUE(Helper()->parseFtp(wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 second\n"), list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].GetName(), wxS("first"));
    EXPECT_EQ(list[1].GetName(), wxS("second"));

    // The summary line ends in a blank.
    const std::string summary = log.FirstWith("FTP parsing used expression: RX_LINUX on 1 lines in ");
    // Guards the next line: on an empty string size() - 4 wraps around and substr throws.
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.substr(summary.size() - 4), " ms ");
}

// Rows mostly share a date, and the parser reads each distinct date once:
// every row of a listing must still get its own line's time, whichever
// part of the date changed, after rows with an invalid or no time too.
TEST_F(FtpListing, EveryRowOfAListingKeepsItsOwnTime)
{
    // From row to row one part of the date changes: first none, then the day, the month, the
    // minute, and the clock time giving way to a year. "Apr 06 2019" returns after the invalid Feb
    // 31 and the default Feb 00, to show that neither result sticks. The row without a group goes
    // through another column layout.
    const char* const lines[] = {
        "-rw-r--r-- 1 u g 1 Mar 05 14:07 a",
        "-rw-r--r-- 1 u g 1 Mar 05 14:07 same",
        "-rw-r--r-- 1 u g 1 Mar 06 14:07 day",
        "-rw-r--r-- 1 u g 1 Apr 06 14:07 month",
        "-rw-r--r-- 1 u g 1 Apr 06 14:08 minute",
        "-rw-r--r-- 1 u g 1 Apr 06 2019 year",
        "-rw-r--r-- 1 u g 1 Feb 31 2019 invalid",
        "-rw-r--r-- 1 u g 1 Feb 00 2019 default",
        "-rw-r--r-- 1 u g 1 Apr 06 2019 again",
        "-rw-r--r-- 1 u 1 Apr 06 2018 nogroup",
        "-rw-r--r-- 1 u g 1 Dec 24 09:00 lastyear",
    };
    wxString listing;
    for (const char* line : lines)
        listing << wxString::FromUTF8(line) << wxS("\r\n");
    const FileInfoList all = Parse(listing);
    ASSERT_EQ(all.size(), std::size(lines));
    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE(lines[i]);
        // Parsed alone, a line has no earlier row whose date could be reused, so its time serves
        // as the reference for the same line in the full listing.
        const FileInfoList alone = Parse(wxString::FromUTF8(lines[i]));
        ASSERT_EQ(alone.size(), 1u);
        const wxDateTime& expected = alone[0].GetModified();
        const wxDateTime& got = all[i].GetModified();
        // Validity is settled first, because GetValue may not be called on an invalid wxDateTime.
        ASSERT_EQ(got.IsValid(), expected.IsValid());
        if (expected.IsValid())
        {
            EXPECT_EQ(got.GetValue(), expected.GetValue());
        }
    }
}

// What the rig's FTP and SFTP servers answered for the listing tree.
struct CapturedListing
{
    const char* fixture;
    // The switch given to the parse; it says nothing about whether the capture contains a hidden
    // file.
    bool hidden;
};

TEST_F(FtpListing, CapturedListingsGiveTheTree)
{
    // The sshd capture runs with both switches, so there the same text must give both results.
    const CapturedListing cases[] = {
        {"ftp-vsftpd-list.txt", false},    {"ftp-vsftpd-list-a.txt", true},
        {"ftp-proftpd-list.txt", false},   {"ftp-proftpd-list-a.txt", true},
        {"ftp-pureftpd-list.txt", false},  {"ftp-pureftpd-list-a.txt", true},
        {"sftp-sshd.txt", true},           {"sftp-sshd.txt", false},
    };
    for (const CapturedListing& row : cases)
    {
        SCOPED_TRACE(std::string(row.fixture) + (row.hidden ? " with hidden files" : ""));
        const wxString text = ReadFixture(row.fixture);
        bool result = false;
        const FileInfoList list = Parse(text, row.hidden, &result);
        EXPECT_TRUE(result);
        // Asking for hidden files does not put them in the capture, so .hidden is expected only
        // where the text has it.
        const bool listsHidden = row.hidden && text.find(wxS(".hidden")) != wxString::npos;
        // The two links are not part of TreeEntries and are added by hand.
        std::set<std::string> expected = {"alink", "dlink"};
        for (const Expected& entry : TreeEntries(listsHidden))
            expected.insert(entry.name);
        EXPECT_EQ(Names(list), expected);
        for (const FtpFileInfo& entry : list)
        {
            // Cuts the arrow and target off a link's name so it can be compared with the tree.
            const std::string name = Utf8(ListingText::LinkName(entry.GetName(), entry.IsLink()));
            SCOPED_TRACE(name);
            EXPECT_EQ(entry.IsLink(), name == "alink" || name == "dlink");
            // The links match no entry here, so their size and folder flag go unchecked.
            for (const Expected& want : TreeEntries(true))
            {
                if (want.name != name)
                    continue;
                EXPECT_EQ(entry.IsFolder(), want.folder);
                // A negative size marks a folder, whose listed size is left uncompared.
                if (want.size >= 0)
                {
                    EXPECT_EQ(static_cast<long long>(entry.GetSize().GetValue()), want.size);
                }
            }
            EXPECT_EQ(entry.GetModified(), Local(2026, 12, 12, 9, 58));
        }
    }
}

TEST_F(FtpListing, CapturedDosListing)
{
    bool result = false;
    const FileInfoList list = Parse(ReadFixture("ftp-pyftpdlib-dos.txt"), false, &result);
    EXPECT_TRUE(result);
    std::set<std::string> expected = {"alink", "dlink"};
    // The tree includes .hidden although the parse ran with hidden false, as the dot rule does not
    // apply to DOS lines.
    for (const Expected& entry : TreeEntries(true))
        expected.insert(entry.name);
    EXPECT_EQ(Names(list), expected);
    for (const FtpFileInfo& entry : list)
    {
        const std::string name = Utf8(entry.GetName());
        // DOS lines have no link type, so dlink shows up as a plain folder and alink as a plain
        // file. A Unix link line, by contrast, is flagged as both link and folder.
        EXPECT_EQ(entry.IsFolder(), name == "sub" || name == "empty" || name == "dlink") << name;
        EXPECT_EQ(entry.GetModified(), Local(2026, 12, 12, 9, 58)) << name;
    }
}

TEST_F(FtpListing, FindFileNameSetsTheJob)
{
    const wxString listing = ReadFixture("ftp-vsftpd-list.txt");
    struct
    {
        const char* file;
        bool found;
        unsigned long long size;
    } cases[] = {{"kilo.bin", true, 1536}, {"alink", true, 5}, {"missing.txt", false, 0},
                 {"alink -> a.txt", false, 0}, {"KILO.BIN", false, 0}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.file);
        // A new job for each row, so no conflict result or size is left over from the row before.
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.m_fileName = Text(row.file);
        wxDateTime time;
        EXPECT_EQ(Helper()->findFileName(&job, listing, true, &time), row.found);
        EXPECT_EQ(job.getConflictResult(), row.found ? 4 : 2);
        // The overload without a job must agree with the one that fills it in.
        EXPECT_EQ(Helper()->findFileName(Text(row.file), listing), row.found);
        if (!row.found)
            continue;
        EXPECT_EQ(job.m_remoteSize.GetValue(), row.size);
        EXPECT_EQ(job.m_remoteTime, Local(2026, 12, 12, 9, 58));
        EXPECT_EQ(time, Local(2026, 12, 12, 9, 58));
    }
}

TEST_F(FtpListing, FindFileNameTakesTheHiddenSwitchOfItsParse)
{
    // Workers share the parser: the switch of one parse must not be the
    // one another worker set a moment before.
    const wxString listing = ReadFixture("ftp-vsftpd-list.txt");
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    job.m_fileName = wxS(".hidden");
    // All four pairs of shared switch and parse argument are tried; the outcome has to follow the
    // argument in each.
    for (const bool shared : {false, true})
    {
        Helper()->SetIncludeHidden(shared);
        for (const bool hidden : {true, false})
        {
            FileInfoList entries;
            Helper()->parseFtp(listing, entries, hidden);
            EXPECT_EQ(Helper()->findFileName(&job, entries, true, nullptr), hidden);
        }
    }
    Helper()->SetIncludeHidden(false);
}

// A relative target loses its leading "./" or "../" steps and its trailing slash, and the "../"
// steps are counted in ups: "../../docs/" becomes "docs" with 2. An absolute target stays as it
// is. A link without an arrow gives its own name.
TEST_F(FtpListing, LinkTargets)
{
    struct
    {
        const char* perms;
        const char* name;
        const char* target;
        int ups;
    } cases[] = {
        {"lrwxrwxrwx", "l -> /srv/data/", "/srv/data/", 0},
        {"lrwxrwxrwx", "up -> ../../docs/", "docs", 2},
        {"lrwxrwxrwx", "here -> ./sub", "sub", 0},
        {"lrwxrwxrwx", "bare", "bare", 0},
        {"-rw-r--r--", "file -> x", "", -7},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        FtpFileInfo entry;
        entry.SetPerms(Text(row.perms));
        entry.SetName(Text(row.name));
        // No count of steps can be -7. Getting it back in the last row shows that ups is not
        // written for an entry that is no link.
        int ups = -7;
        EXPECT_EQ(Utf8(Helper()->GetLink(&entry, ups)), row.target);
        EXPECT_EQ(ups, row.ups);
    }
}

// Each text stands between two good lines, which must both survive. Besides that, the parse has to
// end in time, let no unsafe name through and set off no wxWidgets assertion.
TEST_F(FtpListing, HostileListingsStayBoundedAndSafe)
{
    const wxString fileLine = wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 ok.txt\n");
    std::vector<std::pair<std::string, wxString>> hostile;
    hostile.emplace_back("1 MB of digits", wxString(wxS('1'), 1000000));
    // 40000 repeats of 25 characters make 1000000 characters without a line break, so the pattern
    // meets one huge line that keeps looking like the start of an entry.
    hostile.emplace_back("1 MB of modes", [] {
        wxString text;
        for (int i = 0; i < 40000; ++i)
            text << wxS("-rw-r--r-- 1 a b 1 Jan 1 ");
        return text;
    }());
    // Shorter runs of the same shapes, since a backtracking pattern can already become slow at a
    // few thousand characters.
    hostile.emplace_back("10 KB of digits", wxString(wxS('1'), 10000));
    hostile.emplace_back("4 KB of digits", wxString(wxS('1'), 4000));
    hostile.emplace_back("4 KB of modes", [] {
        wxString text;
        for (int i = 0; i < 160; ++i)
            text << wxS("-rw-r--r-- 1 a b 1 Jan 1 ");
        return text;
    }());
    hostile.emplace_back("10 KB of date-like runs", [] {
        wxString text;
        for (int i = 0; i < 5000; ++i)
            text << wxS("1/");
        return text;
    }());
    hostile.emplace_back("NUL inside",
                         wxString(wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 a")) + wxUniChar(0) + wxS("b\n"));
    // The byte e9 alone is not valid UTF-8, so the text is converted from Latin-1 instead.
    const char latin1[] = "-rw-r--r-- 1 u g 1 Jan 10 2019 caf\xe9.txt\n";
    hostile.emplace_back("not UTF-8", wxString(latin1, wxConvISO8859_1));
    hostile.emplace_back("traversal", wxS("-rw-r--r-- 1 u g 1 Jan 10 2019 ../x\n"));
    hostile.emplace_back("slash", wxS("03-15-09  10:30AM  1 a/b\n"));
    hostile.emplace_back("Feb 31 DOS", wxS("02-31-09  25:61PM  1 f\n"));
    // This year does not fit in 64 bits.
    hostile.emplace_back("huge year", wxS("-rw-r--r-- 1 u 1 Jan 10 99999999999999999999 f\n"));
    // 4294967297 is 2 to the 32nd plus 1, so cut to 32 bits it would pass for day 1.
    hostile.emplace_back("huge day", wxS("-rw-r--r-- 1 u g 1 Jan 4294967297 2019 f\n"));

    // Created before the loop, so the count checked at the end covers all rows.
    AssertWatch asserts;
    for (const auto& row : hostile)
    {
        SCOPED_TRACE(row.first);
        const auto began = std::chrono::steady_clock::now();
        FileInfoList list;
        Helper()->parseFtp(fileLine + row.second + wxS("\n") + fileLine, list, true);
        const auto took = std::chrono::steady_clock::now() - began;
        // Generous: sanitizer builds on a loaded two-core machine are slow.
        EXPECT_LT(took, std::chrono::seconds(20));
        EXPECT_GE(list.size(), 2u);
        for (const FtpFileInfo& entry : list)
            EXPECT_FALSE(ListingText::IsUnsafeName(ListingText::LinkName(entry.GetName(), entry.IsLink())))
                << Utf8(entry.GetName());
    }
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
}

// The flag follows t + i, so at the same step even and odd threads use opposite switches. A switch
// kept in the shared parser would show up as a wrong count: 8 tree entries and 2 links make 10,
// and .hidden makes 11.
TEST_F(FtpListing, ParsesFromManyThreadsAtOnce)
{
    const wxString listing = ReadFixture("ftp-proftpd-list-a.txt");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
            {
                FileInfoList list;
                const bool hidden = (t + i) % 2 == 0;
                Helper()->parseFtp(listing, list, hidden);
                if (list.size() != (hidden ? 11u : 10u))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Walks the enum by number, so the slots must be consecutive, and a slot added after
// RX_LINUX_NO_GROUP needs the upper bound moved.
TEST(FolderHelperPatterns, EverySlotCompiles)
{
    for (int slot = RX_BLANK; slot <= RX_LINUX_NO_GROUP; ++slot)
        EXPECT_TRUE(Helper()->prepRegExp(static_cast<ERegExIndexes>(slot))) << slot;
    EXPECT_EQ(FolderHelper::GetInstance(), Helper());
}
} // namespace
