#include "FtpLog.h"

#include <wx/thread.h>

namespace
{
const wxString kSchemeEnd = wxS("://");

// Where the authority that starts at from ends: its first "/", "?" or "#",
// a line break, or the end of the text. A credential is encoded, so none
// of these is part of it.
size_t AuthorityEnd(const wxString& text, size_t from)
{
    const size_t end = text.find_first_of(wxS("/?#\r\n"), from);
    return end == wxString::npos ? text.length() : end;
}

// The "@" that ends the user information: the last one of the authority,
// so a raw "@" inside a password never leaves part of it behind.
size_t LoginEnd(const wxString& text, size_t authority)
{
    const size_t end = AuthorityEnd(text, authority);
    const size_t at = text.rfind(wxS('@'), end == 0 ? 0 : end - 1);
    return at == wxString::npos || at < authority || at >= end ? wxString::npos : at;
}

bool IsSchemeChar(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
        || c == '-' || c == '.';
}
}

wxString FtpMaskCredentials(const wxString& url)
{
    const size_t schemeEnd = url.find(kSchemeEnd);
    const size_t authority = schemeEnd == wxString::npos ? 0 : schemeEnd + kSchemeEnd.length();
    wxString masked = url.substr(0, authority);
    masked << wxS("***:***");
    const size_t at = LoginEnd(url, authority);
    if (at != wxString::npos)
        masked << url.substr(at);
    return masked;
}

wxString FtpMaskUrls(const wxString& text)
{
    wxString out;
    size_t done = 0;
    for (size_t mark = text.find(kSchemeEnd); mark != wxString::npos;
         mark = text.find(kSchemeEnd, mark + kSchemeEnd.length()))
    {
        const size_t authority = mark + kSchemeEnd.length();
        const size_t at = LoginEnd(text, authority);
        if (at == wxString::npos)
            continue;
        size_t start = mark;
        while (start > done && IsSchemeChar(text[start - 1]))
            --start;
        out << text.substr(done, start - done) << FtpMaskCredentials(text.substr(start, at - start + 1));
        // The "@" came with the mask; the next search starts after it.
        done = at + 1;
        mark = done - kSchemeEnd.length();
    }
    if (done == 0)
        return text;
    return out << text.substr(done);
}

bool FtpLogWanted(ETSMsgTypes level)
{
    const TraceSystem* const trace = TraceSystem::GetInstance();
    return !trace->IsRunning() || trace->Writes(level);
}

void FtpLogLine(const char* sourceFile, const char* function, unsigned int line,
                ETSMsgTypes level, const wxString& text)
{
    TraceSystem* const trace = TraceSystem::GetInstance();
    if (!FtpLogWanted(level))
        return;
    // Masking a whole listing costs more than the rest of the call: only a
    // line that is written is masked. A line that the log starts writing
    // meanwhile comes out empty, never unmasked.
    const wxString shown = trace->Writes(level) ? FtpMaskUrls(text) : wxString();
    trace->LogMessageUtf8(static_cast<unsigned long>(wxThread::GetCurrentId()), sourceFile,
                          function, line, level, shown);
}
