#ifndef GF_COMMTASKER_DOWNLOADSUPPORT_H
#define GF_COMMTASKER_DOWNLOADSUPPORT_H

#include <mutex>

#include <wx/string.h>

#include "FtpFileInfo.h"

// What the download kinds share: their kept display texts and the checks
// of the names they are asked to fetch.
namespace DownloadSupport
{
// A display text a kind keeps for all its tasks, between calls.
class KindText
{
public:
    // The text; it becomes initial first when it is still empty.
    wxString Get(const wxString& initial = wxString());
    // Replaces the text; the new text.
    wxString Set(const wxString& text);

private:
    std::mutex m_lock;
    wxString m_text;
};

// The part after the last "/" of a remote name; a folder's trailing "/"
// is not a part of its own.
wxString LastComponent(const wxString& name);
// The folders before the last part, without a trailing "/"; "" for none.
wxString FolderPart(const wxString& name);

// Why an entry's name cannot be fetched into a local file: a last part
// that is empty, "." or "..", or a part holding NUL or another control
// character. "" when it can.
wxString NameRefusal(const FtpFileInfo& entry);

wxString LinkRefusalText();
wxString FolderRefusalText();
}

#endif
