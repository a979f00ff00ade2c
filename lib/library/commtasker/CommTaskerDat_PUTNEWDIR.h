#ifndef GF_COMMTASKER_COMMTASKERDAT_PUTNEWDIR_H
#define GF_COMMTASKER_COMMTASKERDAT_PUTNEWDIR_H

#include "CommTaskerDat.h"

// Makes the folder named by the remote name in the task's remote path with
// one engine job. A folder that is already there is a warning, not a
// failure.
class CommTaskerDat_PUTNEWDIR : public CommTaskerDat
{
public:
    CommTaskerDat_PUTNEWDIR(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
};

#endif
