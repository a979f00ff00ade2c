#ifndef GF_FTPWORKER_FTPFILEINFO_H
#define GF_FTPWORKER_FTPFILEINFO_H

#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/longlong.h>
#include <wx/string.h>

// One entry of a directory listing: a remote or local file or folder, or a
// hosting-service page. A plain value, copied freely.
//
// A listing holds one entry per row, so the entry is kept small: the short
// texts (permissions, owner, group, assigned name) are kept as UTF-8, where
// their usual lengths need no allocation of their own, and are handed out
// as wxString copies.
class FtpFileInfo
{
public:
    FtpFileInfo() = default;

    void Init(const wxString& name, const wxULongLongNative& size, wxDateTime modified, bool folder,
              bool link, int slugId, bool isSlug);

    void SetName(const wxString& name) { m_name = name; }
    const wxString& GetName() const { return m_name; }
    void SetAssignedName(const wxString& name) { m_assignedName = Utf8(name); }
    wxString GetAssignedName() const { return wxString::FromUTF8(m_assignedName); }
    void SetSize(wxULongLongNative size) { m_size = size; }
    wxULongLong& GetSize() { return m_size; }
    const wxULongLong& GetSize() const { return m_size; }
    wxDateTime& GetModified() { return m_modified; }
    const wxDateTime& GetModified() const { return m_modified; }
    // A text beginning with "d" marks a folder, with "l" a link (which
    // counts as a folder); other texts leave the flags as they are.
    void SetPerms(const wxString& perms);
    wxString GetPerms() const { return wxString::FromUTF8(m_perms); }
    void SetOwner(const wxString& owner) { m_owner = Utf8(owner); }
    wxString GetOwner() const { return wxString::FromUTF8(m_owner); }
    void SetGroup(const wxString& group) { m_group = Utf8(group); }
    wxString GetGroup() const { return wxString::FromUTF8(m_group); }
    void SetSlugId(int slugId) { m_slugId = slugId; }
    int GetSlugId() const { return m_slugId; }
    void SetIsSlug(bool isSlug) { m_isSlug = isSlug; }
    bool IsSlug() const { return m_isSlug; }
    void SetTaskId(long taskId) { m_taskId = taskId; }
    long GetTaskId() const { return m_taskId; }
    bool IsFolder() const { return m_folder; }
    bool IsLink() const { return m_link; }
    bool IsBinary() const { return m_binary; }
    void SetBinary(bool binary) { m_binary = binary; }
    bool GetSpare() const { return m_spare; }

    // The target of a relative link and how many folders above the entry's
    // folder it starts; false for no link or an absolute one.
    bool GetLink(int& levelsUp, wxString& target) const;

private:
    static std::string Utf8(const wxString& text);

    wxString m_name;
    std::string m_assignedName;
    wxULongLong m_size = 0;
    wxDateTime m_modified = wxDateTime(wxLongLong(0));
    std::string m_owner;
    std::string m_group;
    std::string m_perms;
    int m_slugId = -1;
    long m_taskId = -1;
    bool m_folder = false;
    bool m_isSlug = false;
    bool m_link = false;
    bool m_spare = false;
    bool m_binary = false;
};

typedef std::vector<FtpFileInfo> FileInfoList;

#endif
