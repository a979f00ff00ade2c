// Web server index pages into entries: the pages captured from the rig's
// apache2 (four index modes), nginx (exact and rounded sizes), lighttpd and
// python3's http.server, and single lines for each style's rules.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "FolderHelper.h"
#include "ListingTestSupport.h"
#include "ListingText.h"
#include "TransferTestSupport.h"

using namespace listingtest;

namespace
{
bool ParsePage(const wxString& page, FileInfoList& list)
{
    return Helper()->parseHttp(page, list);
}

struct CapturedPage
{
    const char* fixture;
    const char* style;  // the logged name of the style that matched
    bool links;         // the server lists the links (nginx, lighttpd)
    bool exactSizes;
    int minute, second;
};

// Every page lists the tree as of 2026-12-12 09:58.
const CapturedPage kPages[] = {
    {"web-apache-table.html", "RX_HTMLTABLE", false, false, 58, 0},
    {"web-apache-fancy.html", "RX_HTML", false, false, 58, 0},
    {"web-apache-iconsize.html", "RX_HTML", false, false, 58, 0},
    {"web-apache-iconlinks.html", "RX_APACHEIMGLINK", false, false, 58, 0},
    {"web-nginx.html", "RX_SIMPLELINK", true, true, 58, 0},
    {"web-nginx-approx.html", "RX_SIMPLELINK", true, false, 58, 0},
    {"web-lighttpd.html", "RX_LIGHTTPD", true, false, 58, 56},
};

TEST(WebListing, CapturedPagesGiveTheTree)
{
    for (const CapturedPage& row : kPages)
    {
        SCOPED_TRACE(row.fixture);
        transfertest::LogCapture log;
        FileInfoList list;
        EXPECT_TRUE(ParsePage(ReadFixture(row.fixture), list));
        EXPECT_TRUE(log.Contains(std::string("HTTP parsing used expression: ") + row.style + " and on "));
        std::set<std::string> expected;
        for (const Expected& entry : TreeEntries(false))
            expected.insert(entry.name);
        if (row.links)
            expected.insert({"alink", "dlink"});
        EXPECT_EQ(Names(list), expected);
        for (const FtpFileInfo& entry : list)
        {
            const std::string name = Utf8(entry.GetName());
            SCOPED_TRACE(name);
            const bool folder = name == "sub" || name == "empty" || name == "dlink";
            EXPECT_EQ(entry.IsFolder(), folder);
            EXPECT_EQ(entry.GetPerms(), folder ? wxS("d---------") : wxS("----------"));
            EXPECT_EQ(entry.GetModified(), Local(2026, 12, 12, 9, row.minute, row.second));
            for (const Expected& want : TreeEntries(false))
            {
                if (want.name != name || want.size < 0)
                    continue;
                // Rounded columns still give the large files exactly.
                if (row.exactSizes || want.size >= 1536)
                {
                    EXPECT_EQ(static_cast<long long>(entry.GetSize().GetValue()), want.size);
                }
                else
                {
                    EXPECT_GT(entry.GetSize().GetValue(), 0u);
                }
            }
        }
    }
}

// A captured page's entries by name, true for a folder; the page must take
// its style and every entry must carry the date the page was captured at.
std::map<std::string, bool> PageEntries(const CapturedPage& row, const wxDateTime& date, FileInfoList& list)
{
    transfertest::LogCapture log;
    EXPECT_TRUE(ParsePage(ReadFixture(row.fixture), list));
    EXPECT_TRUE(log.Contains(std::string("HTTP parsing used expression: ") + row.style + " and on "));
    std::map<std::string, bool> found;
    for (const FtpFileInfo& entry : list)
    {
        const std::string name = Utf8(entry.GetName());
        found[name] = entry.IsFolder();
        EXPECT_EQ(entry.GetModified(), date) << name;
    }
    return found;
}

// The same servers listing a folder of names outside ASCII, captured with
// each entry dated 2024-02-29 23:59: the letter first, last, alone, next to
// the markup on both sides, and names of three- and four-byte characters.
const CapturedPage kNonAsciiPages[] = {
    {"web-nonascii-apache-table.html", "RX_HTMLTABLE", false, false, 59, 0},
    {"web-nonascii-apache-fancy.html", "RX_HTML", false, false, 59, 0},
    {"web-nonascii-apache-iconsize.html", "RX_HTML", false, false, 59, 0},
    {"web-nonascii-apache-iconlinks.html", "RX_APACHEIMGLINK", false, false, 59, 0},
    {"web-nonascii-nginx.html", "RX_SIMPLELINK", false, true, 59, 0},
    {"web-nonascii-lighttpd.html", "RX_LIGHTTPD", false, false, 59, 0},
};

TEST(WebListing, CapturedPagesKeepNamesOutsideAscii)
{
    const std::map<std::string, bool> expected = {
        {"sub dir \xc3\xb1", true},     {"\xc3\x84rger", true},
        {"\xc3\xb6", true},             {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", true},
        {"caf\xc3\xa9", false},         {"\xc3\xa9", false},
        {"\xc3\xb1u.txt", false},       {"\xe6\x97\xa5\xe6\x9c\xac.txt", false},
        {"\xf0\x9f\x98\x80.txt", false},
    };
    for (const CapturedPage& row : kNonAsciiPages)
    {
        SCOPED_TRACE(row.fixture);
        FileInfoList list;
        EXPECT_EQ(PageEntries(row, Local(2024, 2, 29, 23, row.minute, row.second), list), expected);
        for (const FtpFileInfo& entry : list)
        {
            if (!entry.IsFolder() && row.exactSizes)
            {
                EXPECT_EQ(entry.GetSize().GetValue(), 3u) << Utf8(entry.GetName());
            }
        }
    }
}

// The same servers listing a folder that holds a name of 255 bytes (83
// three-byte letters and "ab.txt") beside a short file and a short folder,
// captured with each entry dated 2026-12-17 09:58: Apache pads every name
// to the widest, so the short rows carry runs of about 250 blanks.
const CapturedPage kWideNamePages[] = {
    {"web-widename-apache-table.html", "RX_HTMLTABLE", false, true, 58, 0},
    {"web-widename-apache-fancy.html", "RX_HTML", false, true, 58, 0},
    {"web-widename-apache-iconsize.html", "RX_HTML", false, true, 58, 0},
    {"web-widename-apache-iconlinks.html", "RX_APACHEIMGLINK", false, true, 58, 0},
    {"web-widename-nginx.html", "RX_SIMPLELINK", false, true, 58, 0},
    {"web-widename-nginx-approx.html", "RX_SIMPLELINK", false, false, 58, 0},
    {"web-widename-lighttpd.html", "RX_LIGHTTPD", false, false, 58, 44},
};

TEST(WebListing, CapturedPagesWithAWideNameKeepEveryRow)
{
    std::string wide;
    for (int i = 0; i < 83; ++i)
        wide += "\xe6\x97\xa5";
    wide += "ab.txt";
    ASSERT_EQ(wide.size(), 255u);
    const std::map<std::string, bool> expected = {
        {wide, false}, {"a.txt", false}, {"sub dir \xc3\xb1", true}};
    for (const CapturedPage& row : kWideNamePages)
    {
        SCOPED_TRACE(row.fixture);
        FileInfoList list;
        EXPECT_EQ(PageEntries(row, Local(2026, 12, 17, 9, row.minute, row.second), list), expected);
        for (const FtpFileInfo& entry : list)
        {
            if (entry.GetName() == wxS("a.txt") && row.exactSizes)
            {
                EXPECT_EQ(entry.GetSize().GetValue(), 3u);
            }
        }
    }
}

// Rows of every style with a wide run of blanks where the style allows
// white space: after the name, as Apache and nginx pad it; in front of
// the table's size; in front of lighttpd's link. Files and folders, with
// names in ASCII and beyond.
TEST(WebListing, RowsWithWideBlankRunsAreRead)
{
    const struct
    {
        const char* style;
        // "@" stands for the run, "%s" for the href, "#" for the name shown,
        // "$" for the kind: the icon's alt text or lighttpd's type.
        const char* row;
    } styles[] = {
        {"RX_HTML", "<img src=\"/icons/x.gif\" alt=\"$\"> <a href=\"%s\">#</a>@2024-02-29 23:59    -"},
        {"RX_HTML",
         "<img src=\"/icons/x.gif\" alt=\"$\" width=\"20\" height=\"22\"> <a href=\"%s\">#</a>@2024-02-29 "
         "23:59    -"},
        {"RX_APACHEIMGLINK",
         "<a href=\"%s\"><img src=\"/icons/x.gif\" alt=\"$\"></a> <a href=\"%s\">#</a>@2024-02-29 23:59    -"},
        {"RX_HTMLTABLE",
         "<tr><td valign=\"top\"><img src=\"/icons/x.gif\" alt=\"$\"></td><td><a href=\"%s\">#</a></td><td "
         "align=\"right\">2024-02-29 23:59  </td><td align=\"right\">@- </td><td>&nbsp;</td></tr>"},
        {"RX_LIGHTTPD",
         "<tr><td class=\"n\">@<a href=\"%s\">#</a></td><td class=\"m\">2024-Feb-29 23:59:00</td><td "
         "class=\"s\">- &nbsp;</td><td class=\"t\">$</td></tr>"},
        {"RX_SIMPLELINK", "<a href=\"%s\">#</a>@29-Feb-2024 23:59                   -"},
    };
    const struct
    {
        const char* href;
        const char* shown;
        const char* name;
        bool folder;
    } entries[] = {
        {"a.txt", "a.txt", "a.txt", false},
        {"plain/", "plain/", "plain", true},
        {"sub%20dir%20%c3%b1/", "sub dir \xc3\xb1/", "sub dir \xc3\xb1", true},
    };
    auto fill = [](std::string text, const char* mark, const std::string& with) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
            text.replace(at, std::strlen(mark), with);
        return text;
    };
    for (const auto& style : styles)
    {
        for (const auto& entry : entries)
        {
            for (size_t blanks : {size_t(100), size_t(300), size_t(1000)})
            {
                const bool lighttpd = std::string(style.style) == "RX_LIGHTTPD";
                const std::string kind = lighttpd ? (entry.folder ? "Directory" : "text/plain")
                                                  : (entry.folder ? "[DIR]" : "[TXT]");
                std::string row = fill(style.row, "%s", entry.href);
                row = fill(row, "#", entry.shown);
                row = fill(row, "$", kind);
                row = fill(row, "@", std::string(blanks, ' '));
                SCOPED_TRACE(std::string(style.style) + " " + entry.name + " " + std::to_string(blanks));
                transfertest::LogCapture log;
                FileInfoList list;
                EXPECT_TRUE(ParsePage(Text(row.c_str()), list)) << row;
                EXPECT_TRUE(log.Contains(std::string("HTTP parsing used expression: ") + style.style + " and on "));
                EXPECT_EQ(list.size(), 1u);
                if (list.size() != 1u)
                    continue;
                EXPECT_EQ(Utf8(list[0].GetName()), entry.name);
                EXPECT_EQ(list[0].IsFolder(), entry.folder);
                EXPECT_EQ(list[0].GetModified(), Local(2024, 2, 29, 23, 59));
            }
        }
    }
}

// Single rows of the Apache styles whose icons carry their size, also as
// links, around a folder whose name ends in a letter outside ASCII.
TEST(WebListing, IconRowsWithSizeAttributesKeepTheFolder)
{
    const struct
    {
        const char* label;
        const char* line;
    } cases[] = {
        {"icon with size",
         "<img src=\"/icons/folder.gif\" alt=\"[DIR]\" width=\"20\" height=\"22\"> "
         "<a href=\"sub%20dir%20%c3%b1/\">sub dir \xc3\xb1/</a>   2024-02-29 23:59    -"},
        {"icon with size as a link",
         "<a href=\"sub%20dir%20%c3%b1/\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\" width=\"20\" "
         "height=\"22\"></a> <a href=\"sub%20dir%20%c3%b1/\">sub dir \xc3\xb1/</a>   2024-02-29 23:59    -"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        FileInfoList list;
        ASSERT_TRUE(ParsePage(Text(c.line), list));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(Utf8(list[0].GetName()), "sub dir \xc3\xb1");
        EXPECT_TRUE(list[0].IsFolder());
        EXPECT_EQ(list[0].GetModified(), Local(2024, 2, 29, 23, 59));
    }
}

TEST(WebListing, PythonIndexMatchesNoStyle)
{
    transfertest::LogCapture log;
    FileInfoList list(3);
    EXPECT_FALSE(ParsePage(ReadFixture("web-python-http.server.html"), list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(log.Contains("FolderHelper::parseHttp: WARNING no directory lines matched, check RegEx"));
    EXPECT_TRUE(log.Contains("Buffer received in parseHttp was:"));
}

TEST(WebListing, EmptyPageIsTrueAndClearsTheList)
{
    FileInfoList list(2);
    EXPECT_TRUE(ParsePage(wxString(), list));
    EXPECT_TRUE(list.empty());
}

TEST(WebListing, ApacheIconLinkLine)
{
    FileInfoList list;
    ASSERT_TRUE(ParsePage(wxS("<a href=\"docs/\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></a> ")
                              wxS("<a href=\"docs/\">docs/</a>   15-Mar-2011 10:30    -"),
                          list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].GetName(), wxS("docs"));
    EXPECT_EQ(list[0].GetPerms(), wxS("d---------"));
    EXPECT_EQ(list[0].GetSize().GetValue(), 0u);
    EXPECT_EQ(list[0].GetModified(), Local(2011, 3, 15, 10, 30));
}

// The styles are caseless: markup in capitals takes the same style, and a
// name with letters outside ASCII next to the icon markup changes nothing.
TEST(WebListing, IconLinesInCapitalsAndNonAsciiNames)
{
    const struct
    {
        const char* label;
        const char* line;
        const char* name;
    } cases[] = {
        {"capitals",
         "<A HREF=\"docs/\"><IMG SRC=\"/icons/folder.gif\" ALT=\"[DIR]\"></A> "
         "<A HREF=\"docs/\">docs/</A>   15-Mar-2011 10:30    -",
         "docs"},
        {"non-ASCII name",
         "<a href=\"%C3%A9t%C3%A9/\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></a> "
         "<a href=\"%C3%A9t%C3%A9/\">\xC3\xA9t\xC3\xA9/</a>   15-Mar-2011 10:30    -",
         "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        FileInfoList list;
        ASSERT_TRUE(ParsePage(wxString::FromUTF8(c.line), list));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].GetName(), wxString::FromUTF8(c.name));
        EXPECT_EQ(list[0].GetPerms(), wxS("d---------"));
        EXPECT_EQ(list[0].GetModified(), Local(2011, 3, 15, 10, 30));
    }
}

// One nginx-style row per case: the link and the size column.
struct RowCase
{
    const char* label;
    const char* href;
    const char* size;
    const char* name;  // null: no entry
    unsigned long long bytes;
    bool folder;
};

const RowCase kRows[] = {
    {"plain bytes", "a.txt", "12", "a.txt", 12, false},
    {"kilobytes", "a.txt", "1.5K", "a.txt", 1536, false},
    {"megabytes", "a.txt", "2M", "a.txt", 2097152, false},
    {"gigabytes", "a.txt", "3G", "a.txt", 3221225472ULL, false},
    {"no size", "a.txt", "-", "a.txt", 0, false},
    {"beyond 64 bits", "a.txt", "99999999999999999999999", "a.txt", 18446744073709551615ULL, false},
    {"folder", "sub/", "-", "sub", 0, true},
    {"percent-encoded blank", "a%20b.txt", "4", "a b.txt", 4, false},
    {"percent-encoded UTF-8", "%c3%a9.txt", "3", "\xc3\xa9.txt", 3, false},
    {"character reference", "x&amp;y.txt", "3", "x&y.txt", 3, false},
    {"numeric reference", "x&#x26;y&#38;z.txt", "3", "x&y&z.txt", 3, false},
    {"not UTF-8 stays as written", "%ff.txt", "3", "%ff.txt", 3, false},
    {"hidden names stay", ".profile", "3", ".profile", 3, false},
    // The link runs to the last place the rest of the row still matches.
    {"blank before the quote", "a b ", "3", "a b ", 3, false},
    {"quote and bracket inside", "a.txt\">x", "3", "a.txt\">x", 3, false},
    {"tab before the quote", "a.txt\t", "3", "a.txt", 3, false},
    {"root link", "/", "-", nullptr, 0, false},
    {"parent link", "../", "-", nullptr, 0, false},
    {"encoded slash", "a%2Fb.txt", "3", nullptr, 0, false},
    {"encoded parent", "..%2F", "-", nullptr, 0, false},
    {"deeper path", "sub/a.txt", "3", nullptr, 0, false},
    {"encoded NUL", "a%00b", "3", nullptr, 0, false},
};

TEST(WebListing, LinksSizesAndNames)
{
    for (const RowCase& row : kRows)
    {
        SCOPED_TRACE(row.label);
        const wxString line = Text((std::string("<a href=\"") + row.href + "\">shown</a>   12-Dec-2026 09:58   " +
                                    row.size + "\r")
                                       .c_str());
        FileInfoList list;
        ParsePage(line, list);
        if (row.name == nullptr)
        {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(Utf8(list[0].GetName()), row.name);
        EXPECT_EQ(list[0].GetSize().GetValue(), row.bytes);
        EXPECT_EQ(list[0].IsFolder(), row.folder);
    }
}

TEST(WebListing, ParentRowsOfIconStylesGiveNothing)
{
    const wxString lines[] = {
        wxS("<img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"> <a href=\"/\">Parent Directory</a>   ")
            wxS("15-Mar-2011 10:30    -"),
        wxS("<a href=\"/\"><img src=\"/icons/back.gif\" alt=\"[DIR]\"></a> <a href=\"/\">Up</a>   ")
            wxS("15-Mar-2011 10:30    -"),
    };
    for (const wxString& line : lines)
    {
        FileInfoList list;
        EXPECT_FALSE(ParsePage(line, list)) << Utf8(line);
        EXPECT_TRUE(list.empty());
    }
}

using Seconds = std::chrono::duration<double>;

// The shortest ordinary page a hostile one is measured against. A page of
// a few rows parses in well under a millisecond, which says more about the
// clock than about the machine; a fixed allowance in its place would not
// grow with a slow or loaded machine the way the hostile parse does.
const size_t kShortestOrdinaryPage = 256 * 1024;

// This thread's processor time: a long parse on a loaded machine is
// taken off its processor more often than a short one, which the wall
// clock would count against the long one.
Seconds ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return Seconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

Seconds TimedParse(const wxString& page, FileInfoList& list)
{
    const Seconds began = ThreadTime();
    ParsePage(page, list);
    return ThreadTime() - began;
}

// The fastest of three parses of each page, the two pages in turn: what
// the machine's load still adds to processor time (caches shared with
// others) meets some runs, never all of one page's, and both pages alike.
std::pair<Seconds, Seconds> FastestParses(const wxString& usual, FileInfoList& usualList,
                                          const wxString& page, FileInfoList& list)
{
    std::pair<Seconds, Seconds> fastest{Seconds::max(), Seconds::max()};
    for (int run = 0; run < 3; ++run)
    {
        fastest.first = std::min<Seconds>(fastest.first, TimedParse(usual, usualList));
        fastest.second = std::min<Seconds>(fastest.second, TimedParse(page, list));
    }
    return fastest;
}

TEST(WebListing, LongAndHostileLinesStayBounded)
{
    const wxString row = wxS("<a href=\"a.txt\">a.txt</a>   12-Dec-2026 09:58   12\n");
    std::vector<std::pair<std::string, wxString>> hostile;
    // A real row padded past the longest line that is tried.
    hostile.emplace_back("padded row", wxString(wxS(' '), FolderHelper::kMaxWebLineLength) + row);
    auto repeat = [](const wxString& piece, size_t length) {
        wxString text;
        while (text.length() + piece.length() <= length)
            text << piece;
        return text;
    };
    // Tag soup a fuzzer made of an apache header: far below the length
    // cap, each row once took most of a second. Its run of letters outside
    // ASCII lets every style's pattern try it.
    const wxString run(wxUniChar(0xC7), 46);
    const wxString soup =
        wxS("<!DOCTYPE HTML") + run +
        wxS(" PUBLIC \"-//W3C//DTD %2FTML 4.01//EN\" \"http://><img src=\"/icons/blank.gif\" "
            "alt=\"Icon \"> <a href=\"?C=N;O=HTML") +
        run +
        wxS(" PUBLIC \"-//W3C//DTD %2FTML 4.01//EN\" \"http://><img src=\"/icons/blank.gif\" "
            "alt=\"Icon \"> <a href=\"?C=N;O=D\">Name</a>   D\">Name</a>                    "
            "<a href=\"?C=M;O=A\">Last modified</a>      <a href=\"?C=S;O=A\">Siza><h            "
            "<a href=\"?C=M;O=A\">Last modified<>/a      <a hre                     - 1 ");
    hostile.emplace_back("tag soup rows", repeat(soup + wxS("\n"), 40 * (soup.length() + 1)));
    // Rows with a table's or lighttpd's markup in front of 2000 characters
    // of text and no match: tried from every character, each row cost
    // about 0.2 s here, and a 16 KB page of them seconds.
    const wxString text = repeat(wxS("ab\"c d=<e/f>g "), 1990);
    hostile.emplace_back("image rows", repeat(wxS("<img ") + text + wxS("\n"), 200 * (text.length() + 6)));
    hostile.emplace_back("cell rows", repeat(wxS("</td></tr> ") + text + wxS("\n"), 200 * (text.length() + 12)));
    // The same rows as long as a line that is still tried: every style
    // runs over them.
    const wxString capText = repeat(wxS("ab\"c d=<e/f>g "), FolderHelper::kMaxWebLineLength - 16);
    hostile.emplace_back("image and cell rows at the cap",
                         repeat(wxS("<img </td></tr> ") + capText + wxS("\n"), 50 * (capText.length() + 17)));
    for (size_t length : {size_t(2048), size_t(1000000)})
    {
        const std::string size = std::to_string(length);
        hostile.emplace_back("icons " + size, repeat(wxS("<img src=\"a\" alt=\"[DIR]\"> "), length));
        hostile.emplace_back("cells " + size, repeat(wxS("<td><a href=\""), length));
        hostile.emplace_back("links " + size, repeat(wxS("<a href=\"x\">x</a> 01-Jan-2000 "), length));
        hostile.emplace_back("letters " + size, wxString(wxS('a'), length));
        hostile.emplace_back("blanks " + size, wxString(wxS(' '), length));
    }
    AssertWatch asserts;
    for (const auto& item : hostile)
    {
        SCOPED_TRACE(item.first);
        const wxString page = row + item.second + wxS("\n") + row;
        // An ordinary page of the same size or longer, parsed in the same
        // run: the bound follows the machine's speed and load, so a return
        // of the backtracking fails in any build.
        const wxString ordinary = repeat(row, std::max(page.length(), kShortestOrdinaryPage) + row.length());
        ASSERT_GE(ordinary.length(), page.length());
        FileInfoList usualList;
        FileInfoList list;
        const auto [usual, took] = FastestParses(ordinary, usualList, page, list);
        ASSERT_GE(usualList.size(), ordinary.length() / row.length());
        EXPECT_LE(took.count(), 20 * usual.count())
            << "an ordinary page of " << ordinary.length() << " characters took " << usual.count() << " s";
        EXPECT_EQ(Names(list), std::set<std::string>{"a.txt"});
        EXPECT_EQ(list.size(), 2u);
    }
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
}

TEST(WebListing, ParsingNeverPausesTheLog)
{
    transfertest::LogCapture log;
    FileInfoList list;
    ParsePage(ReadFixture("web-nginx.html"), list);
    EXPECT_FALSE(log.Contains("All log output has been paused"));
    const std::string summary = log.FirstWith("HTTP parsing used expression: RX_SIMPLELINK and on ");
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.substr(summary.size() - 4), " ms ");
}
} // namespace
