#include "ftpWorkerCmd_HTTPPUTBUF.h"

#include "FtpLog.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdHttpPutBuf::ftpWorkerCmdHttpPutBuf(FtpCurlInfo* curl) : ftpWorkerCmdBaseHttp(curl)
{
}

ftpWorkerCmdHttpPutBuf::~ftpWorkerCmdHttpPutBuf()
{
    CleanUp();
}

bool ftpWorkerCmdHttpPutBuf::Exec()
{
    // The text goes as its bytes: a text-mode upload would turn every line
    // feed into CR LF.
    if (!PrepareUpload())
        return false;
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    if (!m_upload.setBuffer(job->m_resultText, job))
    {
        SetCurlResult(-1);
        return false;
    }
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadMemoryCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, &m_upload);
    job->m_startTime = wxDateTime::UNow();
    // The length is known: no chunked upload, which some servers refuse.
    const int result = PerformUpload(static_cast<curl_off_t>(m_upload.GetLength()));
    if (TakeReplyText(result))
        return true;
    FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result,
            static_cast<unsigned>(job->m_jobNumber));
    return false;
}

bool ftpWorkerCmdHttpPutBuf::GetFeedback()
{
    return UploadFeedback();
}
