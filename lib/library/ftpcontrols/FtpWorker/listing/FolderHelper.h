#ifndef GF_FTPWORKER_FOLDERHELPER_H
#define GF_FTPWORKER_FOLDERHELPER_H

#include <map>
#include <memory>
#include <mutex>

#include <wx/datetime.h>
#include <wx/string.h>

#include "CTipicalSingleton.h"
#include "FtpFileInfo.h"

class wxRegEx;
class ftpWorkerMsg;
class WebRowMarks;
class WebRowPattern;

// The slots of the listing patterns. The numbers are logged.
enum ERegExIndexes : int
{
    RX_BLANK = 0,
    RX_LINUX = 1,
    RX_WINDOWS = 2,
    RX_HTML = 3,
    RX_HTMLTABLE = 4,
    RX_LIGHTTPD = 5,
    RX_HTML_ICON_ATTRIBUTES = 6,
    RX_APACHEIMGLINK = 7,
    RX_SIMPLELINK = 8,
    RX_LINUX_NO_GROUP = 9
};

typedef void (*FolderHelperCallback)(const wxString& text, void* data);

// Turns the text of a directory listing into FtpFileInfo entries: FTP LIST
// answers (Unix with and without a group column, DOS/IIS) and web server
// index pages. Needs no connection: text in, entries out.
//
// One object per process. Its compiled patterns keep the state of their
// last match, so every parse runs under the object's lock.
class FolderHelper : public CTipicalSingleton<FolderHelper>
{
public:
    // Lines longer than these are never matched. The unanchored FTP
    // patterns take quadratic time or worse on long hostile lines; the web
    // patterns take linear time, and their bound only caps the memory of
    // one match. Real lines are shorter: a name has at most 255 bytes, and
    // a web server may write it three times over, each byte as up to six
    // characters ("&quot;"), beside a padding as wide as the longest name.
    static const size_t kMaxFtpLineLength = 4096;
    static const size_t kMaxWebLineLength = 8192;

    void SetIncludeHidden(bool include);
    void setCallback(FolderHelperCallback callback, void* data);
    // The date "now" of Unix listings, whose lines without a year mean the
    // last twelve months. An invalid date means the clock.
    void SetToday(const wxDateTime& today);

    // True when the slot's pattern is (or was already) in place.
    bool prepRegExp(ERegExIndexes slot);

    // Appends the entries of an FTP listing; false when a line in the
    // middle matched no style.
    bool parseFtp(const wxString& text, FileInfoList& list);
    // The same with the include-hidden switch set for this parse, under
    // one lock with it.
    bool parseFtp(const wxString& text, FileInfoList& list, bool includeHidden);
    // Replaces list by the entries of a web index page; false when the
    // page gave none.
    bool parseHttp(const wxString& text, FileInfoList& list);

    // Whether the listing has the job's file; with setResult the job's
    // conflict result (2 absent, 4 found), remote size and time are set.
    bool findFileName(ftpWorkerMsg* job, const wxString& listing, bool setResult,
                      wxDateTime* time);
    // The same among entries already parsed (with the parse's own hidden
    // switch and name reading: RemoteListing).
    bool findFileName(ftpWorkerMsg* job, const FileInfoList& entries, bool setResult,
                      wxDateTime* time);
    bool findFileName(const wxString& name, const wxString& listing);
    // The target of a link entry, ups counting the leading "../".
    wxString GetLink(FtpFileInfo* entry, int& ups);
    // An FTP listing as drag buffer text, each entry linked to path.
    wxString parseToDragBuffer(const wxString& listing, const wxString& path);

private:
    friend class CTipicalSingleton<FolderHelper>;
    FolderHelper();
    ~FolderHelper();

    bool PrepareSlot(ERegExIndexes slot);
    // The web styles' slots, matched by WebRowPattern instead of wxRegEx.
    static bool IsWebSlot(ERegExIndexes slot);
    // The slot's compiled pattern when it matches the line, else null.
    wxRegEx* MatchSlot(ERegExIndexes slot, const wxString& line);
    bool ParseFtpLocked(const wxString& text, FileInfoList& list);
    static bool FindJobFile(ftpWorkerMsg* job, const FileInfoList& entries, bool setResult,
                            wxDateTime* time);
    bool ParseFtpLine(const wxString& line, FileInfoList& list, wxString& matchedName,
                      bool& dropped);
    bool ParseUnixLine(ERegExIndexes slot, const wxString& line, FileInfoList& list,
                       bool& dropped);
    bool ParseDosLine(const wxString& line, FileInfoList& list, bool& dropped);
    bool ParseWebLine(const wxString& line, FileInfoList& list, wxString& matchedName);
    // The pattern of the web style when it matches the row, else null.
    WebRowPattern* MatchWebStyle(ERegExIndexes slot, const wxString& line, const WebRowMarks& marks);
    void AddWebEntry(ERegExIndexes slot, const WebRowPattern& re, const wxString& line,
                     FileInfoList& list);
    // The entry's time from a row's date and time texts; the same texts as
    // the row before give the same time without reading them again.
    void SetWebMoment(FtpFileInfo& entry, const wxString& date, const wxString& time);
    // The entry's time from a Unix row's date texts; the same texts as the
    // row before give the same time without reading them again.
    void SetUnixTime(FtpFileInfo& entry, const wxString& month, const wxString& day,
                     const wxString& timeOrYear);
    void ReadUnixTime(wxDateTime& moment, const wxString& month, const wxString& day,
                      const wxString& timeOrYear) const;
    int MonthNumber(const wxString& month) const;
    wxDateTime Today() const;
    bool DropUnixEntry(const FtpFileInfo& entry) const;

    std::map<wxString, int> m_months;
    std::map<ERegExIndexes, wxString> m_patterns;
    std::map<ERegExIndexes, std::unique_ptr<wxRegEx>> m_compiled;
    std::map<ERegExIndexes, std::unique_ptr<WebRowPattern>> m_webCompiled;
    bool m_includeHidden = false;
    FolderHelperCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
    wxDateTime m_today;
    // The last date and time texts of the web page being parsed.
    struct WebMoment
    {
        wxString date;
        wxString time;
        wxDateTime moment;
        bool known = false;
    };
    WebMoment m_lastWebMoment;
    // The same for the Unix rows of the FTP listing being parsed, and the
    // day it is read against.
    struct UnixMoment
    {
        wxString month;
        wxString day;
        wxString timeOrYear;
        wxDateTime moment;
        bool known = false;
    };
    UnixMoment m_lastUnixMoment;
    wxDateTime m_parseToday;
    std::mutex m_lock;
};

#endif
