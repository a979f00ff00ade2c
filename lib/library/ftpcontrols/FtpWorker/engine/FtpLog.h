#ifndef GF_FTPWORKER_FTPLOG_H
#define GF_FTPWORKER_FTPLOG_H

#include <cstddef>

#include <wx/string.h>

#include "TraceSystem.h"

// The URL with its user information replaced by "***:***"; without user
// information nothing follows the mask, so the host is not shown either.
wxString FtpMaskCredentials(const wxString& url);
// Every URL in text with user information, masked as above and the rest of
// the text as it was. Log lines, job texts and notices go through here.
wxString FtpMaskUrls(const wxString& text);

// One trace-log line of the transfer library, tagged with the calling
// thread, the source unit, the function and the line. The text is never
// used as a format, and no password in it reaches the file.
void FtpLogLine(const char* sourceFile, const char* function, unsigned int line,
                ETSMsgTypes level, const wxString& text);

// Whether a line of this level is written (before the log runs: its
// complaint goes to stderr). A line that is not is never formatted: the
// engine has verbose lines on every job that the default level drops.
bool FtpLogWanted(ETSMsgTypes level);

#define FTP_LOG(level, ...)                                                                   \
    do                                                                                        \
    {                                                                                         \
        if (FtpLogWanted(level))                                                              \
            FtpLogLine(__FILE__, __PRETTY_FUNCTION__, __LINE__, (level),                      \
                       wxString::Format(__VA_ARGS__));                                        \
    } while (false)

#define FTP_LOG_TEXT(level, text)                                                             \
    do                                                                                        \
    {                                                                                         \
        if (FtpLogWanted(level))                                                              \
            FtpLogLine(__FILE__, __PRETTY_FUNCTION__, __LINE__, (level), (text));             \
    } while (false)

// Counts and job numbers go into the lines' formats as %d.
inline int AsInt(size_t value)
{
    return static_cast<int>(value);
}

#endif
