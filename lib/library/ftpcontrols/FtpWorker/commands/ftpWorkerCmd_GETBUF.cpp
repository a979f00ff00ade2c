/*
 * Fetches one remote file into a fresh memory buffer on the job and passes the bytes on only after
 * the whole transfer has succeeded. Exec sets up the curl handle, runs the transfer and calls
 * HandOver, which chooses the receiver by the job type. The job owns the buffer, so the data can
 * outlive the command. GetFeedback takes the transfer's numbers from the same handle.
 */
#include "ftpWorkerCmd_GETBUF.h"

#include "FtpCurlInfo.h"
#include "FtpTransferSupport.h"
#include "FtpLog.h"
#include "MemoryClass.h"
#include "StreamObject.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdGetBuf::ftpWorkerCmdGetBuf(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdGetBuf::~ftpWorkerCmdGetBuf()
{
    CleanUp();
}

bool ftpWorkerCmdGetBuf::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    if (job->m_jobType != JT_GETBUF && job->m_streamObject == nullptr)
    {
        // The bytes would have nowhere to go: not even a request for them.
        FTP_LOG(TS_ERROR, wxS("Job %u has no stream object for its data."), JobNumber(job));
        SetCurlResult(CURLE_FAILED_INIT);
        return false;
    }
    CURL* handle = Curl();
    const wxString source = FtpTransferSupport::SourceText(*job);
    // The name is encoded as one path part: a "?" or "#" in it is no query.
    SetCurlUrl(job->getRemoteUrl(), job->m_fileName);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    // Curl gets a plain pointer to this buffer, so the new one must be in place before
    // CURLOPT_WRITEDATA is set.
    job->m_memory.reset(new MemoryClass(job));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, job->m_memory.get());
    FtpTransferSupport::FailOnErrorStatus(handle, job->m_protocol);
    job->m_startTime = wxDateTime::UNow();
    int result = Connection()->Perform();
    FtpTransferSupport::TakeErrorStatus(handle, result, &Replies(), ErrorBuffer());
    // A refused hand-over must fail the job although curl succeeded, hence the write error. After
    // a failed transfer nothing is handed over.
    if (result == CURLE_OK && !HandOver(source))
        result = CURLE_WRITE_ERROR;
    SetCurlResult(result);
    if (result == CURLE_OK)
        return true;
    // No partial data or text may pass for the file's content.
    job->m_resultText.clear();
    job->m_memory->Clear();
    FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result, JobNumber(job));
    HeaderLogDump();
    return false;
}

bool ftpWorkerCmdGetBuf::HandOver(const wxString& source)
{
    ftpWorkerMsg* job = Job();
    MemoryClass& memory = *job->m_memory;
    if (job->m_jobType != JT_GETBUF)
    {
        if (job->m_streamObject->AppendData(source, memory.GetData(), memory.GetSize()))
            return true;
        FTP_LOG(TS_ERROR, wxS("Job %u: the stream object refused the data of %s."), JobNumber(job),
                MaskCredentials(source));
        return false;
    }
    // With OF_KEEP_BUFFER no text is made and the bytes stay in the job's buffer.
    if (!job->hasOption(OF_KEEP_BUFFER))
        memory.GetBuffer(&job->m_resultText);
    return true;
}

bool ftpWorkerCmdGetBuf::GetFeedback()
{
    FtpTransferSupport::TakeNumbers(Curl(), Job());
    return ftpWorkerCmdBase::GetFeedback();
}
