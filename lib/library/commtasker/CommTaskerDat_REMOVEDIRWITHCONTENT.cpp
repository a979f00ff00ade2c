/*
 * Queues one JT_RMD_CONTENT job and keeps the task's state, counters and display texts in step
 * with it. Progress messages copy the job's counters; the completion message does its own
 * bookkeeping and then announces a del item, or on failure an error without an item. The task's
 * name and details are read under the owner's mutex when there is an owner.
 */
#include "CommTaskerDat_REMOVEDIRWITHCONTENT.h"

#include <mutex>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "OneJobTask.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_REMOVEDIRWITHCONTENT::CommTaskerDat_REMOVEDIRWITHCONTENT(wxEvtHandler* handler,
                                                                       void* userParm)
    : CommTaskerDat(TT_REMOVEDIR_CONTENT, handler, userParm)
{
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::DoRequest(CommTasker* manager, ServerInfo* server,
                                                   const wxString& proxyUrl)
{
    return CheckServerAddress(server) &&
           OneJobTask::Queue(*manager, *this, *server, proxyUrl, JT_RMD_CONTENT, CF_NO_CHECK);
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::HandleCompletedJobMsg()
{
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!job)
        return false;
    // A worker may end the job before its queued notice reached the task.
    RegisterJobNumber(myJobNum());
    // Stored first, because Succeeded judges the job together with this code.
    SetResultCode(job->m_curlResult);
    const bool succeeded = OneJobTask::Succeeded(*job, GetResultCode());
    if (!succeeded)
        SetFailMessage(job->m_resultText, COMMTAS_ERROR);
    // Must precede the count: if this was the last job, the count is then 0 and the task is done.
    // Still listed as active, it would hold the task in ST_TRANSFERRING.
    MoveToFinished(myJobNum());
    SetState(GetActiveJobCount() == 0 ? ST_DONE : ST_TRANSFERRING);
    SetStats(job->getBytesTotal(), job->getBytesDone());
    // A folder that is still there gets no item: the failure is the end.
    if (!succeeded)
    {
        // Replaces the ST_DONE set above. While other jobs are active, the task stays in
        // ST_TRANSFERRING.
        if (GetActiveJobCount() == 0)
            SetState(ST_ERROR);
        NotifyStatus(-1);
        return true;
    }
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    item->SetType("del");
    item->SetJobNum(myJobNum());
    item->SetOrgName(job->m_fileName);
    item->entry.SetPerms(wxS("d---------"));
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::HandleProgressFtpJobMsg()
{
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!job)
        return false;
    SetStats(job->getBytesTotal(), job->getBytesDone());
    // The state is only ever raised here, so a late progress message cannot pull a task beyond
    // ST_TRANSFERRING back. This relies on the order of the ST_ values.
    if (GetState() < ST_TRANSFERRING)
        SetState(ST_TRANSFERRING);
    NotifyProgress();
    return true;
}

void CommTaskerDat_REMOVEDIRWITHCONTENT::UpdateMyStats(int)
{
    // Counted in jobs, not bytes.
    const double finished = static_cast<double>(GetFinishedJobCount());
    // Two active and three finished jobs give a total of 5 with 3 done.
    SetStats(static_cast<double>(GetActiveJobCount()) + finished, finished);
    // The folder stays: a later failure text names the path it could not open.
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (job)
        SetRemote(GetRemotePath(), job->m_fileName);
}

wxString CommTaskerDat_REMOVEDIRWITHCONTENT::GetDisplayName(bool)
{
    // The lock starts out empty and stays so for a task without an owner. The mutex is recursive,
    // so a thread that already holds it can call this.
    std::unique_lock<std::recursive_mutex> lock;
    if (GetOwner())
        lock = std::unique_lock<std::recursive_mutex>(GetOwner()->Mutex());
    return GetRemoteName();
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::GetDisplayName(unsigned long job, wxString& text)
{
    return JobFileName(job, text);
}

bool CommTaskerDat_REMOVEDIRWITHCONTENT::GetDisplayDetails(unsigned long, wxString& text)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (GetOwner())
        lock = std::unique_lock<std::recursive_mutex>(GetOwner()->Mutex());
    const int active = static_cast<int>(GetActiveJobCount());
    const int total = GetTotalJobCount();
    switch (GetState())
    {
    case ST_PAUSED:
        text = wxString::Format(CT_TR("Paused at %d of %d"), active, total);
        break;
    case ST_QUEUED:
        text = CT_TR("Waiting in queue.");
        break;
    case ST_STARTED:
    case ST_TRANSFERRING:
        text = wxString::Format(CT_TR("%d of %d"), active, total);
        break;
    case ST_DONE:
        text = wxString::Format(CT_TR("%d completed"), total);
        break;
    // Leaves the text as the caller passed it; the result is still true.
    case ST_DONE_WARNING:
        break;
    case ST_ERROR:
        text = CT_TR("Failed") + wxS(" (") + GetFailMessage() + wxS(")");
        break;
    case ST_KILLED:
        text = CT_TR("Cancelled");
        break;
    case ST_SKIPPED:
        text = CT_TR("Skipped");
        break;
    }
    return true;
}
