/*
 * Queues one JT_MKD engine job and turns its completion into a ready item, whose AppendReadyItem
 * result goes on to NotifyStatus. A conflict result of 3 still gives an item, but as a warning
 * instead of an add.
 */
#include "CommTaskerDat_PUTNEWDIR.h"

#include "CommTaskerText.h"
#include "OneJobTask.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_PUTNEWDIR::CommTaskerDat_PUTNEWDIR(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_MKDIR, handler, userParm)
{
}

bool CommTaskerDat_PUTNEWDIR::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_PUTNEWDIR::DoRequest(CommTasker* manager, ServerInfo* server,
                                        const wxString& proxyUrl)
{
    // The address check comes first, so nothing is queued when it fails.
    return CheckServerAddress(server) &&
           OneJobTask::Queue(*manager, *this, *server, proxyUrl, JT_MKD, CF_NO_CHECK);
}

bool CommTaskerDat_PUTNEWDIR::HandleCompletedJobMsg()
{
    // No "add" for a folder that was not made.
    ftpWorkerMsg* job = OneJobTask::TakeCompletion(*this);
    if (!job)
        return true;
    std::unique_ptr<JobReadyInfo> item = OneJobTask::FolderItem(GetId(), job->m_fileName);
    item->SetJobNum(myJobNum());
    if (job->getConflictResult() == 3)
    {
        item->SetType("warning");
        SetFailMessage(CT_TR("Directory already exists."), COMMTAS_WARNING);
        // Set after TakeCompletion, so this is the last state set before the owner is notified.
        SetState(ST_DONE_WARNING);
    }
    else
    {
        item->SetType("add");
    }
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}
