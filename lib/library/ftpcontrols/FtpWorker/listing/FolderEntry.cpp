/*
 * Describes one local item and changes it on disk, working from the path inherited from
 * wxFileName. What the caller has stored goes first: permission text decides between folder, link
 * and file before the form of the path does, and a stored size is used before the one on disk.
 * rename and newfolder check the name, act on the disk and only after success update the held
 * path, and with it m_nameText where it applies. Refusals and failures come back as false.
 */
#include "FolderEntry.h"

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "FilesHelper.h"
#include "FtpLog.h"
#include "ListingText.h"

namespace
{
// Bounds on the searches for a free name.
const int kMaxTempNames = 100;
const int kMaxFolderNumber = 10000;

// Links are not followed, so a dangling link still counts as an item and its name as taken.
bool ItemExists(const wxString& path)
{
    return wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
}

// Adds a separator only where one is needed: "/srv" and "/" with "a" give "/srv/a" and "/a", and
// an empty folder gives "a" alone.
wxString Join(const wxString& folder, const wxString& name)
{
    wxString path = folder;
    if (!path.empty() && !wxFileName::IsPathSeparator(path.Last()))
        path << wxFileName::GetPathSeparator();
    return path + name;
}

// "namesuffix", "namesuffixsuffix"... until the folder has no such item.
bool FreeTempName(const wxString& folder, const wxString& name, const wxString& suffix,
                  wxString* path)
{
    wxString candidate = name;
    for (int i = 0; i < kMaxTempNames; ++i)
    {
        candidate << suffix;
        *path = Join(folder, candidate);
        if (!ItemExists(*path))
            return true;
    }
    return false;
}

bool RenameItem(const wxString& from, const wxString& to)
{
    // wxRenameFile's own check misses folders.
    if (ItemExists(to))
        return false;
    wxLogNull quiet;
    return wxRenameFile(from, to, false);
}
} // namespace

wxString FolderEntry::ItemPath() const
{
    wxString path = GetFullPath();
    // Stops at one character, so the root "/" stays as it is.
    while (path.length() > 1 && wxFileName::IsPathSeparator(path.Last()))
        path.RemoveLast();
    return path;
}

bool FolderEntry::isFolder() const
{
    if (m_perms.empty())
        return IsDir();
    return m_perms.StartsWith(wxS("d"));
}

bool FolderEntry::isLink(bool checkExtension) const
{
    // Without permission text only a shortcut's extension can tell, and only if the caller asks;
    // with it, checkExtension has no effect.
    if (m_perms.empty())
        return checkExtension && GetExt() == wxS("lnk");
    return m_perms.StartsWith(wxS("l"));
}

wxString FolderEntry::getLink() const
{
    if (!isLink(false))
        return wxString();
    const wxString path = GetFullPath();
    const size_t arrow = path.find(wxS("-> "));
    if (arrow == wxString::npos)
        return wxString();
    // "/srv/a -> ./b/c" gives "./b/c" here and "b/c" after the next step; only one leading "./" is
    // removed.
    wxString target = path.substr(arrow + 3);
    target.StartsWith(wxS("./"), &target);
    return target;
}

wxString FolderEntry::getLinkToDelete() const
{
    if (!isLink(false))
        return wxString();
    const wxString path = GetFullPath();
    const size_t arrow = path.find(wxS("-> "));
    if (arrow == wxString::npos)
    {
        FTP_LOG(TS_WARNING, wxS("No -> found in the link: %s"), path);
        return wxString();
    }
    // The cut leaves the blank before the arrow: "/srv/a -> b" gives "/srv/a " until it is
    // trimmed.
    wxString link = path.substr(0, arrow);
    return link.Trim(true).Trim(false);
}

wxULongLong FolderEntry::SizeOnDisk() const
{
    wxLogNull quiet;
    const wxULongLong size = wxFileName::GetSize();
    // wxInvalidSize is a marker and not a count of bytes, so an unreadable size becomes 0 before
    // anyone shows or adds it.
    return size == wxInvalidSize ? wxULongLong(0) : size;
}

wxString FolderEntry::getFormatSize() const
{
    // A folder shows a size only with m_korvoSlug set; getSize ignores that flag and returns 0 for
    // each folder.
    if (isFolder() && !m_korvoSlug)
        return wxString();
    // 0 also means that no size was stored, so a stored 0 asks the disk.
    const wxULongLong size = m_size != 0 ? m_size : SizeOnDisk();
    return wxFileName::GetHumanReadableSize(size, wxS("0 B"), 1);
}

wxULongLong FolderEntry::getSize() const
{
    if (isFolder())
        return 0;
    return m_size != 0 ? m_size : SizeOnDisk();
}

wxString FolderEntry::getModTime() const
{
    if (!m_modTime.IsValid())
        return wxString();
    return m_modTime.Format(wxS("%H:%M"));
}

wxString FolderEntry::getModDate(unsigned long style) const
{
    if (!m_modTime.IsValid())
        return wxString();
    // For day 5 of month 3, style 2 begins with 03/05, style 3 with 05-03 and style 4 with 05/03.
    switch (style)
    {
    case 1:
        return m_modTime.FormatDate();
    case 2:
        return m_modTime.Format(wxS("%m/%d/%Y"));
    case 3:
        return m_modTime.Format(wxS("%d-%m-%Y"));
    case 4:
        return m_modTime.Format(wxS("%d/%m/%Y"));
    case 5:
        return m_modTime.Format(wxS("%b %d, %Y"));
    default:
        return m_modTime.FormatISODate();
    }
}

bool FolderEntry::rename(wxString newName)
{
    const wxString from = ItemPath();
    if (ListingText::IsUnsafeName(newName))
    {
        FTP_LOG(TS_WARNING, wxS("Refused to rename %s to a name that is not a plain name."), from);
        return false;
    }
    // Built from the path without its trailing separator: "/srv/www" splits into "/srv" and "www",
    // while "/srv/www/" would have an empty full name.
    const wxFileName item(from);
    const wxString folder = item.GetPath();
    const wxString oldName = item.GetFullName();
    const wxString to = Join(folder, newName);
    // Has to be read before the rename, since afterwards nothing is left at the old path.
    const bool folderItem = wxDirExists(from);
    FTP_LOG(TS_MESSAGE, wxS("Renaming folder from %s to %s"), from, to);
    // Only a change of case, such as "Docs" to "docs", takes this way. An unchanged name goes to
    // the plain rename, which finds it taken and returns false.
    if (newName != oldName && newName.CmpNoCase(oldName) == 0)
    {
        // Through a free name first: on a file system that ignores case
        // the new name is the old item.
        wxString temp;
        if (!FreeTempName(folder, oldName, folderItem ? wxS("qfTemp") : wxS("qfTEMP"), &temp)
            || !RenameItem(from, temp))
            return false;
        // Fails as well where case matters and a separate item holds the new name; the item then
        // goes back to its old name.
        if (!RenameItem(temp, to))
        {
            RenameItem(temp, from);
            return false;
        }
    }
    else if (!RenameItem(from, to))
    {
        return false;
    }
    // Keeps the form of the path: with Assign a folder's last segment would become a file name,
    // and isFolder would say no when there is no permission text.
    if (IsDir())
        AssignDir(to);
    else
        Assign(to);
    if (folderItem)
        m_nameText = newName;
    return true;
}

bool FolderEntry::newfolder(wxString name)
{
    if (name.empty())
        name = wxGetTranslation(wxS("New folder"));
    // m_nameText is the parent folder here; if it were empty, Join would give a path in the
    // working folder.
    if (ListingText::IsUnsafeName(name) || m_nameText.empty())
    {
        FTP_LOG(TS_WARNING, wxS("Refused to create the folder \"%s\" in \"%s\"."), name, m_nameText);
        return false;
    }
    wxString candidate = name;
    // Files and links block a name as folders do. If "New folder" and "New folder 1" exist, the
    // result is "New folder 2"; the search ends once number 10000 is taken too.
    for (int number = 1; ItemExists(Join(m_nameText, candidate)); ++number)
    {
        if (number > kMaxFolderNumber)
            return false;
        candidate = wxString::Format(wxS("%s %d"), name, number);
    }
    const wxString path = Join(m_nameText, candidate);
    if (!wxFileName::Mkdir(path, 0777))
        return false;
    AssignDir(path);
    // From here on the name text is the new folder's own name, so the parent path must be set
    // again before another newfolder call.
    m_nameText = candidate;
    return true;
}

bool FolderEntry::del()
{
    const wxString path = ItemPath();
    const bool folder = isFolder();
    // Folders and files log texts of their own.
    const wxChar* const missing = folder ? wxS("File %s doesn't exists") : wxS("File %s doesn't exist");
    const bool exists = folder ? wxDirExists(path) : ItemExists(path);
    if (!exists)
    {
        FTP_LOG(TS_WARNING, missing, path);
        return false;
    }
    // Asks about the item itself and not the folder that holds it, so a write-protected file is
    // refused even where the system would let it be removed.
    const bool writable = folder ? wxFileName::IsDirWritable(path) : wxFileName::IsFileWritable(path);
    if (!writable)
    {
        FTP_LOG(TS_WARNING, folder ? wxS("No permission to delete %s folder")
                                   : wxS("No permission to delete %s file"),
                path);
        return false;
    }
    FTP_LOG(TS_MESSAGE, folder ? wxS("Deleting folder: %s") : wxS("Deleting %s file"), path);
    if (folder)
    {
        FileInfoList content;
        FilesHelper().parseLocal(path, content, true);
    }
    wxLogNull quiet;
    // Rmdir takes only an empty folder; a link goes, never its target.
    return folder ? wxFileName::Rmdir(path) : wxRemoveFile(path);
}

// Counts only leading steps: "../../a/b" gives 2 and "a/b", while "a/../b" gives 0 and comes back
// whole in rest.
int FolderEntry::getNumberUps(const wxString& link, wxString& rest)
{
    rest = link;
    int ups = 0;
    while (rest.StartsWith(wxS("../"), &rest))
        ++ups;
    return ups;
}
