#ifndef GF_FTPWORKER_FTPPARTFILE_H
#define GF_FTPWORKER_FTPPARTFILE_H

#include <wx/string.h>

class FtpFile;

// A download written beside its target under a hidden name of its own and
// put in place only once complete: a file of the target's name stays intact
// until its replacement is ready. What was never put in place is removed
// by the destructor.
class FtpPartFile
{
public:
    FtpPartFile() = default;
    ~FtpPartFile();

    FtpPartFile(const FtpPartFile&) = delete;
    FtpPartFile& operator=(const FtpPartFile&) = delete;

    // Creates a fresh file beside target and opens file on it for writing.
    bool Create(const wxString& target, unsigned jobNumber, FtpFile* file);
    // Closes file and moves the part file over the target.
    bool Commit(FtpFile* file);
    // Closes file and removes the part file.
    void Discard(FtpFile* file);
    const wxString& GetPath() const { return m_path; }

private:
    wxString m_path;
    wxString m_target;
};

#endif
