#ifndef GF_FTPWORKER_FTPWORKERCMDRENAME_H
#define GF_FTPWORKER_FTPWORKERCMDRENAME_H

#include "ftpWorkerCmdBase.h"

// Renames or moves one remote entry (job type 14): "RNFR"/"RNTO" after an
// empty transfer on the job's folder, "rename" over SFTP. The job's local
// path names the source, its file name the new name; a target that exists
// (conflict result 3) is deleted first.
class ftpWorkerCmdRename : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdRename(FtpCurlInfo* curl);
    ~ftpWorkerCmdRename() override;

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

private:
    // A server that refuses a target in another folder ("550 ... /...")
    // may take the move one folder level at a time.
    bool IsCrossFolderRefusal() const;
    int RetryLevelByLevel();
    wxString SftpPath(const wxString& path) const;
};

#endif
