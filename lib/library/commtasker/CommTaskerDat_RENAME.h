#ifndef GF_COMMTASKER_COMMTASKERDAT_RENAME_H
#define GF_COMMTASKER_COMMTASKERDAT_RENAME_H

#include "CommTaskerDat.h"

// Renames or moves the entry named by the local name in the task's remote
// path to the remote name, with one engine job.
class CommTaskerDat_RENAME : public CommTaskerDat
{
public:
    CommTaskerDat_RENAME(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;

    // The new name as the engine takes it: it reads a name over SFTP, and
    // one with a folder part over FTP, from "/", so such a relative name is
    // put below the remote path.
    static wxString TargetName(int protocol, const wxString& remotePath, const wxString& newName);
};

#endif
