// The local side of a file manager: drag buffers, local folder listings,
// saving a text, and renaming, creating and deleting local entries. Every
// file lives in a temporary folder of the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>

#include "DragFilesBuffer.h"
#include "FilesHelper.h"
#include "FolderEntry.h"
#include "FolderHelper.h"
#include "ListingTestSupport.h"
#include "TransferTestSupport.h"

using namespace listingtest;

namespace
{
// Decodes the byte paths of the temporary folder as UTF-8 whatever the locale. Bytes that are not
// valid UTF-8 would come out as an empty string, so names in Latin-1 are never passed through
// here.
wxString Path(const std::string& path)
{
    return wxString::FromUTF8(path);
}

TEST(DragBuffer, EntriesReadBackAsWritten)
{
    // Whole seconds only, because the buffer keeps no finer time and the value must compare equal
    // after the round trip.
    const wxDateTime time = Local(2024, 3, 5, 14, 7, 9);
    wxString text;
    DragFilesBuffer writer(&text);
    writer.Append(-1, wxS("/srv"), wxS("a.txt"), wxS("-rw-r--r--"), 12, time);
    // The size needs more than 32 bits, and the time lies 1.5 s before the epoch to show which way
    // the lost milliseconds are rounded.
    writer.Append(3, wxS("www -> public_html"), wxS("www"), wxS("lrwxrwxrwx"), 5000000000ULL,
                  wxDateTime(wxLongLong(-1500)));
    writer.Append(0, wxString(), wxS("sub"), wxS("drwxr-xr-x"), 0, wxDateTime());
    // A tab ends the last field too. A reader relies on it to tell a complete entry from one that
    // was cut short.
    EXPECT_TRUE(text.EndsWith(wxS("\t")));

    DragFilesBuffer reader(text);
    ASSERT_TRUE(reader.GetEntry());
    EXPECT_EQ(reader.GetType(), -1);
    // The second field comes back as written. Only for a link does it also decide the name: the
    // next entry is called "public_html" after its target, not "www" as in its third field.
    EXPECT_EQ(reader.GetLinkText(), wxS("/srv"));
    EXPECT_EQ(reader.GetName(), wxS("a.txt"));
    EXPECT_FALSE(reader.isLink());
    EXPECT_FALSE(reader.isFolder());
    EXPECT_EQ(reader.GetSize().GetValue(), 12u);
    EXPECT_EQ(reader.GetTime(), time);

    ASSERT_TRUE(reader.GetEntry());
    EXPECT_TRUE(reader.isLink());
    EXPECT_FALSE(reader.isFolder());
    EXPECT_EQ(reader.GetName(), wxS("public_html"));
    EXPECT_EQ(reader.GetSize().GetValue(), 5000000000ULL);
    // Seconds are rounded down, not towards zero: -1500 ms is kept as -2 s and read back as -2000
    // ms, where cutting off the fraction would give -1000 ms.
    EXPECT_EQ(reader.GetTime(), wxDateTime(wxLongLong(-2000)));

    ASSERT_TRUE(reader.GetEntry());
    EXPECT_TRUE(reader.isFolder());
    EXPECT_EQ(reader.GetLinkText(), wxString());
    // A time that was never set survives as an invalid one instead of turning into the epoch.
    EXPECT_FALSE(reader.GetTime().IsValid());

    EXPECT_FALSE(reader.GetEntry());
}

TEST(DragBuffer, EmptyAndCutShortTextsGiveNoEntry)
{
    // The braces matter: with wxString() in their place this line would declare a function.
    DragFilesBuffer empty(wxString{});
    EXPECT_FALSE(empty.GetEntry());
    // Five of the six fields, each with its tab. The time is missing, so the whole entry is
    // refused rather than returned in part.
    DragFilesBuffer cut(wxS("-1\t/srv\ta.txt\t-rw-r--r--\t12\t"));
    EXPECT_FALSE(cut.GetEntry());
}

TEST(DragBuffer, NamesAndTargetsOfLinks)
{
    // Each row gives a link text and what the reader makes of it. For "up -> ../../docs/" the name
    // keeps the text after the arrow, while getLink takes off the two leading "../" and the last
    // slash, leaving "docs" and a count of 2. An FTP address counts as a relative link to its last
    // path part.
    struct
    {
        const char* link;
        const char* name;
        // The value getLink returns; false only for the target that starts at the root.
        bool relative;
        const char* target;
        int ups;
    } cases[] = {
        {"www -> public_html", "public_html", true, "public_html", 0},
        {"up -> ../../docs/", "../../docs/", true, "docs", 2},
        {"abs -> /srv/data", "/srv/data", false, "/srv/data", 0},
        {"ftp://127.0.0.1/pub/file", "file", true, "file", 0},
        {"ftp://127.0.0.1/pub/", "pub", true, "pub", 0},
        {"ftp://127.0.0.1/", "", true, "", 0},
        {"dots/../", "", true, "", 0},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.link);
        wxString text;
        // The writer is a temporary, but the entry lands in the text it points to and outlives it.
        // The leading "l" of the permissions makes this a link, so the name "x" must not show up
        // below.
        DragFilesBuffer(&text).Append(-1, Text(row.link), wxS("x"), wxS("l---------"), 0, wxDateTime());
        DragFilesBuffer reader(text);
        ASSERT_TRUE(reader.GetEntry());
        EXPECT_EQ(Utf8(reader.GetName()), row.name);
        // Starts at a value no row expects, so that a count of 0 proves getLink has set it.
        int ups = -1;
        wxString target;
        EXPECT_EQ(reader.getLink(ups, target), row.relative);
        EXPECT_EQ(Utf8(target), row.target);
        EXPECT_EQ(ups, row.ups);
    }
}

TEST(DragBuffer, FtpListingAsDragText)
{
    // The parser is one shared instance, so the setting is fixed here instead of relying on what
    // an earlier test left.
    FolderHelper::GetInstance()->SetIncludeHidden(false);
    const wxString text = FolderHelper::GetInstance()->parseToDragBuffer(
        wxS("-rw-r--r-- 1 u g 12 Jan 10 2019 a.txt\r\nlrwxrwxrwx 1 u g 5 Jan 10 2019 l -> a.txt\r\n"),
        wxS("/pub"));
    DragFilesBuffer reader(text);
    ASSERT_TRUE(reader.GetEntry());
    EXPECT_EQ(reader.GetType(), -1);
    EXPECT_EQ(reader.GetLinkText(), wxS("/pub"));
    EXPECT_EQ(reader.GetName(), wxS("a.txt"));
    EXPECT_EQ(reader.GetSize().GetValue(), 12u);
    // The listing line has a year in place of a clock time, so the entry is dated at midnight.
    EXPECT_EQ(reader.GetTime(), Local(2019, 1, 10));
    ASSERT_TRUE(reader.GetEntry());
    EXPECT_TRUE(reader.isLink());
    EXPECT_FALSE(reader.GetEntry());
}

// Each test gets a new folder with one visible file of 3 bytes, one hidden file, one folder and
// one link whose target does not exist.
class LocalFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.write("a.txt", "abc");
        m_folder.write(".hidden", "h");
        m_folder.makeFolder("sub");
        ASSERT_EQ(symlink("missing-target", m_folder.below("dangling").c_str()), 0);
    }

    // The hook is static and may capture locals of a test by reference. Taking it out here, even
    // after a failed assertion, keeps later tests from calling into a dead frame.
    void TearDown() override { FilesHelper::SetReportHook(FilesHelper::ReportHook()); }

    TempFolder m_folder;
};

TEST_F(LocalFolder, ListsNamesKindsSizesAndTimes)
{
    for (const bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden ? "with hidden" : "without hidden");
        // The folder without a trailing separator.
        FileInfoList list(1);
        ASSERT_TRUE(FilesHelper().parseLocal(Path(m_folder.path()), list, hidden));
        // parseLocal appends to the list it is given: one entry was there before, and three
        // visible ones, or four with the hidden file, follow it. That first entry is removed
        // before the names are compared.
        ASSERT_EQ(list.size(), hidden ? 5u : 4u);
        list.erase(list.begin());
        std::set<std::string> expected = {"a.txt", "sub", "dangling"};
        if (hidden)
            expected.insert(".hidden");
        EXPECT_EQ(Names(list), expected);
        for (const FtpFileInfo& entry : list)
        {
            SCOPED_TRACE(Utf8(entry.GetName()));
            EXPECT_EQ(entry.IsFolder(), entry.GetName() == wxS("sub"));
            if (entry.GetName() == wxS("a.txt"))
            {
                EXPECT_EQ(entry.GetSize().GetValue(), 3u);
                // Allows five minutes for a slow run. Only an age that is too great fails, so a
                // file stamp slightly ahead of the clock does no harm.
                EXPECT_LT((wxDateTime::Now() - entry.GetModified()).GetSeconds().GetValue(), 300);
            }
        }
    }
}

// Read as ISO-8859-1, a Latin-1 name named its UTF-8 namesake (listed twice
// with the namesake's size) or nothing (a folder listed as a file of no
// size). Such names are left out, each with a log line.
TEST_F(LocalFolder, NamesThatAreNotUtf8AreLeftOutAndLogged)
{
    m_folder.write("caf\xC3\xA9.txt", "utf");
    // The single byte E9 is the same letter in Latin-1, but not valid UTF-8. The two files differ
    // in content length, 3 and 7 bytes, so a size taken from the wrong one shows.
    m_folder.write("caf\xE9.txt", "latin-1");
    m_folder.makeFolder("r\xE9p");
    transfertest::LogCapture log;
    FileInfoList list;
    ASSERT_TRUE(FilesHelper().parseLocal(Path(m_folder.path()), list, false));
    EXPECT_EQ(Names(list), (std::set<std::string>{"a.txt", "sub", "dangling", "caf\xC3\xA9.txt"}));
    for (const FtpFileInfo& entry : list)
    {
        if (entry.GetName() != Text("caf\xC3\xA9.txt"))
            continue;
        EXPECT_EQ(entry.GetSize().GetValue(), 3u);
    }
    // The log shows the left-out names converted to UTF-8, hence C3 A9 here although the entries
    // on disk hold E9. The count is taken before the second listing below, which walks the same
    // folder.
    for (const char* shown : {"/caf\xC3\xA9.txt (shown", "/r\xC3\xA9p (shown"})
        EXPECT_EQ(log.Count(shown + std::string(" as ISO-8859-1): its name is not UTF-8.")), 1u) << shown;

    wxArrayString folders;
    ASSERT_TRUE(FilesHelper().getDirListing(Path(m_folder.path()), folders, wxDIR_DIRS));
    EXPECT_EQ(std::vector<wxString>(folders.begin(), folders.end()), std::vector<wxString>{wxS("sub")});
}

TEST_F(LocalFolder, MissingFolderIsReportedAndListsNothing)
{
    std::vector<std::pair<std::string, std::string>> reports;
    FilesHelper::SetReportHook([&](const wxString& title, const wxString& message) {
        reports.emplace_back(Utf8(title), Utf8(message));
    });
    // Two entries to begin with, to show that a failed listing neither clears the list nor adds to
    // it.
    FileInfoList list(2);
    const std::string missing = m_folder.below("missing");
    EXPECT_FALSE(FilesHelper().parseLocal(Path(missing), list, true));
    EXPECT_EQ(list.size(), 2u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Quillfern Marrowgate");
    EXPECT_EQ(reports[0].second, "The folder \"" + missing + "\" has not been found.");

    // Without a hook the report is an error line of the log.
    FilesHelper::SetReportHook(FilesHelper::ReportHook());
    transfertest::LogCapture log;
    wxArrayString names;
    EXPECT_FALSE(FilesHelper().getDirListing(Path(missing), names, wxDIR_FILES));
    EXPECT_TRUE(log.Contains("has not been found."));
}

TEST_F(LocalFolder, SavesTextAtomically)
{
    const std::string file = m_folder.below("saved.txt");
    m_folder.write("saved.txt", "old content");
    EXPECT_TRUE(FilesHelper().saveBufferToFile(wxFileName(Path(file)), Text("caf\xc3\xa9\n")));
    EXPECT_EQ(ReadFile(file), "caf\xc3\xa9\n");
    // An empty text still replaces the old content and leaves a file of no bytes.
    EXPECT_TRUE(FilesHelper().saveBufferToFile(wxFileName(Path(file)), wxString()));
    EXPECT_EQ(ReadFile(file), "");
    // Missing parent folders make the save fail; they are not created on the way.
    EXPECT_FALSE(
        FilesHelper().saveBufferToFile(wxFileName(Path(m_folder.below("no/such/folder.txt"))), wxS("x")));
    // No temporary file is left behind.
    wxArrayString names;
    // Hidden files are included, as a leftover whose name starts with a dot would otherwise go
    // unseen.
    ASSERT_TRUE(FilesHelper().getDirListing(Path(m_folder.path()), names, wxDIR_FILES | wxDIR_HIDDEN));
    for (const wxString& name : names)
        EXPECT_TRUE(name == wxS("a.txt") || name == wxS(".hidden") || name == wxS("saved.txt")
                    || name == wxS("dangling"))
            << Utf8(name);
}

// A path for a folder must go through AssignDir, which makes the entry a folder; Assign would take
// the last part as a file name.
FolderEntry EntryAt(const std::string& path, bool folder = false)
{
    FolderEntry entry;
    if (folder)
        entry.AssignDir(Path(path));
    else
        entry.Assign(Path(path));
    return entry;
}

TEST_F(LocalFolder, NewFolderTakesTheNextFreeName)
{
    FolderEntry entry;
    // Before the call the name text holds the parent folder's path, afterwards the name of the
    // folder created. That is why every attempt here starts from a fresh entry.
    entry.SetNameText(Path(m_folder.path()));
    // An empty name asks for the default one, and a number is added once that is taken.
    ASSERT_TRUE(entry.newfolder(wxString()));
    EXPECT_EQ(entry.GetNameText(), wxS("New folder"));
    FolderEntry second;
    second.SetNameText(Path(m_folder.path()));
    ASSERT_TRUE(second.newfolder(wxString()));
    EXPECT_EQ(second.GetNameText(), wxS("New folder 1"));
    EXPECT_TRUE(wxDirExists(Path(m_folder.below("New folder 1"))));

    for (const char* bad : {"../escape", "a/b", "..", "."})
    {
        FolderEntry refused;
        refused.SetNameText(Path(m_folder.path()));
        EXPECT_FALSE(refused.newfolder(Text(bad))) << bad;
    }
    // Looks beside the temporary folder, where a "../" that was followed would have put it.
    EXPECT_FALSE(wxDirExists(Path(m_folder.below("../escape"))));
}

TEST_F(LocalFolder, RenameStaysInItsFolder)
{
    FolderEntry file = EntryAt(m_folder.below("a.txt"));
    EXPECT_FALSE(file.rename(wxS("sub")));  // taken by a folder
    EXPECT_FALSE(file.rename(wxS("../a.txt")));
    EXPECT_TRUE(file.rename(wxS("A.txt")));  // letter case only
    EXPECT_EQ(ReadFile(m_folder.below("A.txt")), "abc");
    // Holds only on a file system that tells letter case apart, as do the two files b.txt and
    // B.txt below.
    EXPECT_FALSE(wxFileExists(Path(m_folder.below("a.txt"))));
    // After a rename the entry points to the new path; the two refused ones before it left it on
    // a.txt.
    EXPECT_EQ(file.GetFullPath(), Path(m_folder.below("A.txt")));

    m_folder.write("b.txt", "b");
    m_folder.write("B.txt", "other");
    FolderEntry lower = EntryAt(m_folder.below("b.txt"));
    EXPECT_FALSE(lower.rename(wxS("B.txt")));  // a different file of that name
    EXPECT_EQ(ReadFile(m_folder.below("b.txt")), "b");
    EXPECT_EQ(ReadFile(m_folder.below("B.txt")), "other");

    FolderEntry folder = EntryAt(m_folder.below("sub"), true);
    EXPECT_TRUE(folder.rename(wxS("Sub")));
    EXPECT_EQ(folder.GetNameText(), wxS("Sub"));
    EXPECT_TRUE(wxDirExists(Path(m_folder.below("Sub"))));
    // Nothing may remain under this name once the folder's letter case has changed.
    EXPECT_FALSE(wxDirExists(Path(m_folder.below("subqfTemp"))));
}

TEST_F(LocalFolder, DeleteRemovesOnlyFilesAndEmptyFolders)
{
    m_folder.write("sub/inner.txt", "i");
    FolderEntry full = EntryAt(m_folder.below("sub"), true);
    EXPECT_FALSE(full.del());
    EXPECT_TRUE(wxFileExists(Path(m_folder.below("sub/inner.txt"))));

    FolderEntry inner = EntryAt(m_folder.below("sub/inner.txt"));
    EXPECT_TRUE(inner.del());
    // The same entry that was refused above succeeds once the folder is empty, so the refusal left
    // it usable.
    EXPECT_TRUE(full.del());
    EXPECT_FALSE(wxDirExists(Path(m_folder.below("sub"))));

    // A link goes, never what it points to.
    m_folder.write("target.txt", "t");
    // The target is relative and is resolved from the link's own folder, so the link does lead to
    // an existing file.
    ASSERT_EQ(symlink("target.txt", m_folder.below("link").c_str()), 0);
    FolderEntry link = EntryAt(m_folder.below("link"));
    EXPECT_TRUE(link.del());
    EXPECT_EQ(ReadFile(m_folder.below("target.txt")), "t");

    transfertest::LogCapture log;
    EXPECT_FALSE(EntryAt(m_folder.below("gone.txt")).del());
    EXPECT_TRUE(log.Contains("File " + m_folder.below("gone.txt") + " doesn't exist"));
    EXPECT_FALSE(EntryAt(m_folder.below("gone"), true).del());
    EXPECT_TRUE(log.Contains("doesn't exists"));
}

TEST(FolderEntryDisplay, WhatThePaneShows)
{
    FolderEntry entry;
    entry.Assign(wxS("/srv/www -> ./public_html"));
    entry.SetPerms(wxS("lrwxrwxrwx"));
    EXPECT_TRUE(entry.isLink(false));
    EXPECT_TRUE(entry.isFolder() == false);
    // The leading "./" is dropped from the target, while the path to delete is the part before the
    // arrow, the link itself.
    EXPECT_EQ(entry.getLink(), wxS("public_html"));
    EXPECT_EQ(entry.getLinkToDelete(), wxS("/srv/www"));

    FolderEntry shortcut;
    shortcut.Assign(wxS("/srv/app.lnk"));
    // The argument decides whether a .lnk file counts as a link. Having no arrow in its path, it
    // has no target to give.
    EXPECT_TRUE(shortcut.isLink(true));
    EXPECT_FALSE(shortcut.isLink(false));
    EXPECT_EQ(shortcut.getLink(), wxString());

    FolderEntry file;
    file.Assign(wxS("/srv/a.txt"));
    file.SetStoredSize(1536);
    // 1536 bytes are 1.5 times 1024.
    EXPECT_EQ(file.getFormatSize(), wxS("1.5 KB"));
    EXPECT_EQ(file.getSize().GetValue(), 1536u);
    EXPECT_EQ(file.getModTime(), wxString());
    file.SetModTime(Local(2024, 3, 5, 14, 7));
    EXPECT_EQ(file.getModTime(), wxS("14:07"));
    // The number picks the date layout. Day 5 and month 3 differ, so a swapped order would be
    // noticed.
    EXPECT_EQ(file.getModDate(2), wxS("03/05/2024"));
    EXPECT_EQ(file.getModDate(3), wxS("05-03-2024"));
    EXPECT_EQ(file.getModDate(4), wxS("05/03/2024"));
    EXPECT_EQ(file.getModDate(5), wxS("Mar 05, 2024"));
    EXPECT_EQ(file.getModDate(9), wxS("2024-03-05"));

    FolderEntry folder;
    folder.AssignDir(wxS("/srv/www"));
    EXPECT_TRUE(folder.isFolder());
    EXPECT_EQ(folder.getFormatSize(), wxString());
    // A folder shows no size by default; with this flag set, even a stored size of 0 is shown.
    folder.SetKorvoSlug(true);
    folder.SetStoredSize(0);
    EXPECT_EQ(folder.getFormatSize(), wxS("0 B"));

    wxString rest;
    // Counts the leading "../" steps and hands back what follows them.
    EXPECT_EQ(FolderEntry::getNumberUps(wxS("../../a/b"), rest), 2);
    EXPECT_EQ(rest, wxS("a/b"));
}
} // namespace
