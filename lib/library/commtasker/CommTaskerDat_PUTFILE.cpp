/*
 * Uploads a local file, or the task's data text when no local name is set, with one engine job.
 * DoRequest creates the job, fills it under the manager's mutex and then hands it over. On
 * completion the job type chosen there decides how the ready item is labelled, and a -1 follows to
 * tell the owner the task ended.
 */
#include "CommTaskerDat_PUTFILE.h"

#include <mutex>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "ServerInfo.h"

CommTaskerDat_PUTFILE::CommTaskerDat_PUTFILE(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_PUTFILE, handler, userParm)
{
}

bool CommTaskerDat_PUTFILE::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_PUTFILE::DoRequest(CommTasker* manager, ServerInfo* server,
                                      const wxString& proxyUrl)
{
    FtpWorkerEngine* engine = manager->Engine();
    if (!engine || !CheckServerAddress(server))
        return false;
    // Makes the job that myJob() returns below, so it has to come first. PostCreateJobMsg follows
    // only when all fields are filled.
    PreCreateJobMsg(engine->GetNewJobNumber(), server, proxyUrl);
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        ftpWorkerMsg* job = myJob();
        if (GetLocalName().empty())
        {
            job->m_jobType = JT_PUTBUF;
            job->m_resultText = GetData();
        }
        else
        {
            job->m_jobType = JT_PUT;
            // Joined without a separator, so the local path must end with one.
            job->m_localPath = GetLocalPath() + GetLocalName();
        }
        job->m_fileName = GetRemoteName();
        job->setConfirm(CF_NONE);
    }
    PostCreateJobMsg(manager);
    return true;
}

bool CommTaskerDat_PUTFILE::HandleCompletedJobMsg()
{
    PreHandleJobMsg();
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (job)
    {
        std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(-1));
        const bool buffer = job->m_jobType == JT_PUTBUF;
        item->SetType(buffer ? "buffer" : "add");
        item->entry.SetName(GetRemoteName());
        // A buffer has no file date, so the start time of the job stands in for it.
        if (buffer)
            item->entry.GetModified() = job->m_startTime;
        item->SetJobNum(myJobNum());
        item->entry.SetSize(wxULongLongNative(static_cast<wxULongLong_t>(job->getBytesDone())));
        // The item's index goes out before the -1, so the owner gets the item while the task still
        // counts as running.
        NotifyStatus(AppendReadyItem(std::move(item)));
    }
    NotifyStatus(-1);
    return true;
}

bool CommTaskerDat_PUTFILE::HandleProgressFtpJobMsg()
{
    return HandleTransferProgress();
}

wxString CommTaskerDat_PUTFILE::GetDisplayName(bool)
{
    // One text for every task of this kind, kept between calls.
    static std::mutex lock;
    static wxString text;
    std::lock_guard<std::mutex> guard(lock);
    if (text.empty())
        text = CT_TR("Batch Job");
    std::unique_lock<std::recursive_mutex> task;
    // Without an owner there is no mutex to take, and the lock stays empty.
    if (GetOwner())
        task = std::unique_lock<std::recursive_mutex>(GetOwner()->Mutex());
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (job)
        text = job->m_fileName;
    return text;
}

bool CommTaskerDat_PUTFILE::GetDisplayName(unsigned long job, wxString& text)
{
    return JobFileName(job, text);
}
