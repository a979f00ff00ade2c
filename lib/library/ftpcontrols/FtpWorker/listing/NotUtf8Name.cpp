/*
 * Builds the log line and the failure messages for an entry whose name is not UTF-8. The failure
 * messages are translated before the path is filled in, so the lookup key is the fixed format
 * string; the log line is passed on untranslated.
 */
#include "NotUtf8Name.h"

#include <wx/intl.h>

#include "FtpLog.h"

namespace NotUtf8Name
{
void LogLeftOut(const wxString& shownPath)
{
    FTP_LOG(TS_ERROR, wxS("Left out %s (shown as ISO-8859-1): its name is not UTF-8."), shownPath);
}

wxString CannotSendText(const wxString& shownPath)
{
    return wxString::Format(
        wxGetTranslation(wxS("The name of %s (shown as ISO-8859-1) is not UTF-8: it cannot be sent.")),
        shownPath);
}

wxString CannotReceiveText(const wxString& shownPath)
{
    return wxString::Format(
        wxGetTranslation(wxS("The name of %s (shown as ISO-8859-1) is not UTF-8: it cannot be received.")),
        shownPath);
}

wxString CannotRemoveText(const wxString& shownPath)
{
    return wxString::Format(
        wxGetTranslation(wxS("The name of %s (shown as ISO-8859-1) is not UTF-8: it cannot be removed.")),
        shownPath);
}
} // namespace NotUtf8Name
