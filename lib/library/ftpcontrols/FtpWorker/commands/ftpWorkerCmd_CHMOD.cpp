/*
 * Sends one mode change as a quoted server command, built by the FTP or the SFTP builder. Exec
 * first turns away HTTP and unfit mode texts, then lets the base class prepare the request, runs
 * it and refreshes the listing if the job asks for that.
 */
#include "ftpWorkerCmd_CHMOD.h"

#include "FtpLog.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdChmod::ftpWorkerCmdChmod(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdChmod::~ftpWorkerCmdChmod()
{
    CleanUp();
}

bool ftpWorkerCmdChmod::IsPlainMode(const wxString& mode)
{
    if (mode.empty())
        return false;
    for (const wxUniChar c : mode)
    {
        // A space would split the command: "644" passes, "644 other" is refused, as the server
        // could read "other" as part of the name.
        if (c <= 0x20 || c == 0x7F || c == wxS('"') || c == wxS('\\'))
            return false;
    }
    return true;
}

void ftpWorkerCmdChmod::BuildQuoteCommand()
{
    const ftpWorkerMsg* job = Job();
    // NOOP follows only when the list took the first command.
    if (AddQuote(wxS("SITE CHMOD ") + job->m_localPath + wxS(" ") + job->m_fileName))
        AddQuote(wxS("NOOP"));
}

void ftpWorkerCmdChmod::BuildQuoteCommandSFTP()
{
    const ftpWorkerMsg* job = Job();
    AddSftpQuote(wxS("chmod ") + job->m_localPath, {GetSftpPath() + job->m_fileName});
}

bool ftpWorkerCmdChmod::CheckMode()
{
    if (IsPlainMode(Job()->m_localPath))
        return true;
    FTP_LOG(TS_ERROR, wxS("Job %u: the mode text \"%s\" is not sent."),
            static_cast<unsigned>(Job()->m_jobNumber), Job()->m_localPath);
    // No libcurl code is negative, so -1 marks a failure that came before any request.
    SetCurlResult(-1);
    return false;
}

bool ftpWorkerCmdChmod::Exec()
{
    if (RefuseOverHttp() || !CheckMode() || !ftpWorkerCmdBase::Exec())
        return false;
    const int result = PerformAfterNameListing();
    if (result != CURLE_OK)
    {
        FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result,
                static_cast<unsigned>(Job()->m_jobNumber));
        HeaderLogDump();
        return false;
    }
    RefreshListingIfAsked();
    return true;
}
