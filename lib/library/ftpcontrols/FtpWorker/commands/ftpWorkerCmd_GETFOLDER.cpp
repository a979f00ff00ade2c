/*
 * Turns one folder job into many file jobs by recursion. GetContent lists a remote folder, makes
 * its local counterpart and sends each entry to GetEntry, which either queues a file or goes back
 * into GetContent one level deeper. Exec must set m_localRoot before the walk starts, because each
 * local folder is checked against it. File data is moved by the queued jobs, not here.
 */
#include "ftpWorkerCmd_GETFOLDER.h"

#include <memory>
#include <vector>

#include <wx/intl.h>

#include "FolderWalk.h"
#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "NotUtf8Name.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdGetFolder::ftpWorkerCmdGetFolder(FtpCurlInfo* curl, FtpWorkerEngine* engine)
    : ftpWorkerCmdFolderWalk(curl, engine)
{
}

ftpWorkerCmdGetFolder::~ftpWorkerCmdGetFolder()
{
    CleanUp();
}

bool ftpWorkerCmdGetFolder::Exec()
{
    ftpWorkerMsg* job = Job();
    if (RefuseWalkOverHttp())
        return false;
    job->setBytesTotal(job->getBytesTotal() + 1);
    // The remote folder's content goes straight into the job's local path.
    const wxFileName localDir = wxFileName::DirName(job->m_localPath);
    m_localRoot = localDir.GetPath();
    // The order matters: without an engine nothing is listed, and the names left out are judged
    // last, when all other files are already queued.
    if (!FolderWalk::HasEngine(*this, job, Engine())
        || !GetContent(job->getRemoteUrl() + job->m_fileName, localDir)
        || !CarriedEveryName(&NotUtf8Name::CannotReceiveText))
    {
        // Whichever step failed, the job ends with this one code.
        SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    return TouchParentFolder();
}

bool ftpWorkerCmdGetFolder::TouchParentFolder()
{
    // The listings reset the handle: set it up again.
    return ftpWorkerCmdBase::Exec() && RunOnJobFolder();
}

bool ftpWorkerCmdGetFolder::GetContent(const wxString& folderUrl, const wxFileName& localDir, int depth)
{
    ftpWorkerMsg* job = Job();
    FileInfoList entries;
    std::vector<wxString> notUtf8;
    // Listing comes first, so a remote folder that cannot be listed leaves no empty local one
    // behind.
    if (!FolderWalk::ListForDownload(*this, Connection(), job, folderUrl, CF_NO_CHECK, depth, &entries,
                                     &notUtf8)
        || !MakeLocalFolder(localDir))
        return false;
    // Only noted here, so that the walk goes on; Exec asks CarriedEveryName at the end.
    NoteNotUtf8(notUtf8);
    return VisitEntries(folderUrl, entries, [&](const FtpFileInfo& entry)
                        { return GetEntry(folderUrl, localDir, entry, depth); });
}

bool ftpWorkerCmdGetFolder::GetEntry(const wxString& folderUrl, const wxFileName& localDir,
                                     const FtpFileInfo& entry, int depth)
{
    switch (FolderWalk::Classify(entry, folderUrl))
    {
    // A skipped entry counts as handled and does not stop the walk.
    case FolderWalk::Entry::Skip:
        return true;
    case FolderWalk::Entry::Folder:
        return GetSubfolder(folderUrl, localDir, entry.GetName(), depth);
    case FolderWalk::Entry::File:
        QueueDownload(folderUrl, localDir, entry);
        return true;
    }
    return false;
}

bool ftpWorkerCmdGetFolder::MakeLocalFolder(const wxFileName& localDir)
{
    ftpWorkerMsg* job = Job();
    const wxString path = localDir.GetPath();
    // Without wxPATH_MKDIR_FULL only the last level is made. Subfolders find their parent made by
    // the level above, but the parent of the job's own local path must exist already.
    if (!localDir.DirExists() && !wxFileName::Mkdir(path, 0777, 0))
    {
        FTP_LOG(TS_WARNING, wxS("Could not create target folder %s."), path);
        FolderWalk::Fail(*this, job,
                         wxString::Format(wxGetTranslation(wxS("Failed to create local folder %s")), path));
        return false;
    }
    // A folder that was there already may be a link out of the target.
    if (!FolderWalk::IsInsideFolder(path, m_localRoot))
    {
        FTP_LOG(TS_WARNING, wxS("The local folder %s leads outside %s."), path, m_localRoot);
        FolderWalk::Fail(*this, job, wxString::Format(
                                         wxGetTranslation(wxS("The local folder %s leads outside %s.")),
                                         path, m_localRoot));
        return false;
    }
    return true;
}

// Remote and local paths grow together: entry "b" of "pub/a" at depth 2, kept in "out/a", is
// walked as "pub/a/b" into "out/a/b" at depth 3. If that fails, the result of SubfolderFailed
// decides whether the entry still counts as handled.
bool ftpWorkerCmdGetFolder::GetSubfolder(const wxString& folderUrl, const wxFileName& localDir,
                                         const wxString& name, int depth)
{
    const wxString sub = folderUrl + wxS("/") + name;
    wxFileName subDir = localDir;
    subDir.AppendDir(name);
    return GetContent(sub, subDir, depth + 1) || SubfolderFailed(sub);
}

void ftpWorkerCmdGetFolder::QueueDownload(const wxString& folderUrl, const wxFileName& localDir,
                                          const FtpFileInfo& entry)
{
    // Built from the folder job, then given what differs for this file. Size and time come from
    // the listing just read.
    auto file = std::make_unique<ftpWorkerMsg>(Job());
    file->m_jobType = JT_GET;
    file->setConfirm(CF_NONE);
    file->m_localPath = localDir.GetPathWithSep() + entry.GetName();
    file->setRemoteUrl(folderUrl);
    file->m_fileName = entry.GetName();
    file->m_remoteSize = entry.GetSize();
    file->m_remoteTime = entry.GetModified();
    // The engine owns it from here and gives it a number of its own.
    Engine()->AddJob(file.release(), true, false);
}
