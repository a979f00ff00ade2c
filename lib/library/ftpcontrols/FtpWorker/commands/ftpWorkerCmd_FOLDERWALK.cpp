/*
 * Common steps for commands that go through a remote folder tree. VisitEntries counts a folder's
 * entries and hands them one by one to the caller's function, checking for a stop before each;
 * RunOnJobFolder then sends the closing commands for the folder itself. Names left out on the way
 * gather in m_notUtf8, and CarriedEveryName turns them into a failure at the end.
 */
#include "ftpWorkerCmd_FOLDERWALK.h"

#include <wx/intl.h>

#include "FolderWalk.h"
#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdFolderWalk::ftpWorkerCmdFolderWalk(FtpCurlInfo* curl, FtpWorkerEngine* engine)
    : ftpWorkerCmdBase(curl), m_engine(engine)
{
}

ftpWorkerCmdFolderWalk::~ftpWorkerCmdFolderWalk()
{
    CleanUp();
}

void ftpWorkerCmdFolderWalk::BuildQuoteCommandSFTP()
{
}

void ftpWorkerCmdFolderWalk::BuildQuoteCommand()
{
}

bool ftpWorkerCmdFolderWalk::StopWalk()
{
    if (!FolderWalk::MustStop(*this, Job()))
        return false;
    // The same code as a stop during a transfer, so callers see one kind of abort.
    SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
    return true;
}

bool ftpWorkerCmdFolderWalk::RefuseWalkOverHttp()
{
    if (!RefuseOverHttp())
        return false;
    // Replaces the job's text after the refusal, so it speaks of folders.
    Job()->m_resultText = FolderWalk::HttpRefusalText();
    return true;
}

bool ftpWorkerCmdFolderWalk::VisitEntries(const wxString& folderUrl, const FileInfoList& entries,
                                          const std::function<bool(const FtpFileInfo&)>& visit)
{
    if (entries.empty())
    {
        FTP_LOG(TS_VERBOSE, wxS("Folder %s is empty, nothing to do here."), FolderWalk::Shown(folderUrl));
        return true;
    }
    // The total grows folder by folder, before the first visit, so progress never counts an entry
    // done that the total lacks.
    if (!FolderWalk::CountEntries(*this, Job(), entries.size()))
        return false;
    for (const FtpFileInfo& entry : entries)
    {
        if (StopWalk() || !visit(entry))
            return false;
    }
    return true;
}

bool ftpWorkerCmdFolderWalk::SubfolderFailed(const wxString& sub)
{
    FTP_LOG(TS_WARNING, wxS("Failed to get contents of %s"), FolderWalk::Shown(sub));
    FolderWalk::Fail(*this, Job(),
                     wxString::Format(wxGetTranslation(wxS("Failed to get contents of folder %s")),
                                      FolderWalk::Shown(sub)));
    return false;
}

bool ftpWorkerCmdFolderWalk::RunOnJobFolder()
{
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, QuoteList());
    curl_easy_setopt(handle, CURLOPT_URL, BuildUrl(job->getRemoteUrl()).utf8_str().data());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // Replies of earlier requests must not pass for the answer to this one.
    Replies().clear();
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBase::WriteHeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &Replies());
    const int result = Connection()->Perform();
    SetCurlResult(result);
    if (result != CURLE_OK)
    {
        // A quote error means the server refused a command of the list, so its reply is worth
        // keeping; other failures are only logged.
        if (result == CURLE_QUOTE_ERROR)
            KeepServerRefusal(result);
        else
            FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result,
                    static_cast<unsigned>(job->m_jobNumber));
        return false;
    }
    job->setBytesDone(job->getBytesDone() + 1);
    // The server has already run the list here: a stop now ends the job as aborted but undoes
    // nothing.
    if (!ProgressUpdateNotifier())
    {
        SetCurlResult(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    RefreshListingIfAsked();
    return true;
}

void ftpWorkerCmdFolderWalk::NoteNotUtf8(const std::vector<wxString>& shownPaths)
{
    // Appended in walk order, so front() is the first name left out.
    m_notUtf8.insert(m_notUtf8.end(), shownPaths.begin(), shownPaths.end());
}

bool ftpWorkerCmdFolderWalk::CarriedEveryName(wxString (*text)(const wxString& shownPath))
{
    if (m_notUtf8.empty())
        return true;
    // The text is built only on failure; one path stands for all that were left out.
    FolderWalk::Fail(*this, Job(), text(m_notUtf8.front()));
    return false;
}
