/*
 * Uploads one local file, either straight to its final name or to a temporary name that is renamed
 * after the transfer. Exec first has the remote file checked, because the conflict result decides
 * which delete commands are built and whether a partial file may be resumed. Commands to run after
 * the transfer are kept in m_postList for FTP, while SFTP uses the ordinary quote list for them.
 * If the server refuses the temporary name, the upload is tried once more under the final one.
 */
#include "ftpWorkerCmd_PUT.h"

#include <cstdio>

#include <wx/filename.h>
#include <wx/intl.h>

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTransferSupport.h"
#include "ftpWorkerCmd_INFO.h"
#include "ftpWorkerMsg.h"

namespace
{
// "a.txt" travels as ".#qf#a.txt". ftpWorkerCmdInfo measures the partial file under the same
// prefix, so both must change together or resuming goes by the wrong file.
const wxString kTempPrefix = wxS(".#qf#");

// libcurl moves the source to the resume position through this.
int SeekLocalFile(void* data, curl_off_t offset, int origin)
{
    FILE* fp = static_cast<FtpFile*>(data)->GetFP();
    // CANTSEEK, unlike a plain failure, leaves libcurl free to reach the position by reading and
    // dropping bytes.
    if (fp == nullptr || fseeko(fp, static_cast<off_t>(offset), origin) != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    return CURL_SEEKFUNC_OK;
}

bool IsWeb(EFtpWorkerProtocols protocol)
{
    return protocol == PR_HTTP || protocol == PR_HTTPS;
}
}

ftpWorkerCmdPut::ftpWorkerCmdPut(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdPut::~ftpWorkerCmdPut()
{
    CleanUp();
}

bool ftpWorkerCmdPut::UsesTempName() const
{
    return Connection()->GetUseTempFile(Job()->m_protocol);
}

bool ftpWorkerCmdPut::AddPostQuote(const wxString& text)
{
    // A line break would end the command early and turn the rest of the name into another one.
    if (!FtpTransferSupport::IsSendableName(text))
    {
        SetCurlResult(-1);
        return false;
    }
    // On failure curl_slist_append returns null and leaves the old list as it was, still owned by
    // m_postList.
    curl_slist* grown = curl_slist_append(m_postList.get(), text.utf8_str().data());
    if (grown == nullptr)
    {
        SetCurlResult(-1);
        return false;
    }
    // For a list that is not empty, the grown list has the same head as the old one. Without the
    // release, reset would free the list it has just taken over.
    m_postList.release();
    m_postList.reset(grown);
    return true;
}

// For an existing "a.txt" with a temporary name, the list after the transfer is DELE a.txt, RNFR
// .#qf#a.txt, RNTO a.txt. Without a temporary name, DELE a.txt goes into the list sent before the
// transfer. Building stops at the first command that cannot be added.
void ftpWorkerCmdPut::BuildQuoteCommand()
{
    // Starts afresh, so that a second build does not append to the commands of the first.
    m_postList.reset();
    ftpWorkerMsg* job = Job();
    const wxString& name = job->m_fileName;
    // Covers both kExists (3) and kExistsWithDetails (4).
    const bool exists = job->getConflictResult() >= ftpWorkerCmdInfo::kExists;
    if (UsesTempName())
    {
        // The old file goes only once its replacement is complete.
        if (exists && !AddPostQuote(wxS("DELE ") + name))
            return;
        if (!AddPostQuote(wxS("RNFR ") + kTempPrefix + name) || !AddPostQuote(wxS("RNTO ") + name))
            return;
    }
    else if (exists && !AddQuote(wxS("DELE ") + name))
    {
        return;
    }
    // Comes last because MFMT names the final file, which exists only after RNTO when a temporary
    // name is used.
    if (job->hasOption(OF_SET_REMOTE_MTIME))
        AddTimeCommand();
}

void ftpWorkerCmdPut::AddTimeCommand()
{
    ftpWorkerMsg* job = Job();
    const wxDateTime time = wxFileName(job->m_localPath).GetModificationTime();
    // A source whose time cannot be read is uploaded without a time command.
    if (!time.IsValid())
        return;
    FTP_LOG(TS_VERBOSE, wxS("Update timestamp in job %d (put): local=%s UTC, server timezone=%d"),
            static_cast<int>(job->m_jobNumber),
            time.Format(wxString::FromAscii(wxDefaultDateTimeFormat), wxDateTime::UTC),
            job->m_serverTimeZone);
    // The time is sent in UTC; the server's time zone is only logged. 10:30:00 UTC on 15 March
    // 2011 gives "MFMT 20110315103000 a.txt".
    AddPostQuote(wxS("MFMT ") + time.Format(wxS("%Y%m%d%H%M%S "), wxDateTime::UTC) + job->m_fileName);
}

void ftpWorkerCmdPut::BuildQuoteCommandSFTP()
{
    m_postList.reset();
    // With no temporary name there is nothing to rename, and the upload writes over the target.
    if (!UsesTempName())
        return;
    // OpenSSH renames onto no existing file: the target goes first, and a
    // target that is not there is no failure ("*").
    const wxString folder = GetSftpPath();
    const wxString& name = Job()->m_fileName;
    if (AddSftpQuote(wxS("*rm"), {folder + name}))
        AddSftpQuote(wxS("rename"), {folder + kTempPrefix + name, folder + name});
}

bool ftpWorkerCmdPut::Exec()
{
    ftpWorkerMsg* job = Job();
    if (!FtpTransferSupport::IsSendableName(job->m_fileName))
    {
        FTP_LOG(TS_ERROR, wxS("Job %u: the file name holds a line break and is not sent."),
                JobNumber(job));
        SetCurlResult(-1);
        return false;
    }
    // A job that already has the remote details is not checked again, and HTTP uploads go without
    // the check.
    if (job->getConflictResult() != ftpWorkerCmdInfo::kExistsWithDetails && !IsWeb(job->m_protocol)
        && RemoteFileInfo(true) == ftpWorkerCmdInfo::kFailed)
    {
        // The check's own libcurl result tells the user why (login refused,
        // no connection); -1 would blame the file's characters.
        SetCurlResult(job->m_curlResult != CURLE_OK ? job->m_curlResult : -1);
        return false;
    }
    if (!ftpWorkerCmdBase::Exec())
        return false;
    CURL* handle = Curl();
    SetCurlUrl(job->getRemoteUrl(), UsesTempName() ? kTempPrefix + job->m_fileName : job->m_fileName);
    // SFTP runs its texts after the transfer; libcurl would ignore them
    // before it.
    const bool sftp = job->m_protocol == PR_SFTP;
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, sftp ? QuoteList() : m_postList.get());
    curl_easy_setopt(handle, CURLOPT_PREQUOTE, sftp ? nullptr : QuoteList());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_APPEND, 0L);
    if (!OpenSource())
        return false;
    int result = Upload();
    if (result == CURLE_ABORTED_BY_CALLBACK)
    {
        // Keeps how far the upload got; ResumePosition decides later whether that position can be
        // used.
        job->m_resumePos = static_cast<long>(job->getBytesDone());
        FTP_LOG(TS_MESSAGE, wxS("Upload for job %u aborted by user, set resumePos to %f."),
                JobNumber(job), job->getBytesDone());
    }
    else if (result != CURLE_OK)
    {
        FTP_LOG(TS_WARNING, wxS("Upload for job %u failed with code %d - %s."), JobNumber(job), result,
                GetEffectiveCurlUrl());
        const ReplyMap& replies = GetReplies();
        // With a temporary name, 550 or 553 may be a refusal of that name alone, so the final name
        // gets a try. Its result replaces the first one.
        if (UsesTempName() && (replies.count(550) != 0 || replies.count(553) != 0))
            result = RetryUnderFinalName();
        else
            ExplainFailure();
    }
    SetCurlResult(result);
    // Closed on success and failure alike, but only after a possible retry, which reads the same
    // open file.
    LocalFile().Close();
    if (result != CURLE_OK)
    {
        FTP_LOG(TS_ERROR, wxS("CURL upload final result is FAILED with code %d."), result);
        HeaderLogDump();
        return false;
    }
    // The upload is complete by now, so a failed refresh only clears the result text and the job
    // still succeeds.
    if (job->hasOption(OF_REFRESH_LISTING) && !GetDirListing(nullptr, wxString()))
        job->m_resultText.clear();
    return true;
}

bool ftpWorkerCmdPut::OpenSource()
{
    ftpWorkerMsg* job = Job();
    LocalFile().SetPath(job->m_localPath);
    LocalFile().SetJob(job);
    // Binary mode keeps the bytes read in step with the file's length and the resume offset.
    if (LocalFile().Open("rb"))
        return true;
    FTP_LOG(TS_ERROR, wxS("CURL upload failed: source file \"%s\" cannot be opened"), job->m_localPath);
    SetCurlResult(-1);
    return false;
}

// With a source of 1000 bytes and a measured partial file of 400, the upload goes on from 400. A
// partial file of 1000 or more starts again from 0.
curl_off_t ftpWorkerCmdPut::ResumePosition(curl_off_t length)
{
    ftpWorkerMsg* job = Job();
    const curl_off_t position = job->m_resumePos;
    // Outside binary mode line ends may be converted, so a remote size is no offset into the local
    // file.
    if (position <= 0 || GetTransferMode() != TT_BINARY)
        return 0;
    // Only a partial temporary file that the check measured is continued:
    // the final name is deleted or overwritten, and a partial file at least
    // as long as the source is no part of it.
    const bool measured = UsesTempName() && job->getConflictResult() >= ftpWorkerCmdInfo::kExists;
    if (!measured || position >= length)
    {
        // Cleared on the job too, so that it does not keep a position that was not used.
        job->m_resumePos = 0;
        return 0;
    }
    return position;
}

int ftpWorkerCmdPut::Upload()
{
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    // The size of the file read, whatever the path names by now.
    const wxFileOffset length = LocalFile().Length();
    const curl_off_t resume = ResumePosition(length);
    if (resume > 0)
        FTP_LOG(TS_VERBOSE, wxS("PUT resumed in job %d from position %lld for source file \"%s\"."),
                static_cast<int>(job->m_jobNumber), static_cast<long long>(resume), job->m_localPath);
    // Set even when it is 0, so that no earlier position on the handle applies.
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, resume);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadFileCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, &LocalFile());
    curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &SeekLocalFile);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, &LocalFile());
    // The full length even when resuming: libcurl takes off the resume position itself, so 1000
    // bytes from 400 send 600.
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
    job->m_startTime = wxDateTime::UNow();
    return Connection()->Perform();
}

int ftpWorkerCmdPut::RetryUnderFinalName()
{
    ftpWorkerMsg* job = Job();
    FTP_LOG(TS_WARNING, wxS("Try to upload job %u without temp file."), JobNumber(job));
    CURL* handle = Curl();
    // These commands belong to the temporary name: DELE would remove the file just uploaded, and
    // RNFR would look for a name that was refused.
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, static_cast<curl_slist*>(nullptr));
    SetCurlUrl(job->getRemoteUrl(), job->m_fileName);
    // The whole file: what the temporary name held is not the final name's.
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    // The first attempt may have read part of the source; the retry has to start at its first
    // byte.
    std::rewind(LocalFile().GetFP());
    // ExplainFailure looks for a 500 among the replies, and one from the first attempt would
    // mislead it.
    Replies().clear();
    const int result = Connection()->Perform();
    if (result != CURLE_OK)
        ExplainFailure();
    return result;
}

void ftpWorkerCmdPut::ExplainFailure()
{
    ftpWorkerMsg* job = Job();
    // Reply 500 means a command the server does not know, and with this option set MFMT is the
    // likely one. This hint goes before the server's own text.
    if (job->hasOption(OF_SET_REMOTE_MTIME) && GetReplies().count(500) != 0)
    {
        job->m_resultText = wxGetTranslation(
            wxS("The MFMT command for setting a modification time on the server is probably not ")
                wxS("implemented. Disable this option in server settings and try again."));
        FTP_LOG_TEXT(TS_WARNING, job->m_resultText);
        return;
    }
    // FTP refusals have codes from 400 up; anything lower is not logged as a warning.
    if (GetFtpErrorCodeFromHeaders(&job->m_resultText) >= 400)
        FTP_LOG_TEXT(TS_WARNING, job->m_resultText);
}

bool ftpWorkerCmdPut::GetFeedback()
{
    FtpTransferSupport::TakeUploadNumbers(Curl(), Job());
    return ftpWorkerCmdBase::GetFeedback();
}
