/*
 * Helpers around one libcurl transfer: the text for its source, the handling of HTTP error
 * statuses, the speed and size figures for the job, and a check on names. FailOnErrorStatus has to
 * be set before the transfer and TakeErrorStatus called after it, as the second acts only on the
 * error code the first makes libcurl return.
 */
#include "FtpTransferSupport.h"

#include "FtpTextBytes.h"
#include "ftpWorkerCmdBaseHttp.h"
#include "ftpWorkerMsg.h"

wxString FtpTransferSupport::SourceText(const ftpWorkerMsg& job)
{
    wxString source = job.getRemoteUrl();
    if (job.m_fileName.empty())
        return source;
    // Both ".../pub" and ".../pub/" with the name a.txt give ".../pub/a.txt".
    if (!source.EndsWith(wxS("/")))
        source << wxS('/');
    return source + job.m_fileName;
}

void FtpTransferSupport::FailOnErrorStatus(CURL* handle, EFtpWorkerProtocols protocol)
{
    if (protocol == PR_HTTP || protocol == PR_HTTPS)
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
}

void FtpTransferSupport::TakeErrorStatus(CURL* handle, int result,
                                         ftpWorkerCmdBase::ReplyMap* replies, char* errorBuffer)
{
    if (result != CURLE_HTTP_RETURNED_ERROR)
        return;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Without a real error status there is no reason to report, so libcurl's own error text stays.
    if (status < 400)
        return;
    (*replies)[static_cast<int>(status)] =
        TextFromBytes(ftpWorkerCmdBaseHttp::StandardReason(status));
    errorBuffer[0] = '\0';
}

namespace
{
void TakeCounters(CURL* handle, ftpWorkerMsg* job, CURLINFO speedInfo, CURLINFO sizeInfo)
{
    // The _T queries write a curl_off_t; the zeros stand if a query fails.
    curl_off_t speed = 0;
    curl_off_t size = 0;
    curl_easy_getinfo(handle, speedInfo, &speed);
    curl_easy_getinfo(handle, sizeInfo, &size);
    job->setSpeedValue(static_cast<double>(speed));
    job->setSize(static_cast<double>(size));
}
}

void FtpTransferSupport::TakeNumbers(CURL* handle, ftpWorkerMsg* job)
{
    TakeCounters(handle, job, CURLINFO_SPEED_DOWNLOAD_T, CURLINFO_SIZE_DOWNLOAD_T);
}

void FtpTransferSupport::TakeUploadNumbers(CURL* handle, ftpWorkerMsg* job)
{
    TakeCounters(handle, job, CURLINFO_SPEED_UPLOAD_T, CURLINFO_SIZE_UPLOAD_T);
}

bool FtpTransferSupport::IsSendableName(const wxString& name)
{
    wxString quoted;
    // Only the verdict counts here; the quoted text is dropped.
    return ftpWorkerCmdBase::QuoteSftpPath(name, &quoted);
}
