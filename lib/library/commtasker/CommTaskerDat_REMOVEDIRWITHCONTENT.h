#ifndef GF_COMMTASKER_COMMTASKERDAT_REMOVEDIRWITHCONTENT_H
#define GF_COMMTASKER_COMMTASKERDAT_REMOVEDIRWITHCONTENT_H

#include "CommTaskerDat.h"

// Removes a remote folder with everything in it, one engine job that
// walks the folder. Its byte counts are the entries the job removed.
class CommTaskerDat_REMOVEDIRWITHCONTENT : public CommTaskerDat
{
public:
    CommTaskerDat_REMOVEDIRWITHCONTENT(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    bool HandleProgressFtpJobMsg() override;
    void UpdateMyStats(int phase) override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
    bool GetDisplayDetails(unsigned long job, wxString& text) override;
};

#endif
