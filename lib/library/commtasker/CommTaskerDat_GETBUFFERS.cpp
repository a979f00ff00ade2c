/*
 * Reuses the inherited multi-file download and changes two steps: folders are refused as well as
 * links, and each job is redirected into memory.
 */
#include "CommTaskerDat_GETBUFFERS.h"

#include "DownloadSupport.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_GETBUFFERS::CommTaskerDat_GETBUFFERS(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat_GETFILES(handler, userParm)
{
}

wxString CommTaskerDat_GETBUFFERS::Refusal(const FtpFileInfo& entry) const
{
    if (entry.IsLink())
        return DownloadSupport::LinkRefusalText();
    if (entry.IsFolder())
        return DownloadSupport::FolderRefusalText();
    return DownloadSupport::NameRefusal(entry);
}

void CommTaskerDat_GETBUFFERS::FillJob(ftpWorkerMsg& job, const FtpFileInfo& entry,
                                       EFtpWorkerProtocols protocol) const
{
    // Has to come first: the job type and local path it sets are replaced below, while name,
    // address and size are kept.
    CommTaskerDat_GETFILES::FillJob(job, entry, protocol);
    job.m_jobType = JT_GETBUF;
    job.m_localPath.clear();
    if (entry.IsBinary())
        job.addOptions(OF_KEEP_BUFFER);
}
