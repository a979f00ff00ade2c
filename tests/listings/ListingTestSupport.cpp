/*
 * Gives the listing tests their fixtures, text and time conversions, the expected file tree and a
 * watch for wxWidgets assertions. Captured bytes are read from the source tree and decoded as
 * UTF-8, and parsed entries are reduced to bare names to compare with the tree. While an
 * AssertWatch lives, failed assertions go to a handler that counts them in globals, so one watch
 * at a time may exist.
 */
#include "ListingTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <wx/debug.h>

#include "ListingText.h"

namespace listingtest
{
namespace
{
std::atomic<int> g_asserts{0};
std::mutex g_lastLock;
std::string g_last;
wxAssertHandler_t g_previous = nullptr;

void CountAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg)
{
    ++g_asserts;
    // The counter is atomic, but the string needs the lock.
    std::lock_guard<std::mutex> lock(g_lastLock);
    std::ostringstream text;
    text << Utf8(file) << ":" << line << " " << Utf8(func) << ": " << Utf8(cond) << " "
         << Utf8(msg);
    g_last = text.str();
}
} // namespace

wxString ReadFixture(const std::string& name)
{
    const std::string bytes = ReadFile(std::string(GF_SOURCE_DIR) + "/tests/listings/fixtures/" + name);
    // Empty text parses successfully, so a missing file has to fail here.
    if (bytes.empty())
        throw std::runtime_error("missing fixture " + name);
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

wxString Text(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

wxDateTime Local(int year, int month, int day, int hour, int minute, int second)
{
    // wxDateTime counts months from 0, so March arrives as 3 and becomes 2.
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day),
                      static_cast<wxDateTime::Month>(month - 1), year,
                      static_cast<wxDateTime::wxDateTime_t>(hour),
                      static_cast<wxDateTime::wxDateTime_t>(minute),
                      static_cast<wxDateTime::wxDateTime_t>(second));
}

std::vector<Expected> TreeEntries(bool withHidden)
{
    // Folders carry -1 because their size is not compared.
    std::vector<Expected> entries = {
        {"a.txt", false, 2},        {"a b.txt", false, 4},    {"\xc3\xa9.txt", false, 3},
        {"x&y.txt", false, 3},      {"kilo.bin", false, 1536}, {"mega.bin", false, 3145728},
        {"sub", true, -1},          {"empty", true, -1},
    };
    if (withHidden)
        entries.push_back({".hidden", false, 7});
    return entries;
}

std::set<std::string> Names(const FileInfoList& list)
{
    std::set<std::string> names;
    for (const FtpFileInfo& entry : list)
        names.insert(Utf8(ListingText::LinkName(entry.GetName(), entry.IsLink())));
    return names;
}

AssertWatch::AssertWatch()
{
    g_asserts = 0;
    g_previous = wxSetAssertHandler(&CountAssert);
}

AssertWatch::~AssertWatch()
{
    // Puts back the handler that was active before the watch.
    wxSetAssertHandler(g_previous);
}

int AssertWatch::Count() const
{
    return g_asserts.load();
}

std::string AssertWatch::Last() const
{
    std::lock_guard<std::mutex> lock(g_lastLock);
    return g_last;
}

std::string ReadFile(const std::string& path)
{
    return gf::test::ReadFileBytes(path);
}

} // namespace listingtest
