/*
 * Fetches a folder listing into memory and delivers the text to the caller's string or to the job.
 * FTP variants may get their own LIST command, HTTP is a GET whose status is checked afterwards,
 * and other protocols rely on the URL alone. An empty listing is normally a valid result, but it
 * becomes a failure when hidden files were asked for and the greeting names a server known to
 * answer that way.
 */
#include "ftpWorkerCmd_RDIR.h"

#include <wx/intl.h>

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "MemoryClass.h"
#include "ftpWorkerMsg.h"

namespace
{
// Must match the fixed start in ListingCommand(), since SetListingCommand() tells a plain listing
// by this length.
const size_t kPlainListLength = 5;  // "LIST "

bool IsFtp(EFtpWorkerProtocols protocol)
{
    return protocol == PR_FTP || protocol == PR_FTPS_IMPLICIT || protocol == PR_FTPS_EXPLICIT_SSL
           || protocol == PR_FTPS_EXPLICIT_TLS;
}

bool IsHttp(EFtpWorkerProtocols protocol)
{
    return protocol == PR_HTTP || protocol == PR_HTTPS;
}

// A line break would end the command early and start another one.
bool IsOneCommand(const wxString& text)
{
    // The zero character is added separately because a literal would end at it. The command is
    // passed on as a C string, which a zero would cut short.
    return text.find_first_of(wxString(wxS("\r\n")) + wxUniChar(0)) == wxString::npos;
}

wxString HiddenFilesHint()
{
    return wxGetTranslation(
        wxS("Received an empty directory listing. May be the server does not support listings of ")
            wxS("hidden files.\nDisable the \"Show Hidden Files\" option in the View menu and try ")
                wxS("again."));
}
} // namespace

ftpWorkerCmdRdir::ftpWorkerCmdRdir(FtpCurlInfo* curl) : ftpWorkerCmdBaseHttp(curl)
{
}

ftpWorkerCmdRdir::~ftpWorkerCmdRdir()
{
    CleanUp();
}

wxString ftpWorkerCmdRdir::ListingCommand(bool showHidden, const wxString& filter)
{
    // Hidden files with the filter "*.txt" give "LIST -a *.txt".
    wxString command = wxS("LIST ");
    if (showHidden)
        command << wxS("-a ");
    return command + filter;
}

bool ftpWorkerCmdRdir::SetListingCommand()
{
    const wxString command = ListingCommand(Job()->hasOption(OF_SHOW_HIDDEN), m_filter);
    if (!IsOneCommand(command))
    {
        FTP_LOG(TS_ERROR, wxS("Job %u: the listing filter holds a line break and is not sent."),
                static_cast<unsigned>(Job()->m_jobNumber));
        SetCurlResult(-1);
        return false;
    }
    // "LIST " alone has length 5 and sets null, which also removes a custom command left on the
    // handle; "LIST -a " has length 8 and is sent as it stands. The temporary UTF-8 text may go
    // afterwards, as libcurl copies string options.
    if (command.length() <= kPlainListLength)
        curl_easy_setopt(Curl(), CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    else
        curl_easy_setopt(Curl(), CURLOPT_CUSTOMREQUEST, command.utf8_str().data());
    return true;
}

bool ftpWorkerCmdRdir::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_URL, BuildUrl(job->getRemoteUrl()).utf8_str().data());
    // Has to outlive Perform(), because the write callback fills it through the pointer set below.
    MemoryClass memory(job);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &memory);
    const bool http = IsHttp(job->m_protocol);
    if (http)
    {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        CollectReplyHeaders();
    }
    else if (IsFtp(job->m_protocol) && !SetListingCommand())
    {
        return false;
    }
    int result = Connection()->Perform();
    // An error page can arrive as a successful transfer, so the HTTP status must be turned into a
    // result before that result is judged.
    if (http)
        result = FailOnHttpError(result);
    SetCurlResult(result);
    if (result != CURLE_OK)
    {
        FTP_LOG(TS_ERROR, wxS("Failed RDIR in job %d with error %d on remoteUrl: %s"),
                static_cast<int>(job->m_jobNumber), result, GetEffectiveCurlUrl());
        HeaderLogDump();
        return false;
    }
    if (memory.GetSize() == 0 && job->hasOption(OF_SHOW_HIDDEN) && IsTnftpd())
    {
        FailWithOwnText(HiddenFilesHint());
        return false;
    }
    // With a caller's text set, the job's result text and its UTF-8 mark are not changed here.
    if (m_output != nullptr)
    {
        m_readAsUtf8 = memory.GetBuffer(m_output);
        return true;
    }
    m_readAsUtf8 = memory.GetBuffer(&job->m_resultText);
    // The job's text is now this listing: its mark must not stay from a
    // text before it.
    if (!m_readAsUtf8)
        job->clearOptions(OF_UTF8_TEXT);
    return true;
}

bool ftpWorkerCmdRdir::IsTnftpd() const
{
    // The greeting is only among the replies of a fresh connection.
    const ReplyMap& replies = GetReplies();
    // On a reused connection there is no 220 reply to find, so the answer is false and an empty
    // listing is then accepted.
    const auto greeting = replies.find(220);
    return greeting != replies.end() && greeting->second.find(wxS("tnftpd")) != wxString::npos;
}
