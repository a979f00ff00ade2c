#ifndef GF_COMMTASKER_COMMTASKERDAT_PUTNEWDIR_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_PUTNEWDIR_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Makes a folder (and its missing parents) on a Korvo site with one
// request.
class CommTaskerDat_PUTNEWDIR_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_PUTNEWDIR_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
};

#endif
