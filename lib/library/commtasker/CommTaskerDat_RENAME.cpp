#include "CommTaskerDat_RENAME.h"

#include "OneJobTask.h"
#include "ServerInfo.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_RENAME::CommTaskerDat_RENAME(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_RENAME, handler, userParm)
{
}

bool CommTaskerDat_RENAME::IsOk()
{
    return !GetLocalName().empty() && !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

wxString CommTaskerDat_RENAME::TargetName(int protocol, const wxString& remotePath,
                                          const wxString& newName)
{
    // Over FTP the engine reads a relative new name from the job's folder.
    // Over SFTP it reads every name from "/" ("~" names the login's home),
    // so a relative one gets the task's folder in front.
    if (protocol != PR_SFTP || newName.StartsWith(wxS("/")) || newName.StartsWith(wxS("~")))
        return newName;
    return OneJobTask::Join(remotePath, newName);
}

bool CommTaskerDat_RENAME::DoRequest(CommTasker* manager, ServerInfo* server,
                                     const wxString& proxyUrl)
{
    const int protocol = server->GetProtocol();
    return CheckServerAddress(server) &&
           OneJobTask::Queue(*manager, *this, *server, proxyUrl, JT_RENAME, CF_NONE,
                             [this, protocol](ftpWorkerMsg& job)
                             {
                                 job.m_localPath =
                                     OneJobTask::Join(GetRemotePath(), GetLocalName());
                                 job.m_fileName =
                                     TargetName(protocol, GetRemotePath(), GetRemoteName());
                             });
}

bool CommTaskerDat_RENAME::HandleCompletedJobMsg()
{
    ClearFileInfoList();
    ftpWorkerMsg* job = OneJobTask::TakeCompletion(*this);
    if (!job)
        return true;
    std::unique_ptr<JobReadyInfo> item;
    if ((GetFtpOptionFlags() & OF_REFRESH_LISTING) != 0)
    {
        item.reset(new JobReadyInfo(GetId()));
        ParseDirListing(job);
        item->SetType("dir");
    }
    else
    {
        // The task's own names: the job's target may carry the path.
        item = OneJobTask::RenameItem(GetId(), GetRemoteName(), job->m_localPath);
    }
    item->SetJobNum(myJobNum());
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}
