/*
 * Queues one JT_DELE engine job and, once TakeCompletion yields that job, appends a del item with
 * the file name the job carried.
 */
#include "CommTaskerDat_REMOVEFILE.h"

#include "OneJobTask.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_REMOVEFILE::CommTaskerDat_REMOVEFILE(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_REMOVEFILE, handler, userParm)
{
}

bool CommTaskerDat_REMOVEFILE::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_REMOVEFILE::DoRequest(CommTasker* manager, ServerInfo* server,
                                         const wxString& proxyUrl)
{
    // A failed address check ends the request before anything is queued.
    return CheckServerAddress(server) &&
           OneJobTask::Queue(*manager, *this, *server, proxyUrl, JT_DELE, CF_NO_CHECK);
}

bool CommTaskerDat_REMOVEFILE::HandleCompletedJobMsg()
{
    ftpWorkerMsg* job = OneJobTask::TakeCompletion(*this);
    // Without a job nothing is announced as deleted, yet the message counts as handled.
    if (!job)
        return true;
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    item->SetType("del");
    item->SetJobNum(myJobNum());
    item->SetOrgName(job->m_fileName);
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}
