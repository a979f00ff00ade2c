/*
 * Turns one folder job into many file jobs: it checks the local source, makes the top remote
 * folder and then walks the local tree depth first. On each level the subfolders are made and
 * walked before that level's own files are queued. Folders are made directly on this connection
 * while files are only handed to the engine, so success here means that the uploads are queued,
 * not that they are done.
 */
#include "ftpWorkerCmd_PUTFOLDER.h"

#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/intl.h>

#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "LocalFolder.h"
#include "NotUtf8Name.h"
#include "ftpWorkerCmd_MKD.h"
#include "ftpWorkerMsg.h"

namespace
{
wxString Below(const wxString& relativePath, const wxString& name)
{
    // The top folder has the empty path, so "a" below it gives "a", and "b" below "a" gives "a/b",
    // without a leading slash.
    return relativePath.empty() ? name : relativePath + wxS("/") + name;
}
}

ftpWorkerCmdPutFolder::ftpWorkerCmdPutFolder(FtpCurlInfo* curl, FtpWorkerEngine* engine)
    : ftpWorkerCmdFolderWalk(curl, engine)
{
}

ftpWorkerCmdPutFolder::~ftpWorkerCmdPutFolder()
{
    CleanUp();
}

bool ftpWorkerCmdPutFolder::HasLocalSource()
{
    const wxString& path = Job()->m_localPath;
    if (wxDirExists(path))
        return true;
    FTP_LOG(TS_WARNING, wxS("The local folder %s to upload does not exist."), path);
    FolderWalk::Fail(*this, Job(), wxString::Format(
                                       wxGetTranslation(wxS("The local folder %s does not exist.")), path));
    return false;
}

bool ftpWorkerCmdPutFolder::Exec()
{
    ftpWorkerMsg* job = Job();
    if (RefuseWalkOverHttp())
        return false;
    m_refresh = job->hasOption(OF_REFRESH_LISTING);
    // Nothing is asked of the server for a source that is not there.
    if (!HasLocalSource() || !FolderWalk::HasEngine(*this, job, Engine()))
    {
        SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    ftpWorkerCmdMkd mkd(Connection());
    if (!mkd.Init(job, nullptr, nullptr, std::string()) || !mkd.Exec())
    {
        SetCurlResult(mkd.GetCurlResultCode());
        return false;
    }
    // The MKD above needed the parent URL and the name apart. From here on the job's URL names the
    // new folder itself, and the walk appends its relative paths to it, so this must not move up.
    job->setRemoteUrl(job->getRemoteUrl() + job->m_fileName);
    // Noted only when the MKD really made the folder: one that was there before may already hold
    // subfolders, and those still need the existence test.
    if (mkd.Created())
        m_made.insert(wxString());
    // The source itself counts as visited, so a link inside the tree that leads back to it is
    // skipped.
    m_visited.Enter(job->m_localPath);
    if (!UploadContent(wxString()) || !CarriedEveryName(&NotUtf8Name::CannotSendText))
    {
        SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    SetCurlResult(CURLE_OK);
    return true;
}

bool ftpWorkerCmdPutFolder::UploadContent(const wxString& relativePath)
{
    wxFileName localDir = wxFileName::DirName(Job()->m_localPath);
    // For "a/b" this appends "a" and then "b" to the job's local path. The zero escape character
    // switches off wxSplit's escaping, so a backslash in a folder name stays part of the name.
    for (const wxString& part : wxSplit(relativePath, wxS('/'), wxS('\0')))
    {
        if (!part.empty())
            localDir.AppendDir(part);
    }
    const wxString localPath = localDir.GetPath();
    LocalFolder::Listing listing;
    if (!wxDirExists(localPath) || !LocalFolder::List(localPath, Job()->hasOption(OF_SHOW_HIDDEN), listing))
    {
        FolderWalk::Fail(*this, Job(), wxString::Format(
                                           wxGetTranslation(wxS("Could not read the local folder %s.")),
                                           localPath));
        return false;
    }
    // Only noted here, so that the walk goes on; Exec() asks for these names once everything else
    // is queued.
    NoteNotUtf8(listing.notUtf8);
    std::vector<wxString> folders;
    std::vector<wxString> files;
    for (const LocalFolder::Entry& entry : listing.entries)
        (entry.folder ? folders : files).push_back(entry.name);
    // A stop or failure in a subfolder also keeps this level's files from being queued.
    return UploadSubfolders(localPath, relativePath, folders)
           && UploadFiles(localPath, relativePath, files);
}

bool ftpWorkerCmdPutFolder::UploadSubfolders(const wxString& localPath, const wxString& relativePath,
                                             const std::vector<wxString>& folders)
{
    for (const wxString& name : folders)
    {
        if (StopWalk())
            return false;
        const wxString path = localPath + wxFileName::GetPathSeparator() + name;
        if (!FolderWalk::IsWalkableName(name, localPath))
            continue;
        // wxDir follows folder links: a link back up the tree would loop.
        if (!m_visited.Enter(path))
        {
            FTP_LOG(TS_WARNING, wxS("Skipped the local folder %s: it was uploaded already."), path);
            continue;
        }
        if (!CountProgress(&ftpWorkerMsg::getSize, &ftpWorkerMsg::setSize))
            return false;
        MakeRemoteFolder(relativePath, name);
        if (!UploadContent(Below(relativePath, name)))
            return false;
    }
    return true;
}

bool ftpWorkerCmdPutFolder::CountProgress(double (ftpWorkerMsg::*get)() const,
                                          void (ftpWorkerMsg::*set)(double))
{
    // Progress is counted in entries, not bytes: UploadSubfolders() passes the job's size and
    // UploadFiles() its bytes done. Starting from zero, 3 folders and 10 files end as size 3 and
    // bytes done 10. Entries skipped by the walk are not counted.
    ftpWorkerMsg* job = Job();
    (job->*set)((job->*get)() + 1);
    if (ProgressUpdateNotifier())
        return true;
    SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
    return false;
}

void ftpWorkerCmdPutFolder::MakeRemoteFolder(const wxString& relativePath, const wxString& name)
{
    // The MKD gets a copy because the walk still needs the job's own URL and file name for the
    // entries that follow.
    ftpWorkerMsg copy(Job());
    copy.setRemoteUrl(Job()->getRemoteUrl() + relativePath);
    copy.m_fileName = name;
    copy.setEventHandler(nullptr);
    // A folder that could not be made still gets its files queued: each
    // upload then reports its own failure.
    ftpWorkerCmdMkd mkd(Connection());
    // If this job made "a", then "a/b" cannot exist yet and the test is saved. If "a" was already
    // there, it is not in the set and "a/b" is tested.
    if (m_made.count(relativePath) != 0)
        mkd.SkipExistenceTest();
    if (mkd.Init(&copy, nullptr, nullptr, std::string()) && mkd.Exec() && mkd.Created())
        m_made.insert(Below(relativePath, name));
}

bool ftpWorkerCmdPutFolder::UploadFiles(const wxString& localPath, const wxString& relativePath,
                                        const std::vector<wxString>& files)
{
    for (const wxString& name : files)
    {
        if (StopWalk())
            return false;
        if (!FolderWalk::IsWalkableName(name, localPath))
            continue;
        if (!CountProgress(&ftpWorkerMsg::getBytesDone, &ftpWorkerMsg::setBytesDone))
            return false;
        QueueUpload(localPath + wxFileName::GetPathSeparator() + name, relativePath, name);
    }
    return true;
}

void ftpWorkerCmdPutFolder::QueueUpload(const wxString& localFile, const wxString& relativePath,
                                        const wxString& name)
{
    // The copy takes over the folder job's settings; type, paths, name and number are then
    // replaced, so that the engine sees a separate upload job.
    auto file = std::make_unique<ftpWorkerMsg>(Job());
    file->m_jobType = JT_PUT;
    file->m_localPath = localFile;
    file->setRemoteUrl(Job()->getRemoteUrl() + relativePath);
    file->m_fileName = name;
    file->m_remoteSize = wxFileName::GetSize(localFile);
    file->m_jobNumber = Engine()->GetNewJobNumber();
    // The engine owns it from here.
    Engine()->AddJob(file.release(), true, false);
}
