#ifndef GF_COMMTASKER_COMMTASKERDAT_CHMOD_H
#define GF_COMMTASKER_COMMTASKERDAT_CHMOD_H

#include "CommTaskerDat.h"

// Changes the permissions of a remote entry to the task's permission text
// (three or four octal digits) with one engine job.
class CommTaskerDat_CHMOD : public CommTaskerDat
{
public:
    CommTaskerDat_CHMOD(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;

    // Three or four octal digits and nothing else.
    static bool IsOctalMode(const wxString& perms);
};

#endif
