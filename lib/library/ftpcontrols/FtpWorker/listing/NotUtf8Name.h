#ifndef GF_FTPWORKER_NOTUTF8NAME_H
#define GF_FTPWORKER_NOTUTF8NAME_H

#include <wx/string.h>

// An entry whose name bytes are not UTF-8, local or remote: no text names
// it, and read as ISO-8859-1 it names another entry (a UTF-8 namesake) or
// none. Transfers leave it out, log it and fail naming it; it is shown as
// ISO-8859-1, which keeps every byte.
namespace NotUtf8Name
{
// Logs that the entry at shownPath is left out.
void LogLeftOut(const wxString& shownPath);

// The text an upload fails with when it leaves such an entry out.
wxString CannotSendText(const wxString& shownPath);

// The text a download fails with when it leaves such an entry out.
wxString CannotReceiveText(const wxString& shownPath);

// The text a folder removal fails with when it meets such an entry.
wxString CannotRemoveText(const wxString& shownPath);
} // namespace NotUtf8Name

#endif
