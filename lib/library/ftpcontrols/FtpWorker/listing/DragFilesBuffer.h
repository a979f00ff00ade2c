#ifndef GF_FTPWORKER_DRAGFILESBUFFER_H
#define GF_FTPWORKER_DRAGFILESBUFFER_H

#include <wx/datetime.h>
#include <wx/longlong.h>
#include <wx/string.h>
#include <wx/tokenzr.h>

// Remote entries as drag-and-drop text: six fields per entry, each ending
// in a tab (type, link or path, name, permissions, size, time in seconds
// since 1970 UTC; an unknown time is an empty field). One object either
// writes such a text or reads one entry at a time.
class DragFilesBuffer
{
public:
    // Reads text.
    explicit DragFilesBuffer(const wxString& text);
    // Appends to *out, which must outlive the writer.
    explicit DragFilesBuffer(wxString* out);

    DragFilesBuffer(const DragFilesBuffer&) = delete;
    DragFilesBuffer& operator=(const DragFilesBuffer&) = delete;

    void Append(int type, const wxString& link, const wxString& name, const wxString& perms,
                const wxULongLongNative& size, const wxDateTime& time);
    // The next entry into the members; false when no complete entry is left.
    bool GetEntry();
    // The name from the link text: the target of "x -> target", else the
    // last path segment.
    void InitFileNameFromLink();
    // The relative target of a link entry and how many "../" lead it;
    // false for no link or an absolute target.
    bool getLink(int& ups, wxString& out) const;

    bool isLink() const { return m_link; }
    bool isFolder() const { return m_folder; }
    long GetType() const { return m_type; }
    const wxString& GetName() const { return m_name; }
    const wxString& GetLinkText() const { return m_linkText; }
    const wxULongLong& GetSize() const { return m_size; }
    const wxDateTime& GetTime() const { return m_time; }

private:
    static const int kFieldsPerEntry = 6;

    bool m_folder = false;
    bool m_link = false;
    long m_type = 0;
    wxString m_name;
    wxString m_linkText;
    wxULongLong m_size = 0;
    wxDateTime m_time;
    wxStringTokenizer m_tokens;
    wxString* m_out = nullptr;
};

#endif
