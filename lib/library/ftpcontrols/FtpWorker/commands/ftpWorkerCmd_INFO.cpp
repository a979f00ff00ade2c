#include "ftpWorkerCmd_INFO.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "CTipicalSingleton.h"
#include "FolderHelper.h"
#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "RemoteListing.h"
#include "ftpWorkerMsg.h"

namespace
{
const wxChar kTempPrefix[] = wxS(".#qf#");

bool IsQueryAnswered(int result)
{
    return result == CURLE_OK || result == CURLE_FTP_COULDNT_RETR_FILE;
}

// "20110315103000.123" -> the time of its whole seconds. MDTM answers in
// UTC (RFC 3659), whatever the zone of the server or of this machine, so
// the digits never pass through local time (where a summer-time gap would
// move them).
wxDateTime ParseModificationTime(const wxString& reply)
{
    wxString text = reply.BeforeFirst(wxS('.'));
    text.Trim(true).Trim(false);
    const std::string digits = text.utf8_string();
    if (digits.size() != 14
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return wxDateTime();
    const auto field = [&digits](size_t at, size_t length)
    { return std::stoi(digits.substr(at, length)); };
    struct tm utc = {};
    utc.tm_year = field(0, 4) - 1900;
    utc.tm_mon = field(4, 2) - 1;
    utc.tm_mday = field(6, 2);
    utc.tm_hour = field(8, 2);
    utc.tm_min = field(10, 2);
    utc.tm_sec = field(12, 2);
    if (utc.tm_mon < 0 || utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23
        || utc.tm_min > 59 || utc.tm_sec > 60)
        return wxDateTime();
    const time_t seconds = timegm(&utc);
    return seconds == static_cast<time_t>(-1) ? wxDateTime() : wxDateTime(seconds);
}
}

ftpWorkerCmdInfo::ftpWorkerCmdInfo(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdInfo::~ftpWorkerCmdInfo()
{
    CleanUp();
}

int ftpWorkerCmdInfo::GetInfo(bool update, long* size, wxDateTime* time)
{
    m_checkOnly = true;
    m_update = update;
    m_size = size;
    m_time = time;
    Exec();
    return m_infoResult;
}

wxString ftpWorkerCmdInfo::Verb(const wxString& verb) const
{
    // A check inside another command reads a refusal from the replies; as a
    // failed quote command libcurl would end the connection on it, and the
    // transfer after the check would log in again. A job of its own ends as
    // its last query did.
    return m_checkOnly ? wxS("*") + verb : verb;
}

void ftpWorkerCmdInfo::BuildQuoteCommand()
{
    if (QuoteList() != nullptr)
        return;
    // proftpd refuses SIZE in ASCII mode.
    if (AddQuote(wxS("TYPE I")))
        AddQuote(Verb(wxS("SIZE ")) + Job()->m_fileName);
}

bool ftpWorkerCmdInfo::IsUpload() const
{
    return Job()->m_jobType == JT_PUT;
}

bool ftpWorkerCmdInfo::Exec()
{
    m_infoResult = kFailed;
    if (!ftpWorkerCmdBase::Exec())
        return false;
    GetInfoDirect();
    ftpWorkerMsg* job = Job();
    if (m_infoResult >= kAbsent)
    {
        if (m_infoResult >= kExists && Connection()->GetUseTempFile(job->m_protocol))
            job->m_resumePos = m_tempSize;
        return true;
    }
    if (GetCurlResultCode() != CURLE_LOGIN_DENIED)
        GetInfoFromListing();
    job->m_curlResult = GetCurlResultCode();
    return m_infoResult != kFailed;
}

int ftpWorkerCmdInfo::Query(const wxString& command)
{
    if (!command.empty())
    {
        ClearQuoteList();
        Replies().clear();
        if (!AddQuote(command))
            return -1;
    }
    curl_easy_setopt(Curl(), CURLOPT_PREQUOTE, QuoteList());
    const int result = Connection()->Perform();
    SetCurlResult(result);
    return result;
}

void ftpWorkerCmdInfo::GetInfoDirect()
{
    if (!ftpWorkerCmdBase::Exec())
    {
        m_infoResult = kFailed;
        return;
    }
    m_infoResult = kUnknown;
    SetCurlUrl(Job()->getRemoteUrl(), wxString());
    curl_easy_setopt(Curl(), CURLOPT_NOBODY, 1L);
    const int result = Query(wxString());
    if (result != CURLE_OK && result != CURLE_FTP_COULDNT_RETR_FILE && result != CURLE_QUOTE_ERROR)
    {
        FTP_LOG(TS_ERROR, wxS("Curl error %d: %s"), result,
                wxString::FromUTF8(curl_easy_strerror(static_cast<CURLcode>(result))));
        HeaderLogDump();
        m_infoResult = kFailed;
        return;
    }
    const ReplyMap& replies = GetReplies();
    const auto refused = replies.find(550);
    if (refused != replies.end())
    {
        // A folder (or another non-file) answers "not a regular file":
        // something is there, except for an upload, which only asks for files.
        const bool other = !IsUpload() && refused->second.find(wxS("regular file")) != wxString::npos;
        m_infoResult = other ? kExists : kAbsent;
        if (m_update)
            Job()->setConflictResult(m_infoResult);
    }
    else if (replies.find(213) != replies.end())
    {
        ReadSizeAndTime();
    }
    if (GetReplies().find(500) != GetReplies().end())
        m_infoResult = kFailed;
}

long ftpWorkerCmdInfo::SizeReply(long fallback) const
{
    const auto reply = GetReplies().find(213);
    if (reply == GetReplies().end())
        return fallback;
    long value = 0;
    return reply->second.Strip(wxString::both).ToLong(&value) ? value : fallback;
}

void ftpWorkerCmdInfo::ReadSizeAndTime()
{
    ftpWorkerMsg* job = Job();
    const long size = SizeReply(0);
    if (Connection()->GetUseTempFile(job->m_protocol))
    {
        const int temp = Query(Verb(wxS("SIZE ")) + kTempPrefix + job->m_fileName);
        if (IsQueryAnswered(temp))
            m_tempSize = SizeReply(0);
    }
    if (!IsQueryAnswered(Query(Verb(wxS("MDTM ")) + job->m_fileName)))
    {
        m_infoResult = kExists;
        return;
    }
    const auto reply = GetReplies().find(213);
    if (reply != GetReplies().end())
    {
        const wxDateTime time = ParseModificationTime(reply->second);
        if (m_update)
        {
            job->m_remoteSize = static_cast<wxULongLong_t>(size);
            job->m_remoteTime = time;
            job->setConflictResult(kExistsWithDetails);
        }
        if (m_size != nullptr)
            *m_size = size;
        if (m_time != nullptr)
            *m_time = time;
    }
    m_infoResult = kExistsWithDetails;
}

void ftpWorkerCmdInfo::GetInfoFromListing()
{
    ftpWorkerMsg* job = Job();
    wxString listing;
    bool readAsUtf8 = true;
    // Some servers refuse "LIST name" for an absent name: the whole folder
    // then tells.
    if (!GetDirListing(&listing, job->m_fileName, &readAsUtf8)
        && !GetDirListing(&listing, wxString(), &readAsUtf8))
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("Failed to get a directory listing due to a Curl error."));
        m_infoResult = kFailed;
        return;
    }
    // The job's name is text: a neighbour whose name is not UTF-8 is never
    // taken for it, nor does it hide it.
    FileInfoList entries;
    RemoteListing::Parse(listing, readAsUtf8, job->hasOption(OF_SHOW_HIDDEN),
                         MaskCredentials(job->getRemoteUrl()), entries, nullptr);
    FolderHelper* parser = CTipicalSingleton<FolderHelper>::GetInstance();
    m_infoResult = kAbsent;
    if (parser->findFileName(job, entries, m_update, m_time))
        m_infoResult = m_update ? kExistsWithDetails : kExists;
}

int ftpWorkerCmdInfo::ExistsFolder()
{
    m_update = false;
    m_size = nullptr;
    m_time = nullptr;
    GetInfoFromListing();
    return m_infoResult;
}
