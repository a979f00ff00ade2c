#ifndef GF_COMMTASKER_COMMTASKERDAT_GET_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_GET_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Downloads one file of a Korvo site through the hosting client's
// download of a single file. The client makes an empty file itself,
// without a request; the task then ends at once.
class CommTaskerDat_GET_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_GET_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    wxString GetBatchText() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
    void FinishAfterQueuing() override;

    void OnKorvoConnect(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
    void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
};

#endif
