#ifndef GF_COMMTASKER_COMMTASKERDAT_PUTFILE_H
#define GF_COMMTASKER_COMMTASKERDAT_PUTFILE_H

#include "CommTaskerDat.h"

// Uploads one local file, or the task's data text as a buffer, with one
// engine job.
class CommTaskerDat_PUTFILE : public CommTaskerDat
{
public:
    CommTaskerDat_PUTFILE(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    bool HandleProgressFtpJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
};

#endif
