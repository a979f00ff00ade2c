#ifndef GF_COMMTASKER_COMMTASKERDAT_RDIR_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_RDIR_KORVO_H

#include "CommTaskerDat_KORVO.h"

// Lists the sites of the Korvo account (server selector -1 and no path) or
// a folder of a site, connecting the hosting client first when needed. The
// account listing also logs the user in: it starts every publish.
class CommTaskerDat_RDIR_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_RDIR_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    // Reads the job text as the service's reply; the job is not used.
    void ParseDirListing(ftpWorkerMsg* job) override;
    // As ParseDirListing, saying whether the reply could be read.
    bool ParseKorvoListing();

private:
    // After the connect: the listing the task is for. Runs without the
    // manager's mutex (it calls the client).
    void ListAfterConnect();
    // Takes "/" as the path and the account listing instead of a site that
    // does not exist, with a notice (always, or when the path was another);
    // before the request goes.
    void FallBackToAccount(bool always);
    // A request the client refused after the connect: the task ends.
    void FailAfterConnect(int code);
};

#endif
