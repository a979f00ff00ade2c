/*
 * Makes one engine job per list entry and reports each as it finishes. DoRequest lets every entry
 * pass Refusal, copies the list under the manager's mutex, then numbers, fills and queues the jobs
 * one by one. m_entryOfJob links job numbers to list entries, and HandleCompletedJobMsg uses it to
 * tell these jobs from the ones a folder walk adds. Refusal and FillJob are virtual, so a derived
 * kind can change what is accepted and how it is fetched while the queuing loop stays the same.
 */
#include "CommTaskerDat_GETFILES.h"

#include <mutex>
#include <vector>

#include <wx/filename.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "DownloadSupport.h"
#include "FtpWorkerEngine.h"
#include "ServerInfo.h"

CommTaskerDat_GETFILES::CommTaskerDat_GETFILES(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_GETFILES, handler, userParm)
{
}

bool CommTaskerDat_GETFILES::IsOk()
{
    // One local name cannot serve a list of entries, so it must be empty; the local path alone
    // gives the target.
    return !m_fileInfo.empty() && GetLocalName().empty() && CommTaskerDat::IsOk();
}

wxString CommTaskerDat_GETFILES::Refusal(const FtpFileInfo& entry) const
{
    if (entry.IsLink())
        return DownloadSupport::LinkRefusalText();
    return DownloadSupport::NameRefusal(entry);
}

wxString CommTaskerDat_GETFILES::LocalFolder() const
{
    if (GetLocalPath().empty())
        return wxString();
    // The local path is used as it stands and must already end in a separator, because callers
    // append the file name directly.
    wxString folder = GetLocalPath();
    const wxString separator = wxFileName::GetPathSeparator();
    // With path "/dl/" a local name of "/sub/" gives "/dl/sub/"; a name without a separator is
    // ignored.
    if (GetLocalName().Find(separator) != wxNOT_FOUND)
    {
        wxString extra = GetLocalName();
        extra.Replace(separator, wxString());
        folder += extra + separator;
    }
    return folder;
}

void CommTaskerDat_GETFILES::FillJob(ftpWorkerMsg& job, const FtpFileInfo& entry,
                                     EFtpWorkerProtocols protocol) const
{
    const wxString last = DownloadSupport::LastComponent(entry.GetName());
    // A name below the task's remote folder is fetched from its own folder.
    const wxString parents = DownloadSupport::FolderPart(entry.GetName());
    // For the entry "docs/a.txt", a remote URL ending in "pub" is changed to end in "pub/docs/"
    // and the file name becomes "a.txt".
    if (!parents.empty())
    {
        wxString url = job.getRemoteUrl();
        if (!url.EndsWith(wxS("/")))
            url += wxS("/");
        job.setRemoteUrl(url + parents + wxS("/"));
    }
    job.m_fileName = last;
    if (entry.IsFolder())
    {
        job.m_jobType = JT_GETFOLDER;
        job.setConfirm(CF_NO_CHECK);
    }
    else
    {
        job.m_jobType = JT_GET;
        job.setConfirm(protocol == PR_HTTP ? CF_NO_CHECK : CF_NONE);
        job.setSize(static_cast<double>(entry.GetSize().GetValue()));
    }
    // With local path "/dl/" the entry "docs/a.txt" goes to "/dl/a.txt", without its remote
    // folder. With no local path the whole entry name is kept.
    job.m_localPath = GetLocalPath().empty() ? entry.GetName() : LocalFolder() + last;
}

bool CommTaskerDat_GETFILES::DoRequest(CommTasker* manager, ServerInfo* server,
                                       const wxString& proxyUrl)
{
    FtpWorkerEngine* engine = manager->Engine();
    if (!engine || !CheckServerAddress(server))
        return false;
    std::vector<FtpFileInfo> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        if (m_fileInfo.empty())
        {
            SetFailMessage(CT_TR("No files or folders specified for download."), COMMTAS_ERROR);
            return false;
        }
        // Nothing goes unless every entry can.
        for (const FtpFileInfo& entry : m_fileInfo)
        {
            const wxString refusal = Refusal(entry);
            if (!refusal.empty())
            {
                SetData(refusal);
                SetState(ST_ERROR);
                return false;
            }
        }
        // The jobs are made from this copy, since the mutex is free between them and the member
        // list could change meanwhile.
        entries = m_fileInfo;
        // Numbers kept from an earlier request would count as entries of this one.
        m_entryOfJob.clear();
    }
    const EFtpWorkerProtocols protocol = static_cast<EFtpWorkerProtocols>(server->GetProtocol());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const unsigned long number = engine->GetNewJobNumber();
        PreCreateJobMsg(number, server, proxyUrl);
        {
            std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
            FillJob(*myJob(), entries[i], protocol);
            // Recorded before PostCreateJobMsg passes the job on, so the completion handler finds
            // the entry however soon the job ends.
            m_entryOfJob[number] = i;
        }
        PostCreateJobMsg(manager);
    }
    return true;
}

bool CommTaskerDat_GETFILES::HandleQueuedFtpJobMsg()
{
    RegisterJobNumber(myJobNum());
    return true;
}

bool CommTaskerDat_GETFILES::HandleProgressFtpJobMsg()
{
    return HandleTransferProgress();
}

bool CommTaskerDat_GETFILES::HandleCompletedJobMsg()
{
    PreHandleMultiJobMsg();
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!job)
        return false;
    // Only jobs made from a list entry get a ready item.
    if (m_entryOfJob.count(myJobNum()) != 0)
    {
        std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
        item->SetType("add");
        item->entry.SetName(job->m_fileName);
        item->SetJobNum(myJobNum());
        // A folder has no byte total to report; the leading "d" in its permissions marks it as a
        // folder.
        if (job->m_jobType == JT_GETFOLDER)
            item->entry.SetPerms(wxS("d---------"));
        else
            item->entry.SetSize(
                wxULongLongNative(static_cast<wxULongLong_t>(job->getBytesTotal())));
        if (!job->m_localPath.empty())
            item->SetPath(wxFileName(job->m_localPath).GetPath(wxPATH_GET_VOLUME));
        // States above ST_DONE_WARNING are failures. The item still goes out, with the error
        // attached, so the owner hears about every entry.
        if (job->getState() > ST_DONE_WARNING)
            item->SetError(job->m_curlResult, JobFailText(*job));
        NotifyStatus(AppendReadyItem(std::move(item)));
        return true;
    }
    // A folder walk's job has no item of its own: the owner is told with -1 in its place, and only
    // once the task is past transferring.
    if (GetState() > ST_TRANSFERRING)
        NotifyStatus(-1);
    return true;
}

wxString CommTaskerDat_GETFILES::GetDisplayName(bool full)
{
    static DownloadSupport::KindText text;
    std::unique_lock<std::recursive_mutex> lock;
    // A task without an owner has no manager mutex to take, so the lock stays empty.
    if (GetOwner())
        lock = std::unique_lock<std::recursive_mutex>(GetOwner()->Mutex());
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!job)
        return text.Get(CT_TR("Batch Job"));
    return text.Set(full ? GetRemotePath() + job->m_fileName : job->m_fileName);
}

bool CommTaskerDat_GETFILES::GetDisplayName(unsigned long job, wxString& text)
{
    ftpWorkerMsg* msg = nullptr;
    if (!GetValidJobPointer(job, &msg))
    {
        text = CT_TR("Job is not part of this task.");
        return false;
    }
    // A memory job has an empty local path, so its name comes from m_fileName; for other jobs
    // "/dl/a.txt" gives "a.txt".
    text = msg->m_jobType == JT_GETBUF ? msg->m_fileName
                                       : msg->m_localPath.AfterLast(wxFileName::GetPathSeparator());
    return true;
}
