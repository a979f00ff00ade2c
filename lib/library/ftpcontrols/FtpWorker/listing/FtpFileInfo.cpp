#include "FtpFileInfo.h"

void FtpFileInfo::Init(const wxString& name, const wxULongLongNative& size, wxDateTime modified,
                       bool folder, bool link, int slugId, bool isSlug)
{
    m_name = name;
    m_size = size;
    m_modified = modified;
    m_folder = folder;
    m_link = link;
    m_slugId = slugId;
    m_isSlug = isSlug;
}

void FtpFileInfo::SetPerms(const wxString& perms)
{
    m_perms = perms;
    if (perms.StartsWith(wxS("d")))
        m_folder = true;
    else if (perms.StartsWith(wxS("l")))
    {
        m_folder = true;
        m_link = true;
    }
}

bool FtpFileInfo::GetLink(int& levelsUp, wxString& target) const
{
    if (!m_link)
        return false;
    levelsUp = 0;
    const int arrow = m_name.Find(wxS("-> "));
    target = arrow == wxNOT_FOUND ? m_name : m_name.Mid(arrow + 3);
    if (target.StartsWith(wxS("/")))
        return false;
    target.StartsWith(wxS("./"), &target);
    while (target.StartsWith(wxS("../"), &target))
        ++levelsUp;
    return true;
}
