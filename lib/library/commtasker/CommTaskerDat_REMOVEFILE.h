#ifndef GF_COMMTASKER_COMMTASKERDAT_REMOVEFILE_H
#define GF_COMMTASKER_COMMTASKERDAT_REMOVEFILE_H

#include "CommTaskerDat.h"

// Deletes the remote file named by the task's remote path and name with
// one engine job; a "del" item when it is gone.
class CommTaskerDat_REMOVEFILE : public CommTaskerDat
{
public:
    CommTaskerDat_REMOVEFILE(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
};

#endif
