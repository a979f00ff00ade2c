#ifndef GF_FTPWORKER_FTPFILE_H
#define GF_FTPWORKER_FTPFILE_H

#include <wx/ffile.h>
#include <wx/string.h>

class ftpWorkerMsg;

// The local file of a file transfer: opened on first use by the data
// callbacks (or before the transfer by a command that resumes or uploads),
// closed by the command or at the latest by its destructor.
class FtpFile
{
public:
    FtpFile() = default;

    FtpFile(const FtpFile&) = delete;
    FtpFile& operator=(const FtpFile&) = delete;

    void SetPath(const wxString& path) { m_path = path; }
    const wxString& GetPath() const { return m_path; }
    void SetJob(ftpWorkerMsg* job) { m_job = job; }
    ftpWorkerMsg* GetJob() const { return m_job; }

    // Opens the file with a C mode text ("wb", "ab", "rb") unless it is
    // open already; whether it is open afterwards.
    bool Open(const char* mode);
    bool IsOpened() const { return m_file.IsOpened(); }
    // Of the open file itself, not of whatever its path names by now: its
    // size (-1 when not open or unknown) and whether it is a folder (fopen
    // opens a folder for reading; only the reads fail).
    wxFileOffset Length() const;
    bool IsFolder() const;
    void Close();
    FILE* GetFP() const { return m_file.fp(); }

private:
    wxString m_path;
    wxFFile m_file;
    ftpWorkerMsg* m_job = nullptr;
};

#endif
