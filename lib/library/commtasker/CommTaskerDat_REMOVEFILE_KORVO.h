#ifndef GF_COMMTASKER_COMMTASKERDAT_REMOVEFILE_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_REMOVEFILE_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Deletes a file or a whole folder of a Korvo site with one recursive
// delete request.
class CommTaskerDat_REMOVEFILE_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_REMOVEFILE_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
};

#endif
