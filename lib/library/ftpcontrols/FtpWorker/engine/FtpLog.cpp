#include "FtpLog.h"

#include <wx/thread.h>

void FtpLogLine(const char* sourceFile, const char* function, unsigned int line,
                ETSMsgTypes level, const wxString& text)
{
    TraceSystem::GetInstance()->LogMessage(
        static_cast<unsigned long>(wxThread::GetCurrentId()), wxString::FromUTF8(sourceFile),
        wxString::FromUTF8(function), line, level, text);
}
