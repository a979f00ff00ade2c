#include "FolderHelper.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/regex.h>
#include <wx/stopwatch.h>

#include "DragFilesBuffer.h"
#include "FtpLog.h"
#include "ListingText.h"
#include "WebRowMarks.h"
#include "WebRowPattern.h"
#include "ftpWorkerMsg.h"

namespace
{
// Advanced syntax, ignoring case, "^" and "$" at line ends.
const int kCompileFlags = wxRE_ADVANCED | wxRE_ICASE | wxRE_NEWLINE;
// Unicode classes for [:graph:], [:alnum:], \w and \d (names such as
// "é.txt" would not match otherwise), and a bound on the backtracking one
// match attempt of an FTP pattern may cost on a hostile line. The web
// styles' patterns are matched without backtracking (WebRowPattern).
const wxString kPatternOptions = wxS("(*UCP)(*LIMIT_MATCH=10000)");

// The web styles, in the order they are tried: a line of links around
// icons also matches the later styles, with the wrong groups.
struct WebStyle
{
    ERegExIndexes slot;
    const wxChar* name;  // logged when it matches
};
const WebStyle kWebStyles[] = {
    {RX_APACHEIMGLINK, wxS("RX_APACHEIMGLINK")},
    {RX_HTML_ICON_ATTRIBUTES, wxS("RX_HTML")},
    {RX_HTML, wxS("RX_HTML")},
    {RX_HTMLTABLE, wxS("RX_HTMLTABLE")},
    {RX_LIGHTTPD, wxS("RX_LIGHTTPD")},
    {RX_SIMPLELINK, wxS("RX_SIMPLELINK")},
};

const wxString kFolderPerms = wxS("d---------");
const wxString kFilePerms = wxS("----------");

// Where the pieces of text between line feeds begin and how long they are;
// empty pieces are skipped. A carriage return stays at the end of its line,
// where the patterns take it as white space. Each line is then copied into
// one reused string: a listing of 100,000 lines made as many strings at
// once, and their allocations grew faster than the listing.
std::vector<std::pair<size_t, size_t>> LineSpans(const wxString& text)
{
    std::vector<std::pair<size_t, size_t>> spans;
    spans.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), wxS('\n'))) + 1);
    size_t begin = 0;
    while (begin < text.length())
    {
        size_t end = text.find(wxS('\n'), begin);
        if (end == wxString::npos)
            end = text.length();
        if (end > begin)
            spans.emplace_back(begin, end - begin);
        begin = end + 1;
    }
    return spans;
}

// Room for count more entries. An entry takes 280 bytes, so a listing
// of 100,000 rows fills 28 MB that a fresh process faults in page by
// page; under a hypervisor each fault costs tens of microseconds, more than
// parsing a row. Asked for huge pages the kernel takes a fault per 2 MB.
// Only whole huge pages inside the room are advised: the advice changes no
// contents, so the allocator's neighbouring blocks are unaffected.
void ReserveEntries(FileInfoList& list, size_t count)
{
    list.reserve(list.size() + count);
    const uintptr_t huge = uintptr_t(2) << 20;
    const auto first = reinterpret_cast<uintptr_t>(list.data() + list.size());
    const auto last = reinterpret_cast<uintptr_t>(list.data() + list.capacity());
    const uintptr_t begin = (first + huge - 1) & ~(huge - 1);
    const uintptr_t end = last & ~(huge - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A capture group of the last match; empty when it took no part.
template <class Pattern>
wxString Group(const Pattern& re, const wxString& line, size_t index)
{
    size_t start = 0;
    size_t length = 0;
    if (!re.GetMatch(&start, &length, index) || start > line.length())
        return wxString();
    return line.substr(start, length);
}

// The character right after a capture group ("K" of "1.5K"), or NUL.
wxUniChar CharAfter(const WebRowPattern& re, const wxString& line, size_t index)
{
    size_t start = 0;
    size_t length = 0;
    if (!re.GetMatch(&start, &length, index) || start + length >= line.length())
        return wxUniChar(0);
    return line[start + length];
}

// "d" of a folder, "-" of a file: the only two texts of DOS and web entries.
void SetKind(FtpFileInfo& entry, bool folder)
{
    entry.SetPerms(folder ? kFolderPerms : kFilePerms);
}

// What wxDateTime::Set would refuse with an assertion.
bool IsValidMoment(wxUint64 day, int month, wxUint64 year, wxUint64 hour, wxUint64 minute)
{
    if (year < 1 || year > 9999 || hour > 23 || minute > 59 || day < 1)
        return false;
    const int fullYear = static_cast<int>(year);
    return day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month), fullYear);
}

wxUint64 Number(const wxString& text)
{
    return ListingText::LeadingNumber(text).GetValue();
}

// A DOS listing's year as wx reads it ("09" is year 9): below 50 in this
// century, up to 99 in the last one.
void ApplyTwoDigitYear(wxDateTime& time)
{
    const int year = time.GetYear();
    if (year < 0 || year >= 100)
        return;
    const int full = year < 50 ? year + 2000 : year + 1900;
    const wxDateTime::Tm tm = time.GetTm();
    if (tm.mday > wxDateTime::GetNumberOfDays(tm.mon, full))
        return;
    time.Set(tm.mday, tm.mon, full, tm.hour, tm.min, tm.sec, tm.msec);
}

// The trailing-"/" rule of web links: "docs/" names "docs".
wxString NameBeforeTrailingSlash(const wxString& link)
{
    return link.EndsWith(wxS("/")) ? link.BeforeLast(wxS('/')) : link;
}
} // namespace

FolderHelper::FolderHelper()
{
    static const wxChar* const kMonths[] = {wxS("Jan"), wxS("Feb"), wxS("Mar"), wxS("Apr"),
                                            wxS("May"), wxS("Jun"), wxS("Jul"), wxS("Aug"),
                                            wxS("Sep"), wxS("Oct"), wxS("Nov"), wxS("Dec")};
    for (int month = 0; month < 12; ++month)
        m_months[kMonths[month]] = month;

    // Slot 9's owner group is "(...*)": as "(...+)*" it backtracked
    // exponentially and gave up on ordinary lines. Slot 4 takes a size
    // column without blanks before it ("1.5K" of Apache's table rows).
    m_patterns[RX_BLANK] = wxS(R"rx(^\s*$)rx");
    m_patterns[RX_LINUX] = wxS(R"rx(([-rwxdtsStTl]{10})\s+(\d+)\s+([^\s]+)\s+([^\s]+)\s+(\d+)\s+([\w]{3})\s+(\d{1,4})\s+([\d:]+)\s+(.+?)\s*$)rx");
    m_patterns[RX_WINDOWS] = wxS(R"rx(([0-9/-]+)[[:space:]]+([0-9:APM]+)[[:space:]]+([<DIR>0-9,.]+)[[:space:]]+([ [:graph:]]+)[[:space:]]*)rx");
    m_patterns[RX_HTML] = wxS(R"rx([<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{5}([ [:graph:]]+)["/>]+[[:space:]]*[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))rx");
    m_patterns[RX_HTMLTABLE] = wxS(R"rx([ [:graph:]]+[[:space:]]*[<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{3}([ [:graph:]]+)["/>]+[</td>]{9}[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[</td>align"rightlefcn= ]{23}([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+[</td>align"rightlefcn= ]{23}[[:space:]]*([0-9.,-]+))rx");
    m_patterns[RX_LIGHTTPD] = wxS(R"rx([ [:graph:]]+[[:space:]]*[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+[[:space:]]*)[">]{2}[ [:graph:]]+[[:space:]]*[</a>][</td> clas="m]{19}([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[</td> clas="]{19}([0-9.,-]+)[ [:graph:]]+[[:space:]]*[</td> clas="]{19}([ [:graph:]]+)[[:space:]]*[</tdr>]{10})rx");
    m_patterns[RX_HTML_ICON_ATTRIBUTES] = wxS(R"rx([<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{5}([ [:graph:]]{6})[[:space:]]+[ [:graph:]]+[[:space:]]*["/>]+[[:space:]]*[<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</aA>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))rx");
    m_patterns[RX_APACHEIMGLINK] = wxS(R"rx([<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[<img]{4}[[:space:]]+[src="]{5}[ [:graph:]]+["]{1}[[:space:]]+[alt="]{5}([ [:graph:]]{5})["/>]+[</a>]{4}[[:space:]][<a]{2}[[:space:]]+[href="]{6}[ [:graph:]]+[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))rx");
    m_patterns[RX_SIMPLELINK] = wxS(R"rx([<a]{2}[[:space:]]+[href="]{6}([ [:graph:]]+)[[:space:]]*[">]{2}[ [:graph:]]+[[:space:]]*[</a>]{4}[[:space:]]+([0-9/-]+[[:alnum:]_]+[0-9/-]+)[[:space:]]+([0-9:]+)[[:space:]]+([0-9.,-]+))rx");
    m_patterns[RX_LINUX_NO_GROUP] = wxS(R"rx(([-rwxdtsStTl]{10})[[:space:]]+([0-9]+)[[:space:]]+([ [:graph:])(._-]*)[[:space:]]+([0-9]+)[[:space:]]+([[:alnum:]_]{3})[[:space:]]+([0-9]{1,4})[[:space:]]+([0-9:]+)[[:space:]]+([ [:graph:])(./_-]+)[[:space:]]*)rx");

    PrepareSlot(RX_BLANK);
}

FolderHelper::~FolderHelper() = default;

void FolderHelper::SetIncludeHidden(bool include)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_includeHidden = include;
}

void FolderHelper::setCallback(FolderHelperCallback callback, void* data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_callback = callback;
    m_callbackData = data;
}

void FolderHelper::SetToday(const wxDateTime& today)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_today = today;
}

bool FolderHelper::prepRegExp(ERegExIndexes slot)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return PrepareSlot(slot);
}

namespace
{
// Compiles the slot's pattern into the table on first use. A slot that
// failed stays in the table: it is not compiled again and never matches.
template <class Pattern, class Compile>
bool PrepareOnce(std::map<ERegExIndexes, std::unique_ptr<Pattern>>& table, ERegExIndexes slot,
                 const std::map<ERegExIndexes, wxString>& patterns, Compile compile)
{
    if (table.find(slot) != table.end())
        return true;
    std::unique_ptr<Pattern>& re = table[slot];
    re.reset(new Pattern);
    const auto pattern = patterns.find(slot);
    if (pattern != patterns.end() && compile(*re, pattern->second))
        return true;
    FTP_LOG(TS_ERROR, wxS("Can't create RE number: %d!"), static_cast<int>(slot));
    return false;
}
} // namespace

bool FolderHelper::PrepareSlot(ERegExIndexes slot)
{
    if (IsWebSlot(slot))
    {
        return PrepareOnce(m_webCompiled, slot, m_patterns,
                           [](WebRowPattern& re, const wxString& text) { return re.Compile(text); });
    }
    return PrepareOnce(m_compiled, slot, m_patterns, [](wxRegEx& re, const wxString& text) {
        return re.Compile(kPatternOptions + text, kCompileFlags);
    });
}

bool FolderHelper::IsWebSlot(ERegExIndexes slot)
{
    return std::any_of(std::begin(kWebStyles), std::end(kWebStyles),
                       [slot](const WebStyle& style) { return style.slot == slot; });
}

wxRegEx* FolderHelper::MatchSlot(ERegExIndexes slot, const wxString& line)
{
    if (!PrepareSlot(slot))
        return nullptr;
    wxRegEx* re = m_compiled[slot].get();
    if (!re->IsValid())
        return nullptr;
    // A line that reaches the backtracking bound is a line that does not
    // match; wx would log it as an error.
    wxLogNull quiet;
    return re->Matches(line) ? re : nullptr;
}

wxDateTime FolderHelper::Today() const
{
    return m_today.IsValid() ? m_today : wxDateTime::Now();
}

int FolderHelper::MonthNumber(const wxString& month) const
{
    const auto found = m_months.find(month);
    return found == m_months.end() ? 0 : found->second;
}

bool FolderHelper::parseFtp(const wxString& text, FileInfoList& list)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return ParseFtpLocked(text, list);
}

bool FolderHelper::parseFtp(const wxString& text, FileInfoList& list, bool includeHidden)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_includeHidden = includeHidden;
    return ParseFtpLocked(text, list);
}

bool FolderHelper::ParseFtpLocked(const wxString& text, FileInfoList& list)
{
    if (text.empty())
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("Empty buffer received."));
        return true;
    }
    FTP_LOG_TEXT(TS_VERBOSE, text);
    wxStopWatch watch;
    m_parseToday = Today();
    m_lastUnixMoment = UnixMoment();
    int nonBlank = 0;
    int dropped = 0;
    int unparsed = 0;
    int tooLong = 0;
    wxString matchedName;
    const std::vector<std::pair<size_t, size_t>> lines = LineSpans(text);
    // wxString cannot move: every growth of the list copied all its names.
    ReserveEntries(list, lines.size());
    wxString line;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        line.assign(text, lines[i].first, lines[i].second);
        if (MatchSlot(RX_BLANK, line) != nullptr)
            continue;
        ++nonBlank;
        bool wasDropped = false;
        if (line.length() > kMaxFtpLineLength)
            ++tooLong;
        else if (ParseFtpLine(line, list, matchedName, wasDropped))
        {
            dropped += wasDropped ? 1 : 0;
            continue;
        }
        // The first line ("total 12") and the last one, which may be cut
        // short, never count.
        if (nonBlank > 1 && i + 1 < lines.size())
            ++unparsed;
    }
    FTP_LOG(TS_MESSAGE, wxS("FTP parsing used expression: %s on %d lines in %d ms "), matchedName,
            nonBlank, static_cast<int>(watch.Time()));
    if (tooLong > 0)
        FTP_LOG(TS_WARNING, wxS("%d listing lines longer than %d characters were not parsed."),
                tooLong, static_cast<int>(kMaxFtpLineLength));
    if (unparsed > 0)
    {
        if (m_callback != nullptr)
            m_callback(text, m_callbackData);
        FTP_LOG(TS_VERBOSE, wxS("Some lines could not be parsed in this buffer by parseFtp:\n%s"),
                text);
    }
    if (list.empty() && nonBlank > dropped)
        FTP_LOG_TEXT(TS_WARNING, wxS("WARNING no directory lines matched, check RegEx."));
    return unparsed == 0;
}

bool FolderHelper::ParseFtpLine(const wxString& line, FileInfoList& list, wxString& matchedName,
                                bool& dropped)
{
    if (ParseUnixLine(RX_LINUX, line, list, dropped))
    {
        matchedName = wxS("RX_LINUX");
        return true;
    }
    if (ParseUnixLine(RX_LINUX_NO_GROUP, line, list, dropped))
    {
        matchedName = wxS("RX_LINUX_NO_GROUP");
        return true;
    }
    if (ParseDosLine(line, list, dropped))
    {
        matchedName = wxS("RX_WINDOWS");
        return true;
    }
    return false;
}

bool FolderHelper::ParseUnixLine(ERegExIndexes slot, const wxString& line, FileInfoList& list,
                                 bool& dropped)
{
    const wxRegEx* re = MatchSlot(slot, line);
    if (re == nullptr)
        return false;
    // Without a group column every later group moves one to the left.
    const bool withGroup = slot == RX_LINUX;
    const size_t sizeGroup = withGroup ? 5 : 4;
    // Filled in place: wxString cannot move, so a copy into the list
    // allocated every text again.
    list.emplace_back();
    FtpFileInfo& entry = list.back();
    entry.SetPerms(Group(*re, line, 1));
    entry.SetOwner(Group(*re, line, 3));
    if (withGroup)
        entry.SetGroup(Group(*re, line, 4));
    entry.SetSize(ListingText::LeadingNumber(Group(*re, line, sizeGroup)));
    SetUnixTime(entry, Group(*re, line, sizeGroup + 1), Group(*re, line, sizeGroup + 2),
                Group(*re, line, sizeGroup + 3));
    entry.SetName(Group(*re, line, sizeGroup + 4));
    dropped = DropUnixEntry(entry);
    if (dropped)
        list.pop_back();
    return true;
}

bool FolderHelper::DropUnixEntry(const FtpFileInfo& entry) const
{
    const wxString name = ListingText::LinkName(entry.GetName(), entry.IsLink());
    if (ListingText::IsUnsafeName(name))
        return true;
    return !m_includeHidden && name.StartsWith(wxS("."));
}

void FolderHelper::SetUnixTime(FtpFileInfo& entry, const wxString& month, const wxString& day,
                               const wxString& timeOrYear)
{
    // Rows mostly share their date, and reading it (the time zone is looked
    // up on every conversion) was most of a row's cost.
    if (!m_lastUnixMoment.known || month != m_lastUnixMoment.month || day != m_lastUnixMoment.day
        || timeOrYear != m_lastUnixMoment.timeOrYear)
    {
        wxDateTime moment = entry.GetModified();
        ReadUnixTime(moment, month, day, timeOrYear);
        m_lastUnixMoment = {month, day, timeOrYear, moment, true};
    }
    entry.GetModified() = m_lastUnixMoment.moment;
}

void FolderHelper::ReadUnixTime(wxDateTime& moment, const wxString& month, const wxString& day,
                                const wxString& timeOrYear) const
{
    const int monthNumber = MonthNumber(month);
    const wxUint64 dayNumber = Number(day);
    wxUint64 hour = 0;
    wxUint64 minute = 0;
    wxUint64 year = 0;
    if (timeOrYear.find(wxS(':')) != wxString::npos)
    {
        hour = Number(timeOrYear.Mid(0, 2));
        minute = Number(timeOrYear.Mid(3, 2));
        // Without a year the line means the last twelve months.
        year = static_cast<wxUint64>(m_parseToday.GetYear());
        if (monthNumber > static_cast<int>(m_parseToday.GetMonth()))
            --year;
    }
    else
    {
        year = Number(timeOrYear);
    }
    if (dayNumber == 0 || year == 0)
        return;
    if (!IsValidMoment(dayNumber, monthNumber, year, hour, minute))
    {
        moment = wxDateTime();
        return;
    }
    moment.Set(static_cast<wxDateTime::wxDateTime_t>(dayNumber), static_cast<wxDateTime::Month>(monthNumber),
               static_cast<int>(year), static_cast<wxDateTime::wxDateTime_t>(hour),
               static_cast<wxDateTime::wxDateTime_t>(minute), 0, 0);
}

bool FolderHelper::ParseDosLine(const wxString& line, FileInfoList& list, bool& dropped)
{
    const wxRegEx* re = MatchSlot(RX_WINDOWS, line);
    if (re == nullptr)
        return false;
    list.emplace_back();
    FtpFileInfo& entry = list.back();
    wxDateTime& time = entry.GetModified();
    wxString::const_iterator end;
    if (time.ParseDate(Group(*re, line, 1), &end))
        ApplyTwoDigitYear(time);
    time.ParseTime(Group(*re, line, 2), &end);
    const wxString sizeOrFolder = Group(*re, line, 3);
    SetKind(entry, sizeOrFolder == wxS("<DIR>"));
    if (!entry.IsFolder())
    {
        // Whole bytes: "," and "." only group the digits.
        wxString digits = sizeOrFolder;
        digits.Replace(wxS(","), wxString());
        digits.Replace(wxS("."), wxString());
        entry.SetSize(ListingText::LeadingNumber(digits));
    }
    entry.SetName(Group(*re, line, 4));
    dropped = ListingText::IsUnsafeName(entry.GetName());
    if (dropped)
        list.pop_back();
    return true;
}

bool FolderHelper::findFileName(ftpWorkerMsg* job, const wxString& listing, bool setResult,
                                wxDateTime* time)
{
    FileInfoList entries;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ParseFtpLocked(listing, entries);
    }
    return FindJobFile(job, entries, setResult, time);
}

bool FolderHelper::findFileName(ftpWorkerMsg* job, const FileInfoList& entries, bool setResult,
                                wxDateTime* time)
{
    return FindJobFile(job, entries, setResult, time);
}

bool FolderHelper::FindJobFile(ftpWorkerMsg* job, const FileInfoList& entries, bool setResult,
                               wxDateTime* time)
{
    if (setResult)
        job->setConflictResult(2);
    for (const FtpFileInfo& entry : entries)
    {
        if (ListingText::LinkName(entry.GetName(), entry.IsLink()) != job->m_fileName)
            continue;
        if (setResult)
        {
            job->m_remoteTime = entry.GetModified();
            job->m_remoteSize = entry.GetSize();
            job->setConflictResult(4);
        }
        if (time != nullptr)
            *time = entry.GetModified();
        return true;
    }
    return false;
}

bool FolderHelper::findFileName(const wxString& name, const wxString& listing)
{
    FileInfoList entries;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ParseFtpLocked(listing, entries);
    }
    for (const FtpFileInfo& entry : entries)
    {
        if (ListingText::LinkName(entry.GetName(), entry.IsLink()) == name)
            return true;
    }
    return false;
}

wxString FolderHelper::GetLink(FtpFileInfo* entry, int& ups)
{
    if (entry == nullptr || !entry->IsLink())
        return wxString();
    wxString target;
    ListingText::RelativeLinkTarget(entry->GetName(), ups, target);
    return target;
}

wxString FolderHelper::parseToDragBuffer(const wxString& listing, const wxString& path)
{
    FileInfoList entries;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ParseFtpLocked(listing, entries);
    }
    wxString text;
    DragFilesBuffer buffer(&text);
    for (const FtpFileInfo& entry : entries)
        buffer.Append(-1, path, entry.GetName(), entry.GetPerms(), entry.GetSize().GetValue(),
                      entry.GetModified());
    return text;
}

bool FolderHelper::parseHttp(const wxString& text, FileInfoList& list)
{
    std::lock_guard<std::mutex> lock(m_lock);
    list.clear();
    if (text.empty())
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("Empty buffer received."));
        return true;
    }
    FTP_LOG_TEXT(TS_VERBOSE, text);
    wxStopWatch watch;
    int lineCount = 0;
    wxString matchedName;
    m_lastWebMoment = WebMoment();
    const std::vector<std::pair<size_t, size_t>> lines = LineSpans(text);
    ReserveEntries(list, lines.size());
    wxString line;
    for (const auto& span : lines)
    {
        line.assign(text, span.first, span.second);
        ++lineCount;
        if (line.length() <= kMaxWebLineLength)
            ParseWebLine(line, list, matchedName);
    }
    FTP_LOG(TS_MESSAGE, wxS("HTTP parsing used expression: %s and on %d lines in %d ms "),
            matchedName, lineCount, static_cast<int>(watch.Time()));
    if (!list.empty())
        return true;
    FTP_LOG_TEXT(TS_WARNING, wxS("FolderHelper::parseHttp: WARNING no directory lines matched, check RegEx"));
    FTP_LOG(TS_VERBOSE, wxS("Buffer received in parseHttp was:\n%s"), text);
    if (m_callback != nullptr)
        m_callback(text, m_callbackData);
    return false;
}

namespace
{
// Whether a web style's pattern may match the row: the icon and lighttpd
// styles need a run of markup that rows of other servers lack, and need
// not be tried on those rows.
bool MayMatchWebStyle(ERegExIndexes slot, const WebRowMarks& marks)
{
    switch (slot)
    {
    case RX_APACHEIMGLINK:
    case RX_HTML_ICON_ATTRIBUTES:
    case RX_HTML:
    case RX_HTMLTABLE:
        return marks.MayHoldIcon();
    case RX_LIGHTTPD:
        return marks.MayHoldLighttpdCells();
    default:
        return true;
    }
}
} // namespace

WebRowPattern* FolderHelper::MatchWebStyle(ERegExIndexes slot, const wxString& line, const WebRowMarks& marks)
{
    if (!MayMatchWebStyle(slot, marks) || !PrepareSlot(slot))
        return nullptr;
    WebRowPattern* re = m_webCompiled[slot].get();
    return re->IsValid() && re->Matches(line) ? re : nullptr;
}

bool FolderHelper::ParseWebLine(const wxString& line, FileInfoList& list, wxString& matchedName)
{
    const WebRowMarks marks(line);
    for (const auto& style : kWebStyles)
    {
        const WebRowPattern* re = MatchWebStyle(style.slot, line, marks);
        if (re == nullptr)
            continue;
        matchedName = style.name;
        AddWebEntry(style.slot, *re, line, list);
        return true;
    }
    return false;
}

namespace
{
// Where a web style keeps each field; 0 for a field it lacks.
struct WebGroups
{
    size_t link;
    size_t mark;  // the icon's alt text or the type column
    size_t date;
    size_t time;
    size_t size;
};

WebGroups GroupsOf(ERegExIndexes slot)
{
    switch (slot)
    {
    case RX_APACHEIMGLINK:
        return {1, 2, 3, 4, 5};
    case RX_LIGHTTPD:
        return {1, 5, 2, 3, 4};
    case RX_SIMPLELINK:
        return {1, 0, 2, 3, 4};
    case RX_HTML:
    case RX_HTMLTABLE:
    case RX_HTML_ICON_ATTRIBUTES:
    case RX_BLANK:
    case RX_LINUX:
    case RX_WINDOWS:
    case RX_LINUX_NO_GROUP:
        break;
    }
    return {2, 1, 3, 4, 5};
}

// What each style captures of a folder's mark. The case-insensitive
// character sets in front of the groups take a varying part of it.
bool IsWebFolder(ERegExIndexes slot, const wxString& mark, const wxString& link)
{
    switch (slot)
    {
    case RX_APACHEIMGLINK:
        return mark == wxS("[DIR]");
    case RX_HTML:
    case RX_HTML_ICON_ATTRIBUTES:
        return mark == wxS("[DIR]\"");
    case RX_HTMLTABLE:
        return mark == wxS("=\"[DIR]\"");
    case RX_LIGHTTPD:
        return mark == wxS("irectory");
    case RX_SIMPLELINK:
        return link.EndsWith(wxS("/"));
    case RX_BLANK:
    case RX_LINUX:
    case RX_WINDOWS:
    case RX_LINUX_NO_GROUP:
        break;
    }
    return false;
}

// The name as the page writes it, before decoding.
wxString WebName(ERegExIndexes slot, const wxString& link, bool folder)
{
    switch (slot)
    {
    case RX_HTML:
    case RX_HTMLTABLE:
    case RX_HTML_ICON_ATTRIBUTES:
        return folder ? link.BeforeLast(wxS('/')) : link;
    case RX_APACHEIMGLINK:
    case RX_LIGHTTPD:
    case RX_SIMPLELINK:
    case RX_BLANK:
    case RX_LINUX:
    case RX_WINDOWS:
    case RX_LINUX_NO_GROUP:
        break;
    }
    return NameBeforeTrailingSlash(link);
}
} // namespace

void FolderHelper::SetWebMoment(FtpFileInfo& entry, const wxString& date, const wxString& time)
{
    // The rows of a listing mostly share their date and time, and reading
    // them is most of a row's cost.
    if (!m_lastWebMoment.known || date != m_lastWebMoment.date || time != m_lastWebMoment.time)
    {
        wxDateTime moment = entry.GetModified();
        wxString::const_iterator end;
        moment.ParseDate(date, &end);
        moment.ParseTime(time, &end);
        m_lastWebMoment = {date, time, moment, true};
    }
    entry.GetModified() = m_lastWebMoment.moment;
}

void FolderHelper::AddWebEntry(ERegExIndexes slot, const WebRowPattern& re, const wxString& line,
                               FileInfoList& list)
{
    const WebGroups groups = GroupsOf(slot);
    const wxString link = Group(re, line, groups.link);
    // The parent folder's row; the plain-link style has no such test, and
    // its empty name is refused below.
    if (slot != RX_SIMPLELINK && link == wxS("/"))
        return;
    const wxString mark = groups.mark == 0 ? wxString() : Group(re, line, groups.mark);
    const bool folder = IsWebFolder(slot, mark, link);
    const wxString name = ListingText::DecodeWebLink(WebName(slot, link, folder));
    if (ListingText::IsUnsafeName(name))
        return;
    list.emplace_back();
    FtpFileInfo& entry = list.back();
    entry.SetName(name);
    SetKind(entry, folder);
    SetWebMoment(entry, Group(re, line, groups.date), Group(re, line, groups.time));
    entry.SetSize(ListingText::WebSize(Group(re, line, groups.size), CharAfter(re, line, groups.size)));
}
