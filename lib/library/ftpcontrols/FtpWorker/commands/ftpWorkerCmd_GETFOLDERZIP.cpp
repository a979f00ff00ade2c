/*
 * Walks a remote tree and feeds a stream object instead of local folders. GetContent lists a
 * folder, announces it to the stream object and passes the entries to GetEntry, which queues files
 * and recurses into folders. The queued jobs later deliver the file bytes themselves, so the walk
 * ends before the content is complete.
 */
#include "ftpWorkerCmd_GETFOLDERZIP.h"

#include <memory>
#include <vector>

#include <wx/intl.h>

#include "FolderWalk.h"
#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "NotUtf8Name.h"
#include "StreamObject.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdGetFolderZip::ftpWorkerCmdGetFolderZip(FtpCurlInfo* curl, FtpWorkerEngine* engine)
    : ftpWorkerCmdFolderWalk(curl, engine)
{
}

ftpWorkerCmdGetFolderZip::~ftpWorkerCmdGetFolderZip()
{
    CleanUp();
}

bool ftpWorkerCmdGetFolderZip::HasStreamObject()
{
    // GetContent uses the stream object without a test of its own, so Exec has to ask here before
    // the walk.
    if (Job()->m_streamObject != nullptr)
        return true;
    FTP_LOG(TS_ERROR, wxS("Job %u: a folder download into an archive has no stream object."),
            static_cast<unsigned>(Job()->m_jobNumber));
    FolderWalk::Fail(*this, Job(),
                     wxGetTranslation(wxS("The folder download has nothing to receive its files.")));
    return false;
}

bool ftpWorkerCmdGetFolderZip::Exec()
{
    ftpWorkerMsg* job = Job();
    if (RefuseWalkOverHttp())
        return false;
    job->setBytesTotal(job->getBytesTotal() + 1);
    // Set on the job itself: GetContent reads it back for each listing, and the file jobs are
    // built from this job.
    job->setConfirm(CF_NO_CHECK);
    if (!HasStreamObject() || !FolderWalk::HasEngine(*this, job, Engine())
        || !GetContent(job->getRemoteUrl() + job->m_fileName)
        || !CarriedEveryName(&NotUtf8Name::CannotReceiveText))
    {
        SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    return true;
}

bool ftpWorkerCmdGetFolderZip::GetContent(const wxString& folderUrl, int depth)
{
    ftpWorkerMsg* job = Job();
    FileInfoList entries;
    std::vector<wxString> notUtf8;
    if (!FolderWalk::ListForDownload(*this, Connection(), job, folderUrl, job->getConfirm(), depth,
                                     &entries, &notUtf8))
        return false;
    NoteNotUtf8(notUtf8);
    // Announced after the listing succeeded and before any entry is visited. A folder that cannot
    // be listed is therefore not announced, and a parent comes before its subfolders.
    job->m_streamObject->AppendFolder(folderUrl);
    return VisitEntries(folderUrl, entries,
                        [&](const FtpFileInfo& entry) { return GetEntry(folderUrl, entry, depth); });
}

bool ftpWorkerCmdGetFolderZip::GetEntry(const wxString& folderUrl, const FtpFileInfo& entry, int depth)
{
    switch (FolderWalk::Classify(entry, folderUrl))
    {
    case FolderWalk::Entry::Skip:
        return true;
    case FolderWalk::Entry::File:
        QueueDownload(folderUrl, entry);
        return true;
    case FolderWalk::Entry::Folder:
        break;
    }
    const wxString sub = folderUrl + wxS("/") + entry.GetName();
    // After a failure below, SubfolderFailed decides whether the walk of this folder goes on.
    return GetContent(sub, depth + 1) || SubfolderFailed(sub);
}

void ftpWorkerCmdGetFolderZip::QueueDownload(const wxString& folderUrl, const FtpFileInfo& entry)
{
    auto file = std::make_unique<ftpWorkerMsg>(Job());
    // This type makes the download hand its bytes to the stream object, so no local path is set.
    file->m_jobType = JT_GETBUF3;
    file->setRemoteUrl(folderUrl);
    file->m_fileName = entry.GetName();
    file->m_remoteSize = entry.GetSize();
    // The engine owns it from here and gives it a number of its own.
    Engine()->AddJob(file.release(), true, false);
}
