#ifndef GF_COMMTASKER_COMMTASKERDAT_RDIR_H
#define GF_COMMTASKER_COMMTASKERDAT_RDIR_H

#include "CommTaskerDat.h"

// Lists a remote folder with one engine job; the entries land in the
// file info list and a "dir" ready item tells the owner.
class CommTaskerDat_RDIR : public CommTaskerDat
{
public:
    CommTaskerDat_RDIR(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
};

#endif
