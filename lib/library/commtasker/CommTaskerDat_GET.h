#ifndef GF_COMMTASKER_COMMTASKERDAT_GET_H
#define GF_COMMTASKER_COMMTASKERDAT_GET_H

#include "CommTaskerDat.h"

// Downloads one remote file with one engine job: into a local file, or
// into memory when the task names no local target.
class CommTaskerDat_GET : public CommTaskerDat
{
public:
    CommTaskerDat_GET(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    wxString GetBatchText() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
};

#endif
