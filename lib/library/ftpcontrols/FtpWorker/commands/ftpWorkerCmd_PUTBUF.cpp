/*
 * Sends the job's text to the server as one file: the text goes into an upload buffer, and libcurl
 * drains that buffer through the read callback while the transfer runs. The transfer numbers are
 * picked up afterwards, in the feedback step.
 */
#include "ftpWorkerCmd_PUTBUF.h"

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTransferSupport.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdPutBuf::ftpWorkerCmdPutBuf(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

ftpWorkerCmdPutBuf::~ftpWorkerCmdPutBuf()
{
    CleanUp();
}

bool ftpWorkerCmdPutBuf::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    // A name that cannot be sent, or a text the buffer does not take, ends the job with -1 before
    // any transfer starts.
    if (!FtpTransferSupport::IsSendableName(job->m_fileName) || !m_upload.setBuffer(job->m_resultText, job))
    {
        SetCurlResult(-1);
        return false;
    }
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    SetCurlUrl(job->getRemoteUrl(), job->m_fileName);
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadMemoryCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, &m_upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_upload.GetLength()));
    job->m_startTime = wxDateTime::UNow();
    const int result = Connection()->Perform();
    SetCurlResult(result);
    if (result == CURLE_OK)
        return true;
    FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result,
            static_cast<unsigned>(job->m_jobNumber));
    // A failed transfer leaves the job without its text, so a caller that wants to try again needs
    // its own copy.
    job->m_resultText.clear();
    return false;
}

bool ftpWorkerCmdPutBuf::GetFeedback()
{
    FtpTransferSupport::TakeUploadNumbers(Curl(), Job());
    return ftpWorkerCmdBase::GetFeedback();
}
