/*
 * Sends one HTTP GET for the job's remote URL and keeps the reply in memory. Exec sets its options
 * before the transfer, then lets TakeReplyText decide between success and a logged failure.
 */
#include "ftpWorkerCmd_HTTPGET.h"

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "ftpWorkerMsg.h"

ftpWorkerCmdHttpGet::ftpWorkerCmdHttpGet(FtpCurlInfo* curl) : ftpWorkerCmdBaseHttp(curl)
{
}

ftpWorkerCmdHttpGet::~ftpWorkerCmdHttpGet()
{
    CleanUp();
}

bool ftpWorkerCmdHttpGet::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    // libcurl copies the URL, so the temporary UTF-8 buffer may end with this statement.
    curl_easy_setopt(handle, CURLOPT_URL, BuildUrl(job->getRemoteUrl()).utf8_str().data());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // The headers too: the status line gives the reason of an error status.
    CollectReplyInMemory();
    ApplyHttpAuthType();
    if (HasSwitch(wxS("--ignore-content-length")))
        curl_easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    job->m_resultText.clear();
    const int result = FailOnHttpError(Connection()->Perform());
    if (TakeReplyText(result))
        return true;
    FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result,
            static_cast<unsigned>(job->m_jobNumber));
    HeaderLogDump();
    return false;
}
