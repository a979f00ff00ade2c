#ifndef GF_KORVO_FILEITEM_H
#define GF_KORVO_FILEITEM_H

#include <cstdint>
#include <string>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

enum EFileType : int
{
    FT_FILE = 0,
    FT_FOLDER = 1,
    // An entry of a JSON list that is neither a file, a buffer nor a folder.
    FT_OTHER = 2,
    FT_BUFFER = 3
};

// How far an item has come in an upload transaction.
enum EFileItemState : int
{
    FIS_NEW = 0,
    FIS_IN_PAGE = 1,
    FIS_PAGE_SENT = 2,
    FIS_PAGE_ANSWERED = 3,
    FIS_UPLOAD_QUEUED = 4
};

// One transferable thing of a transfer list: a local file or folder, an
// in-memory buffer, or a remote entry. The list that holds an item owns it;
// its fields are read and written under that list's lock.
class FileItem
{
public:
    // What a list indexes its items by.
    struct Key
    {
        unsigned long job;
        EFileItemState state;
        bool clean;
    };

    // Hears of every change of an item's key: the list that holds the item
    // keeps its indexes with it, under its lock.
    class Observer
    {
    public:
        virtual void OnKeyChanged(FileItem& item, const Key& before) = 0;

    protected:
        ~Observer() = default;
    };

    FileItem(unsigned long id, const wxFileName& name, EFileType type,
             const std::string& permissions);
    FileItem();
    virtual ~FileItem() = default;
    FileItem(const FileItem&) = delete;
    FileItem& operator=(const FileItem&) = delete;

    void Init(unsigned long id, const wxFileName& name, EFileType type,
              const std::string& permissions);

    // Bytes the item transfers: a buffer's UTF-8 up to its first zero
    // character (what the upload sends), a file's size on disk (-1 when it
    // cannot be measured), 0 for folders and others.
    virtual int64_t GetSize() const;

    wxString GetFullName() const;
    wxString GetFullPath(wxPathFormat format = wxPATH_NATIVE) const;
    wxString GetPath(int flags = wxPATH_GET_VOLUME, wxPathFormat format = wxPATH_NATIVE) const;
    const wxArrayString& GetDirs() const;
    wxString GetExt(bool lower) const;
    const wxFileName& GetFileName() const { return m_fileName; }
    // Seconds since 1970; 0 when unknown.
    long GetModificationTime() const;
    bool FileExists() const;
    bool IsWritable() const;

    // The MD5 as lower-case hex, computed once. utf8: a buffer is hashed as
    // UTF-8, else in the C library's multibyte encoding.
    std::string GetHash(bool utf8);
    bool CalculateMD5();
    // The hex digest of a file, "" (with the error logged) when it cannot
    // be read.
    static std::string CalculateMD5(const wxString& path);
    bool CalculateMD5Buffer(bool utf8);

    // The item's folder below the upload root, "/" on both sides.
    void SetRelPath(const wxString& subPath, const wxString& prefix);
    const wxString& GetRelPath() const { return m_relPath; }

    // Logs a skipped state; an error of 0 leaves the error as it was.
    void SetState(EFileItemState state, int error);
    EFileItemState GetState() const { return m_state; }
    void SetError(int error);
    int GetError() const { return m_error; }
    void SetReason(int code, int severity, const wxString& text);
    // The reason code; code 0 gives severity 0 and an empty text.
    int GetReason(int& severity, wxString& text) const;
    // Whether the item has no error and no server reason at all.
    bool IsClean() const;

    void SetFlags(long bits, bool reset);
    long GetFlags() const { return m_flags; }

    void SetJobNum(unsigned long job);
    unsigned long GetJobNum() const { return m_jobNumber; }
    bool HasJobNum() const { return m_jobNumber != 0; }
    bool Equals(unsigned long job) const { return m_jobNumber == job; }
    void SetOriginalJobNum(unsigned long job) { m_originalJobNumber = job; }
    unsigned long GetOriginalJobNum() const { return m_originalJobNumber; }
    unsigned long GetId() const { return m_id; }
    EFileType GetType() const { return m_type; }
    bool IsOfType(EFileType type) const { return m_type == type; }
    void SetSvrSize(int64_t size) { m_serverSize = size; }
    int64_t GetSvrSize() const { return m_serverSize; }
    void SetSvrModTime(long seconds);
    const wxDateTime& GetSvrModTime() const { return m_serverTime; }
    void SetSvrHash(const std::string& hash) { m_serverHash = hash; }
    const std::string& GetSvrHash() const { return m_serverHash; }
    void SetPerms(const std::string& permissions) { m_permissions = permissions; }
    const std::string& GetPerms() const { return m_permissions; }
    void SetUploadedName(const std::string& name) { m_uploadedName = name; }
    const std::string& GetUploadedName() const { return m_uploadedName; }
    void SetBuffer(const wxString& buffer);
    const wxString& GetBuffer() const { return m_buffer; }
    void SetFileName(const wxFileName& name) { m_fileName = name; }

    Key GetKey() const { return Key{m_jobNumber, m_state, IsClean()}; }
    // Null to detach; the observer outlives the attachment.
    void SetObserver(Observer* observer) { m_observer = observer; }

    static constexpr long FLAG_ARCHIVE = 0x1;
    static constexpr long FLAG_BINARY = 0x2;

private:
    void Notify(const Key& before);

    Observer* m_observer = nullptr;
    wxFileName m_fileName;
    wxString m_relPath = wxS("/");
    std::string m_uploadedName;
    wxString m_buffer;
    std::string m_hash;
    EFileItemState m_state = FIS_NEW;
    unsigned long m_jobNumber = 0;
    unsigned long m_originalJobNumber = 0;
    EFileType m_type = FT_FILE;
    std::string m_permissions;
    long m_flags = 0;
    unsigned long m_id = 0;
    int m_error = 0;
    int m_reasonCode = 0;
    int m_reasonSeverity = 0;
    wxString m_reasonText;
    int64_t m_serverSize = 0;
    wxDateTime m_serverTime;
    std::string m_serverHash;
};

#endif
