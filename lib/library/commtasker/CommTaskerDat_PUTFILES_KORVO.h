#ifndef GF_COMMTASKER_COMMTASKERDAT_PUTFILES_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_PUTFILES_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Uploads the entries of the file info list to a site of the Korvo service
// in one transaction of the hosting client: the upload of every publish.
class CommTaskerDat_PUTFILES_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_PUTFILES_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
};

#endif
