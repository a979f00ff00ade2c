/*
 * Fills a listing entry and reads the target of a relative link out of its name. The folder and
 * link flags come from Init or from the permission text, and GetLink depends on the link flag, so
 * one of the two has to run before it.
 */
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
    m_perms = Utf8(perms);
    if (m_perms.compare(0, 1, "d") == 0)
        m_folder = true;
    else if (m_perms.compare(0, 1, "l") == 0)
    {
        m_folder = true;
        m_link = true;
    }
}

std::string FtpFileInfo::Utf8(const wxString& text)
{
    // Listing texts are mostly ASCII, copied as they are: the general
    // conversion costs more than the rest of a row's fields.
    std::string ascii;
    ascii.reserve(text.length());
    for (const wxUniChar c : text)
    {
        if (!c.IsAscii())
            return text.utf8_string();
        ascii.push_back(static_cast<char>(c.GetValue()));
    }
    return ascii;
}

bool FtpFileInfo::GetLink(int& levelsUp, wxString& target) const
{
    if (!m_link)
        return false;
    levelsUp = 0;
    // For "cur -> ../../a/b" levelsUp ends as 2 and target as "a/b"; a name without an arrow is
    // itself taken as the target.
    const int arrow = m_name.Find(wxS("-> "));
    target = arrow == wxNOT_FOUND ? m_name : m_name.Mid(arrow + 3);
    if (target.StartsWith(wxS("/")))
        return false;
    target.StartsWith(wxS("./"), &target);
    while (target.StartsWith(wxS("../"), &target))
        ++levelsUp;
    return true;
}
