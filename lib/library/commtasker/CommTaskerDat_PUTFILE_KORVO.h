#ifndef GF_COMMTASKER_COMMTASKERDAT_PUTFILE_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_PUTFILE_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Uploads one local file, or the task's data text as a file, to the Korvo
// service in one transaction of the hosting client.
class CommTaskerDat_PUTFILE_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_PUTFILE_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    wxString GetDisplayName(bool full) override;
};

#endif
