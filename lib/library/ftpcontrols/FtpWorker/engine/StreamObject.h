#ifndef GF_FTPWORKER_STREAMOBJECT_H
#define GF_FTPWORKER_STREAMOBJECT_H

#include <wx/string.h>

// A client's sink for in-memory downloads and folder walks. The client owns
// it and keeps it alive while jobs that name it run; commands never delete
// it. Implementations lock on their own: workers call from their threads.
class StreamObject
{
public:
    StreamObject() = default;
    explicit StreamObject(const wxString& name) : m_name(name) {}
    virtual ~StreamObject();

    StreamObject(const StreamObject&) = delete;
    StreamObject& operator=(const StreamObject&) = delete;

    // The bytes of one downloaded file; name is the file's remote path.
    virtual bool AppendData(const wxString& name, char* data, unsigned long length) = 0;
    // One remote folder, given before its content.
    virtual bool AppendFolder(const wxString& name) = 0;

    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }

private:
    wxString m_name;
};

#endif
