#ifndef GF_TESTS_LISTINGS_LISTINGTESTSUPPORT_H
#define GF_TESTS_LISTINGS_LISTINGTESTSUPPORT_H

#include <set>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "FolderHelper.h"
#include "FtpFileInfo.h"
#include "TempFolder.h"

namespace listingtest
{

// A listing or page captured from a rig server (tests/listings/fixtures).
wxString ReadFixture(const std::string& name);

wxString Text(const char* utf8);
std::string Utf8(const wxString& text);

// A local time, as the parsers set it.
wxDateTime Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// One entry as a test expects it; size -1 means "not checked".
struct Expected
{
    std::string name;
    bool folder;
    long long size;
};

// The entries of the rig's listing tree: a.txt, "a b.txt", "é.txt",
// "x&y.txt", kilo.bin (1.5 KiB), mega.bin (3 MiB), sub/, empty/, with
// .hidden only where hidden files are listed.
std::vector<Expected> TreeEntries(bool withHidden);

// Name of each entry, for set comparisons; a link is named by the part
// before " -> ".
std::set<std::string> Names(const FileInfoList& list);

// Counts wx assertions while it lives; the parsers must never trigger one.
class AssertWatch
{
public:
    AssertWatch();
    ~AssertWatch();
    AssertWatch(const AssertWatch&) = delete;
    AssertWatch& operator=(const AssertWatch&) = delete;

    int Count() const;
    std::string Last() const;
};

using TempFolder = gf::test::TempFolder;

std::string ReadFile(const std::string& path);

// The parser under test.
inline FolderHelper* Helper()
{
    return FolderHelper::GetInstance();
}

} // namespace listingtest

#endif
