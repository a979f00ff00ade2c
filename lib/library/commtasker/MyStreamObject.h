#ifndef GF_COMMTASKER_MYSTREAMOBJECT_H
#define GF_COMMTASKER_MYSTREAMOBJECT_H

#include <memory>
#include <vector>

#include <wx/thread.h>
#include <wx/string.h>

#include "StreamObject.h"

class wxFFile;
class wxFFileOutputStream;
class wxZipOutputStream;

// Writes what the engine downloads into memory as the entries of one zip
// archive. The archive is built in a temporary file beside it and put in
// its place by Finish, so an archive that was there survives a cancel or a
// failure. Entry names are the remote names after the root URL, in UTF-8;
// a name that could leave the folder it is unpacked into is left out.
//
// Threads: the engine's workers call AppendData and AppendFolder; every
// write, Finish and Discard take the one lock. Once finished or discarded
// the object writes nothing more, but stays callable.
class MyStreamObject : public StreamObject
{
public:
    explicit MyStreamObject(const wxString& archivePath);
    ~MyStreamObject() override;

    // False when the temporary file could not be made; OpenError says
    // where and why.
    bool IsOpen();
    wxString OpenError();

    // The prefix cut from every name; the first one given stays.
    void SetZipRootUrl(const wxString& url);

    bool AppendData(const wxString& name, char* data, unsigned long length) override;
    bool AppendFolder(const wxString& name) override;

    // Writes the archive's directory and moves the archive into place.
    // False, with the reason, when that failed: the temporary file is gone
    // and an earlier archive is untouched.
    bool Finish(wxString* error);
    // Drops what was written; an earlier archive stays as it was.
    void Discard();

    // The names left out since the last call, after the root (an URL that
    // is not below the root shows without its credentials).
    std::vector<wxString> TakeSkipped();

    const wxString& GetArchivePath() const { return m_archivePath; }

private:
    bool OpenTemporary();
    bool EntryName(const wxString& url, wxString* name);
    bool Skip(const wxString& url, const wxString& entry);
    bool Failed(const wxString& reason);
    void CloseStreams();
    void RemoveTemporary();

    bool m_open = false;
    bool m_broken = false;
    wxString m_root;
    wxCriticalSection m_lock;
    std::unique_ptr<wxFFile> m_ffile;
    std::unique_ptr<wxFFileOutputStream> m_fileStream;
    std::unique_ptr<wxZipOutputStream> m_zipStream;
    wxString m_archivePath;
    wxString m_tempPath;
    wxString m_error;
    std::vector<wxString> m_skipped;
};

#endif
