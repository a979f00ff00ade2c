/*
 * Uploads a list of files and folders with one engine job per entry. DoRequest first settles the
 * entries' names and collects them in m_entryNames, then creates the jobs from a copy of the list.
 * A completed job is found again by its local path in that set and becomes a ready item, with the
 * error attached if it failed.
 */
#include "CommTaskerDat_PUTFILES.h"

#include <mutex>
#include <vector>

#include <wx/filename.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "ServerInfo.h"

namespace
{
// The last component of a path (of a folder path too: a trailing
// separator is not a component).
wxString LastComponent(const wxString& path)
{
    // With "/" as separator, "/a/b/" is trimmed to "/a/b" and gives "b", and a bare "c.txt" comes
    // back whole. The length test keeps a lone "/" from being trimmed away; its last component is
    // then empty.
    wxString trimmed = path;
    while (trimmed.length() > 1 && trimmed.EndsWith(wxFileName::GetPathSeparator()))
        trimmed.RemoveLast();
    const int slash = trimmed.Find(wxFileName::GetPathSeparator(), true);
    return slash == wxNOT_FOUND ? trimmed : trimmed.Mid(static_cast<size_t>(slash) + 1);
}
}

CommTaskerDat_PUTFILES::CommTaskerDat_PUTFILES(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_PUTFILES, handler, userParm)
{
}

bool CommTaskerDat_PUTFILES::IsOk()
{
    // With several entries a single remote name has no use, so it must be empty.
    return !m_fileInfo.empty() && CommTaskerDat::IsOk() && GetRemoteName().empty();
}

bool CommTaskerDat_PUTFILES::DoRequest(CommTasker* manager, ServerInfo* server,
                                       const wxString& proxyUrl)
{
    FtpWorkerEngine* engine = manager->Engine();
    if (!engine || !CheckServerAddress(server))
        return false;
    if (m_fileInfo.empty())
    {
        SetFailMessage(CT_TR("There are no files to upload."), COMMTAS_ERROR);
        return false;
    }
    // Every entry gets its final path before the first job can finish:
    // completions find their entry by it.
    std::vector<FtpFileInfo> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        // A local path replaces the folder of every entry: "/out/" and "/src/a.html" give
        // "/out/a.html". Running this again on the result changes nothing.
        if (!GetLocalPath().empty())
            for (FtpFileInfo& entry : m_fileInfo)
                entry.SetName(GetLocalPath() + LastComponent(entry.GetName()));
        // The copy lets the loop below create jobs without holding the mutex for its whole length.
        entries = m_fileInfo;
        m_entryNames.clear();
        for (const FtpFileInfo& entry : m_fileInfo)
            m_entryNames.insert(entry.GetName());
    }
    const bool http = server->GetProtocol() == PR_HTTP || server->GetProtocol() == PR_HTTPS;
    for (const FtpFileInfo& entry : entries)
    {
        PreCreateJobMsg(engine->GetNewJobNumber(), server, proxyUrl);
        {
            std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
            ftpWorkerMsg* job = myJob();
            // Only plain HTTP gets CF_NO_CHECK; HTTPS is handled like the other protocols here.
            job->setConfirm(server->GetProtocol() == PR_HTTP ? CF_NO_CHECK : CF_NONE);
            job->m_jobType = entry.IsFolder() ? JT_PUTFOLDER : JT_PUT;
            job->m_fileName = LastComponent(entry.GetName());
            if (!entry.IsFolder())
                job->setSize(static_cast<double>(entry.GetSize().GetValue()));
            // HandleCompletedJobMsg looks up this exact string in m_entryNames, so it must stay
            // equal to the name stored there.
            job->m_localPath = entry.GetName();
            (void)http;
        }
        PostCreateJobMsg(manager);
    }
    return !entries.empty();
}

bool CommTaskerDat_PUTFILES::HandleCompletedJobMsg()
{
    PreHandleMultiJobMsg();
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!job)
        return false;
    if (m_entryNames.count(job->m_localPath) != 0)
    {
        std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
        item->SetType("add");
        item->entry.SetName(job->m_fileName);
        item->SetJobNum(myJobNum());
        item->entry.SetSize(wxULongLongNative(static_cast<wxULongLong_t>(job->getBytesTotal())));
        item->SetPath(GetRemoteName());
        // The leading "d" marks the item as a folder.
        if (job->m_jobType == JT_PUTFOLDER)
            item->entry.SetPerms(wxS("d---------"));
        // A failed job still yields an item, so the owner learns which entry went wrong.
        if (job->getState() > ST_DONE_WARNING)
            item->SetError(job->m_curlResult, job->m_resultText);
        NotifyStatus(AppendReadyItem(std::move(item)));
        return true;
    }
    // A job whose path is no entry adds no item, and a -1 goes out only if the task has moved past
    // transferring.
    if (GetState() > ST_TRANSFERRING)
        NotifyStatus(-1);
    return true;
}

bool CommTaskerDat_PUTFILES::HandleProgressFtpJobMsg()
{
    return HandleTransferProgress();
}

wxString CommTaskerDat_PUTFILES::GetDisplayName(bool)
{
    return GetRemotePath();
}

bool CommTaskerDat_PUTFILES::GetDisplayName(unsigned long job, wxString& text)
{
    return JobFileName(job, text);
}
