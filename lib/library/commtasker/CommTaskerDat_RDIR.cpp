/*
 * Queues a JT_RDIR engine job and, on completion, parses its listing into the file info list.
 * PreCreateJobMsg has to come first, because the job filled in under the manager's mutex is the
 * one it sets up, and PostCreateJobMsg follows once the job is complete.
 */
#include "CommTaskerDat_RDIR.h"

#include <mutex>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "ServerInfo.h"

CommTaskerDat_RDIR::CommTaskerDat_RDIR(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_RDIR, handler, userParm)
{
}

bool CommTaskerDat_RDIR::IsOk()
{
    return CommTaskerDat::IsOk();
}

bool CommTaskerDat_RDIR::DoRequest(CommTasker* manager, ServerInfo* server,
                                   const wxString& proxyUrl)
{
    FtpWorkerEngine* engine = manager->Engine();
    if (!engine || !CheckServerAddress(server))
        return false;
    PreCreateJobMsg(engine->GetNewJobNumber(), server, proxyUrl);
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        ftpWorkerMsg* job = myJob();
        job->m_jobType = JT_RDIR;
        job->setConfirm(CF_NO_CHECK);
    }
    PostCreateJobMsg(manager);
    return true;
}

bool CommTaskerDat_RDIR::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    // Cleared before the job is looked at, so a failed listing does not leave earlier entries
    // behind.
    ClearFileInfoList();
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!job)
        return false;
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    // A failure still yields an item, with the code and the engine's text but no type, job number
    // or path.
    if (GetResultCode() != 0)
        item->SetError(GetResultCode(), job->m_resultText);
    else
    {
        ParseDirListing(job);
        item->SetType("dir");
        item->SetJobNum(myJobNum());
        item->SetPath(GetRemotePath());
    }
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}
