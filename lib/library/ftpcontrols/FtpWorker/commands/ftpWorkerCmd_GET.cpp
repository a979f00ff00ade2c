/*
 * Downloads one remote file in one of two ways, chosen by OpenTarget before the request. A fresh
 * download fills a part file that FinishTarget moves over the target or discards; a resumed one
 * writes into the local file itself, from the position OpenResumed finds. Exec sets up the handle,
 * opens the target, performs the transfer and lets FinishTarget settle the file, whose result
 * becomes the command's. GetFeedback later adds speed and size to the job.
 */
#include "ftpWorkerCmd_GET.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "FtpCurlInfo.h"
#include "FtpTransferSupport.h"
#include "FtpLog.h"
#include "ftpWorkerMsg.h"

namespace
{
long long AsLong(curl_off_t value)
{
    return static_cast<long long>(value);
}
}

ftpWorkerCmdGet::ftpWorkerCmdGet(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdGet::~ftpWorkerCmdGet()
{
    CleanUp();
}

void ftpWorkerCmdGet::BuildQuoteCommandSFTP()
{
}

void ftpWorkerCmdGet::BuildQuoteCommand()
{
}

bool ftpWorkerCmdGet::Resumes()
{
    // A text transfer changes line ends on the way: its local length says
    // nothing about a position on the server.
    return GetTransferMode() == TT_BINARY && Job()->m_resumePos != 0;
}

bool ftpWorkerCmdGet::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    FTP_LOG(TS_VERBOSE, wxS("Download target: %s"), job->m_localPath);
    LocalFile().SetPath(job->m_localPath);
    LocalFile().SetJob(job);
    // The name is encoded as one path part: a "?" or "#" in it is no query.
    SetCurlUrl(job->getRemoteUrl(), job->m_fileName);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteFileCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &LocalFile());
    if (job->hasOption(OF_KEEP_REMOTE_MTIME))
        curl_easy_setopt(handle, CURLOPT_FILETIME, 1L);
    if (QuoteList() != nullptr)
        curl_easy_setopt(handle, CURLOPT_PREQUOTE, QuoteList());
    // Otherwise the body of a web server's 404 page would be saved as the file.
    FtpTransferSupport::FailOnErrorStatus(handle, job->m_protocol);
    // Opened before the request, so a local failure costs no traffic.
    if (!OpenTarget())
    {
        FTP_LOG(TS_ERROR, wxS("Failed to open file %s for writing."), job->m_localPath);
        SetCurlResult(CURLE_WRITE_ERROR);
        return false;
    }
    job->m_startTime = wxDateTime::UNow();
    // Set for a fresh download too, as 0, so no earlier position stays on the handle.
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, m_resumeFrom);
    int result = Connection()->Perform();
    FtpTransferSupport::TakeErrorStatus(handle, result, &Replies(), ErrorBuffer());
    // A transfer that went well can still fail here, on the move or the cut, so the result is
    // recorded only afterwards.
    result = FinishTarget(result);
    SetCurlResult(result);
    if (result == CURLE_OK)
    {
        if (job->hasOption(OF_KEEP_REMOTE_MTIME))
            SetModTime();
        return true;
    }
    if (result != CURLE_ABORTED_BY_CALLBACK)
    {
        FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result, JobNumber(job));
        HeaderLogDump();
    }
    return false;
}

bool ftpWorkerCmdGet::OpenTarget()
{
    // Decided once and kept: OpenResumed may set the job's position to 0, and FinishTarget must
    // still take the resumed way.
    m_resumed = Resumes();
    if (m_resumed)
        return OpenResumed();
    m_resumeFrom = 0;
    return m_part.Create(Job()->m_localPath, JobNumber(Job()), &LocalFile());
}

// Opens the local file and settles where both sides go on. A negative position means the file's
// end; a positive one is used as far as the file reaches.
bool ftpWorkerCmdGet::OpenResumed()
{
    ftpWorkerMsg* job = Job();
    // Asked before opening, since "ab" creates a missing file.
    m_createdFile = !wxFileName::FileExists(job->m_localPath);
    // Never truncated on opening: the bytes before the position stay.
    const bool append = job->m_resumePos < 0;
    // "r+b" needs an existing file but can write at any position; "ab" writes at the end only.
    if (!LocalFile().Open(append || m_createdFile ? "ab" : "r+b"))
        return false;
    FILE* fp = LocalFile().GetFP();
    if (fseeko(fp, 0, SEEK_END) != 0)
        return false;
    const curl_off_t length = ftello(fp);
    if (append)
    {
        m_resumeFrom = length;
        FTP_LOG(TS_VERBOSE, wxS("GET opened \"%s\" in append mode, resuming ftp from %lld, file position %lld"),
                job->m_localPath, AsLong(m_resumeFrom), AsLong(length));
    }
    else
    {
        // With 3000 local bytes, position 5000 resumes at 3000, which leaves no gap; position 2000
        // resumes at 2000 and overwrites the last 1000 bytes.
        if (!SeekResumePosition(job->m_resumePos < length ? job->m_resumePos : length))
            return false;
        FTP_LOG(TS_VERBOSE, wxS("GET opened \"%s\" at file position %lld, resumed ftp from %lld"),
                job->m_localPath, AsLong(ftello(fp)), AsLong(m_resumeFrom));
    }
    // The job now holds the position really used, and its done count starts again from there.
    job->m_resumePos = static_cast<long>(m_resumeFrom);
    job->setBytesDone(0);
    return true;
}

bool ftpWorkerCmdGet::SeekResumePosition(curl_off_t position)
{
    m_resumeFrom = position;
    return fseeko(LocalFile().GetFP(), static_cast<off_t>(position), SEEK_SET) == 0;
}

int ftpWorkerCmdGet::FinishTarget(int result)
{
    if (m_resumed)
        return FinishResumed(result);
    if (result != CURLE_OK)
    {
        // Only the part file goes; a file already at the target is untouched.
        m_part.Discard(&LocalFile());
        return result;
    }
    // An empty remote file gives an empty local file: the part file was
    // made before the transfer.
    if (m_part.Commit(&LocalFile()))
        return result;
    FTP_LOG(TS_ERROR, wxS("Failed to move the download to %s."), Job()->m_localPath);
    m_part.Discard(&LocalFile());
    return CURLE_WRITE_ERROR;
}

int ftpWorkerCmdGet::FinishResumed(int result)
{
    FILE* fp = LocalFile().GetFP();
    if (result == CURLE_OK && fp != nullptr)
    {
        // A local file longer than the remote one ends where the remote
        // one does.
        if (std::fflush(fp) != 0 || ftruncate(fileno(fp), ftello(fp)) != 0)
            result = CURLE_WRITE_ERROR;
    }
    // Closed before the size is asked, so buffered bytes count.
    LocalFile().Close();
    // Removes only an empty file that this run created; one that received bytes stays and can be
    // resumed.
    if (result != CURLE_OK && m_createdFile
        && wxFileName::GetSize(Job()->m_localPath) == wxULongLong(0))
        wxRemoveFile(Job()->m_localPath);
    return result;
}

bool ftpWorkerCmdGet::GetFeedback()
{
    if (GetCurlResultCode() == CURLE_OK)
        FtpTransferSupport::TakeNumbers(Curl(), Job());
    return ftpWorkerCmdBase::GetFeedback();
}

void ftpWorkerCmdGet::SetModTime()
{
    curl_off_t remote = -1;
    // libcurl gives -1 when the server told no time.
    if (curl_easy_getinfo(Curl(), CURLINFO_FILETIME_T, &remote) != CURLE_OK || remote == -1)
        return;
    const wxDateTime time(static_cast<time_t>(remote));
    FTP_LOG(TS_VERBOSE,
            wxS("Update timestamp in job %d (get): remote=%s UTC, server timezone=%d, local time=%s"),
            static_cast<int>(Job()->m_jobNumber), time.Format(wxString::FromAscii(wxDefaultDateTimeFormat), wxDateTime::UTC),
            Job()->m_serverTimeZone, time.Format());
}
