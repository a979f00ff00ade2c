#ifndef GF_COMMTASKER_COMMTASKERDAT_PUTFILES_H
#define GF_COMMTASKER_COMMTASKERDAT_PUTFILES_H

#include <unordered_set>

#include "CommTaskerDat.h"

// Uploads the entries of the file info list, one engine job each (a
// folder entry as a folder job). One "add" ready item per finished job.
class CommTaskerDat_PUTFILES : public CommTaskerDat
{
public:
    CommTaskerDat_PUTFILES(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    bool HandleProgressFtpJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;

private:
    // The entries' final names, made in DoRequest: a completion finds its
    // entry without a walk of the list.
    std::unordered_set<wxString> m_entryNames;
};

#endif
