/*
 * Turns one download request into one engine job. DoRequest opens the job with PreCreateJobMsg,
 * fills it under the manager's mutex and passes it on with PostCreateJobMsg. The local path and
 * name decide whether it becomes a file job or an in-memory one.
 */
#include "CommTaskerDat_GET.h"

#include <mutex>

#include <wx/filename.h>

#include "CommTasker.h"
#include "DownloadSupport.h"
#include "FtpWorkerEngine.h"
#include "ServerInfo.h"

CommTaskerDat_GET::CommTaskerDat_GET(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_GET, handler, userParm)
{
}

bool CommTaskerDat_GET::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_GET::DoRequest(CommTasker* manager, ServerInfo* server,
                                  const wxString& proxyUrl)
{
    FtpWorkerEngine* engine = manager->Engine();
    if (!engine || !CheckServerAddress(server))
        return false;
    PreCreateJobMsg(engine->GetNewJobNumber(), server, proxyUrl);
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        ftpWorkerMsg* job = myJob();
        job->m_jobType = JT_GET;
        // Path "/dl" with name "a.txt" gives "/dl/a.txt". Without a name the path itself is the
        // target, so only a task with neither ends up with an empty m_localPath.
        job->m_localPath = GetLocalName().empty()
                               ? GetLocalPath()
                               : wxFileName(GetLocalPath(), GetLocalName()).GetFullPath();
        job->setConfirm(static_cast<ConfirmType>(GetConfirmType()));
        // Without a local target the file stays in memory.
        if (job->m_localPath.empty())
        {
            job->m_jobType = JT_GETBUF;
            job->setConfirm(CF_NO_CHECK);
        }
        // The task may ask for CF_RESUME and still have become a memory job, which has no partial
        // local file to continue; the job type is tested for that reason.
        if (GetConfirmType() == CF_RESUME && job->m_jobType == JT_GET)
            job->m_resumePos = -1;
        job->setSize(static_cast<double>(GetFileSize()));
        job->m_remoteTime = GetFileModified();
    }
    PostCreateJobMsg(manager);
    return true;
}

wxString CommTaskerDat_GET::GetBatchText()
{
    return wxString::Format(wxS(" Edit %u"), static_cast<unsigned>(GetId()));
}

wxString CommTaskerDat_GET::GetDisplayName(bool full)
{
    static DownloadSupport::KindText text;
    return text.Set(full ? GetRemotePath() + GetRemoteName() : GetRemoteName());
}

bool CommTaskerDat_GET::GetDisplayName(unsigned long job, wxString& text)
{
    return JobFileName(job, text);
}
