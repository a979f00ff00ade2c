#include "ftpWorkerCmd_RMD.h"

#include <vector>

#include <wx/intl.h>

#include "FolderWalk.h"
#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "NotUtf8Name.h"
#include "ftpWorkerCmd_DELE.h"
#include "ftpWorkerMsg.h"

namespace
{
// A copy of the job for a child command on one entry: it tells the job's
// callback, posts no events and asks nobody before it runs.
void PrepareChild(ftpWorkerMsg* copy, const wxString& folderUrl, const wxString& name)
{
    copy->setRemoteUrl(folderUrl);
    copy->m_fileName = name;
    copy->setConfirm(CF_NO_CHECK);
    copy->setEventHandler(nullptr);
}
}

ftpWorkerCmdRmd::ftpWorkerCmdRmd(FtpCurlInfo* curl) : ftpWorkerCmdFolderWalk(curl, nullptr)
{
}

ftpWorkerCmdRmd::~ftpWorkerCmdRmd()
{
    CleanUp();
}

bool ftpWorkerCmdRmd::SetDeleteContent(bool deleteContent)
{
    m_deleteContent = deleteContent;
    return m_deleteContent;
}

void ftpWorkerCmdRmd::BuildQuoteCommand()
{
    if (AddQuote(wxS("RMD ") + Job()->m_fileName))
        AddQuote(wxS("NOOP"));
}

void ftpWorkerCmdRmd::BuildQuoteCommandSFTP()
{
    AddSftpQuote(wxS("rmdir"), {GetSftpPath() + Job()->m_fileName});
}

bool ftpWorkerCmdRmd::Exec()
{
    // The list is built (and a name that would split into two commands
    // refused) before anything inside the folder is touched.
    if (RefuseOverHttp() || !ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    job->setBytesTotal(job->getBytesTotal() + 1);
    if (m_deleteContent)
    {
        const wxString folderUrl = job->getRemoteUrl() + job->m_fileName;
        if (!DeleteContent(folderUrl))
        {
            // Not every failure below names itself; the job must not stay running.
            FolderWalk::Fail(*this, job, wxString::Format(wxGetTranslation(
                                      wxS("Failed to delete contents of folder %s")), FolderWalk::Shown(folderUrl)));
            SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
            return false;
        }
        // The children reset the handle: set it up and build the list again.
        if (!ftpWorkerCmdBase::Exec())
            return false;
    }
    return RunOnJobFolder();
}

bool ftpWorkerCmdRmd::CountOneDone()
{
    ftpWorkerMsg* job = Job();
    job->setBytesDone(job->getBytesDone() + 1);
    return ProgressUpdateNotifier();
}

bool ftpWorkerCmdRmd::DeleteContent(const wxString& folderUrl, int depth)
{
    ftpWorkerMsg* job = Job();
    if (!FolderWalk::WithinDepth(*this, job, depth, folderUrl))
        return false;
    FileInfoList entries;
    std::vector<wxString> notUtf8;
    // A listing the server refused counts as empty: the RMD then fails
    // with the server's own reason.
    const FolderWalk::Listing listed =
        FolderWalk::ListRemoteFolder(Connection(), job, folderUrl, CF_NO_CHECK, &entries, &notUtf8);
    if (listed == FolderWalk::Listing::InitFailed || listed == FolderWalk::Listing::ParseFailed)
        return false;
    // No request names such an entry, so this folder cannot go: nothing in
    // it is touched.
    NoteNotUtf8(notUtf8);
    if (!CarriedEveryName(&NotUtf8Name::CannotRemoveText))
        return false;
    return VisitEntries(folderUrl, entries,
                        [&](const FtpFileInfo& entry) { return DeleteEntry(folderUrl, entry, depth); });
}

bool ftpWorkerCmdRmd::DeleteEntry(const wxString& folderUrl, const FtpFileInfo& entry, int depth)
{
    // A link goes by its own name, never into what it points at.
    const wxString name = FolderWalk::EntryName(entry);
    if (!FolderWalk::IsWalkableName(name, folderUrl))
        return true;
    if (entry.IsFolder() && !entry.IsLink())
        return RemoveSubfolder(folderUrl, name, depth);
    return DeleteFile(folderUrl, name);
}

bool ftpWorkerCmdRmd::RemoveSubfolder(const wxString& folderUrl, const wxString& name, int depth)
{
    ftpWorkerMsg* job = Job();
    const wxString sub = folderUrl + wxS("/") + name;
    if (!DeleteContent(sub, depth + 1))
    {
        FTP_LOG(TS_WARNING, wxS("Failed to delete contents of %s"), FolderWalk::Shown(sub));
        FolderWalk::Fail(*this, job, wxString::Format(wxGetTranslation(
                                  wxS("Failed to delete contents of folder %s")), FolderWalk::Shown(folderUrl)));
        return false;
    }
    ftpWorkerMsg copy(job);
    PrepareChild(&copy, folderUrl, name);
    ftpWorkerCmdRmd child(Connection());
    if (!child.Init(&copy, nullptr, nullptr, std::string()) || !child.Exec())
    {
        // The child kept its reason in its own copy; the job gets it.
        FolderWalk::Fail(*this, job, !copy.m_resultText.empty()
                                  ? copy.m_resultText
                                  : wxString::Format(wxGetTranslation(wxS("Failed to remove folder %s")),
                                                     FolderWalk::Shown(sub)));
        return false;
    }
    return CountOneDone();
}

bool ftpWorkerCmdRmd::DeleteFile(const wxString& folderUrl, const wxString& name)
{
    ftpWorkerMsg* job = Job();
    ftpWorkerMsg copy(job);
    PrepareChild(&copy, folderUrl, name);
    ftpWorkerCmdDele dele(Connection());
    if (!dele.Init(&copy, nullptr, nullptr, std::string()))
    {
        FTP_LOG(TS_WARNING, wxS("Failed to initialize ftpWorkerCmdDele for %s/%s."), FolderWalk::Shown(folderUrl),
                name);
        return false;
    }
    if (!dele.Exec())
    {
        const int code = dele.GetCurlResultCode();
        FTP_LOG(TS_WARNING, wxS("Failed to delete with error code %d: %s/%s."), code, FolderWalk::Shown(folderUrl),
                name);
        FolderWalk::Fail(*this, job, wxString::Format(wxGetTranslation(wxS("Failed to delete (%d) %s/%s")),
                                               code, job->getTargetPath(true), name));
        return false;
    }
    return CountOneDone();
}
