#include "ftpWorkerCmd_HTTPPUT.h"

#include <wx/filename.h>

#include "FtpLog.h"
#include "ftpWorkerMsg.h"

namespace
{
const long kLowSpeedLimit = 1;   // bytes per second
const long kLowSpeedTime = 30;   // seconds
}

ftpWorkerCmdHttpPut::ftpWorkerCmdHttpPut(FtpCurlInfo* curl) : ftpWorkerCmdBaseHttp(curl)
{
}

ftpWorkerCmdHttpPut::~ftpWorkerCmdHttpPut()
{
    CleanUp();
}

bool ftpWorkerCmdHttpPut::OpenSource()
{
    ftpWorkerMsg* job = Job();
    LocalFile().SetPath(job->m_localPath);
    LocalFile().SetJob(job);
    const bool opened = LocalFile().Open("rb");
    // fopen accepts a folder and only the first read fails: not even a
    // request goes out for it.
    if (opened ? LocalFile().IsFolder() : wxFileName::DirExists(job->m_localPath))
    {
        LocalFile().Close();
        FTP_LOG(TS_ERROR, wxS("CURL upload failed: source \"%s\" is a folder"), job->m_localPath);
        SetCurlResult(CURLE_READ_ERROR);
        return false;
    }
    if (!opened)
    {
        FTP_LOG(TS_ERROR, wxS("CURL upload failed: source file \"%s\" cannot be opened"),
                job->m_localPath);
        SetCurlResult(-1);
        return false;
    }
    return true;
}

bool ftpWorkerCmdHttpPut::Exec()
{
    if (!PrepareUpload())
        return false;
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kLowSpeedTime);
    if (!OpenSource())
        return false;
    // The size of the file read, whatever the path names by now.
    const wxFileOffset length = LocalFile().Length();
    // Read through the command's callback, which holds the upload while
    // the job is paused.
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadFileCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, &LocalFile());
    job->m_startTime = wxDateTime::UNow();
    const int result = PerformUpload(static_cast<curl_off_t>(length));
    LocalFile().Close();
    if (TakeReplyText(result))
        return true;
    FTP_LOG(TS_ERROR, wxS("CURL upload final result is failed with code %d."), result);
    HttpHeaderLogDump();
    return false;
}

bool ftpWorkerCmdHttpPut::GetFeedback()
{
    return UploadFeedback();
}
