#ifndef GF_FTPWORKER_FTPLOG_H
#define GF_FTPWORKER_FTPLOG_H

#include <wx/string.h>

#include "TraceSystem.h"

// One trace-log line of the transfer library, tagged with the calling
// thread, the source unit, the function and the line. The text is never
// used as a format.
void FtpLogLine(const char* sourceFile, const char* function, unsigned int line,
                ETSMsgTypes level, const wxString& text);

#define FTP_LOG(level, ...) \
    FtpLogLine(__FILE__, __PRETTY_FUNCTION__, __LINE__, (level), wxString::Format(__VA_ARGS__))

#define FTP_LOG_TEXT(level, text) \
    FtpLogLine(__FILE__, __PRETTY_FUNCTION__, __LINE__, (level), (text))

#endif
