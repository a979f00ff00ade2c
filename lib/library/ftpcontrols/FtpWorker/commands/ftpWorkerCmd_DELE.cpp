/*
 * Removes one remote file by a command that libcurl sends after a transfer without a body. Exec
 * cleans the name, has the base class prepare the request, then sets the list and the folder URL
 * on the handle and performs it. A refusal by the server is kept for the job; a success may
 * refresh the listing.
 */
#include "ftpWorkerCmd_DELE.h"

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdDele::ftpWorkerCmdDele(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdDele::~ftpWorkerCmdDele()
{
    CleanUp();
}

void ftpWorkerCmdDele::BuildQuoteCommand()
{
    if (AddQuote(wxS("DELE ") + Job()->m_fileName))
        AddQuote(wxS("NOOP"));
}

void ftpWorkerCmdDele::BuildQuoteCommandSFTP()
{
    AddSftpQuote(wxS("rm"), {GetSftpPath() + Job()->m_fileName});
}

bool ftpWorkerCmdDele::Exec()
{
    ftpWorkerMsg* job = Job();
    // Trimmed before the list is built, so the server gets what the job
    // record keeps.
    job->m_fileName.Trim(true).Trim(false);
    // An empty name, or one of blanks only, ends as a success without a request, so no bare "DELE
    // " goes out.
    if (job->m_fileName.empty())
    {
        FTP_LOG(TS_WARNING, wxS("Can't delete a file with no name for job %u and remote path: %s."),
                static_cast<unsigned>(job->m_jobNumber), MaskCredentials(job->getRemoteUrl()));
        SetCurlResult(CURLE_OK);
        return true;
    }
    if (RefuseOverHttp() || !ftpWorkerCmdBase::Exec())
        return false;
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, QuoteList());
    // libcurl copies the URL, so the temporary UTF-8 buffer may end with this statement.
    curl_easy_setopt(handle, CURLOPT_URL, BuildUrl(job->getRemoteUrl()).utf8_str().data());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    const int result = Connection()->Perform();
    SetCurlResult(result);
    if (result != CURLE_OK)
    {
        KeepServerRefusal(result);
        return false;
    }
    RefreshListingIfAsked();
    return true;
}
