#ifndef GF_FTPWORKER_FOLDERENTRY_H
#define GF_FTPWORKER_FOLDERENTRY_H

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/longlong.h>
#include <wx/string.h>

// One local file or folder of a file manager's pane: what the pane shows
// of it, and renaming, creating and deleting it. A folder is held as a
// directory path ("/srv/www/"), a file or link as a file path.
class FolderEntry : public wxFileName
{
public:
    FolderEntry() = default;
    explicit FolderEntry(const wxFileName& path) : wxFileName(path) {}

    void SetPerms(const wxString& perms) { m_perms = perms; }
    const wxString& GetPerms() const { return m_perms; }
    void SetStoredSize(const wxULongLong& size) { m_size = size; }
    void SetNameText(const wxString& name) { m_nameText = name; }
    const wxString& GetNameText() const { return m_nameText; }
    void SetModTime(const wxDateTime& time) { m_modTime = time; }
    void SetKorvoSlug(bool slug) { m_korvoSlug = slug; }

    bool isFolder() const;
    bool isLink(bool checkExtension) const;
    // The target of "name -> target", "./" removed.
    wxString getLink() const;
    // The link itself: the path before " -> ".
    wxString getLinkToDelete() const;
    wxString getFormatSize() const;
    wxULongLong getSize() const;
    wxString getModTime() const;
    // 1 the locale's date, 2 "%m/%d/%Y", 3 "%d-%m-%Y", 4 "%d/%m/%Y",
    // 5 "%b %d, %Y", any other ISO.
    wxString getModDate(unsigned long style) const;

    // Renames the item within its folder; false when the name is taken, is
    // not a plain name, or the rename fails.
    bool rename(wxString newName);
    // Makes a folder inside the folder the name text holds ("New folder"
    // when name is empty, "New folder 1" and so on when taken).
    bool newfolder(wxString name);
    // Removes a file, or a folder when it is empty.
    bool del();

    static int getNumberUps(const wxString& link, wxString& rest);
    bool isKorvoSlug() const { return m_korvoSlug; }

private:
    // The item's path without a trailing separator.
    wxString ItemPath() const;
    wxULongLong SizeOnDisk() const;

    wxString m_perms;
    wxULongLong m_size = 0;
    wxString m_nameText;
    wxDateTime m_modTime;
    bool m_korvoSlug = false;
};

#endif
