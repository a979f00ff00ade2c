/*
 * Splits remote names at "/" and decides which of them may become local file names. Both splitting
 * functions go through Trimmed, so a folder's trailing slashes do not count as a part. NameRefusal
 * builds on them and returns the message to show, or an empty text for a usable name. KindText
 * stands apart: a mutex-guarded text shared by several tasks.
 */
#include "DownloadSupport.h"

#include <wx/tokenzr.h>

#include "CommTaskerText.h"

namespace DownloadSupport
{
namespace
{
// "a/b//" becomes "a/b", while a lone "/" stays, because the loop stops at length 1.
wxString Trimmed(const wxString& name)
{
    wxString trimmed = name;
    while (trimmed.length() > 1 && trimmed.EndsWith(wxS("/")))
        trimmed.RemoveLast();
    return trimmed;
}

bool HoldsControl(const wxString& text)
{
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar::value_type c = (*it).GetValue();
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// The name as a message shows it: control characters as "?".
wxString Shown(const wxString& name)
{
    wxString shown;
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it)
    {
        const wxUniChar::value_type c = (*it).GetValue();
        shown += (c < 0x20 || c == 0x7f) ? wxUniChar('?') : *it;
    }
    return shown;
}
}

wxString KindText::Get(const wxString& initial)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An empty text counts as unset, so initial is taken again after Set was given "".
    if (m_text.empty())
        m_text = initial;
    // Copied out while the lock is held, so callers never keep a reference to the shared text.
    return m_text;
}

wxString KindText::Set(const wxString& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_text = text;
    return m_text;
}

// "a/b/" gives "b", and "/" gives "" since nothing follows its slash.
wxString LastComponent(const wxString& name)
{
    const wxString trimmed = Trimmed(name);
    const int slash = trimmed.Find('/', true);
    return slash == wxNOT_FOUND ? trimmed : trimmed.Mid(static_cast<size_t>(slash) + 1);
}

// "a/b/" gives "a"; both "b" and "/b" give "".
wxString FolderPart(const wxString& name)
{
    const wxString trimmed = Trimmed(name);
    const int slash = trimmed.Find('/', true);
    return slash == wxNOT_FOUND ? wxString() : trimmed.Left(static_cast<size_t>(slash));
}

wxString NameRefusal(const FtpFileInfo& entry)
{
    // So folder "a/" is judged as "a" and passes, while a file named "a/" has an empty last part
    // and is refused. The control character check covers the whole name, folders included.
    const wxString& name = entry.GetName();
    // A folder may end in "/"; a file's name after it is empty.
    const wxString last = entry.IsFolder() ? LastComponent(name) : name.AfterLast('/');
    if (last.empty() || last == wxS(".") || last == wxS("..") || HoldsControl(name))
        return wxString::Format(CT_TR("\"%s\" is not a name that can be downloaded."),
                                Shown(name));
    return wxString();
}

wxString LinkRefusalText()
{
    return CT_TR("Downloading of symbolic links is not supported. Navigate to the folder that the "
                 "link is pointing to and download from there.");
}

wxString FolderRefusalText()
{
    return CT_TR("Downloading of folders is not yet supported. Navigate to the folder and download "
                 "from there.");
}
}
