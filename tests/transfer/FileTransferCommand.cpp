#include "FileTransferCommand.h"

#include <wx/filename.h>

#include "FtpCurlInfo.h"
#include "ftpWorkerMsg.h"

namespace transfertest
{

FileTransferCommand::FileTransferCommand(FtpCurlInfo* curl, Direction direction)
    : ftpWorkerCmdBase(curl), m_direction(direction)
{
}

FileTransferCommand::~FileTransferCommand()
{
    CleanUp();
}

bool FileTransferCommand::PrepareUpload()
{
    if (!LocalFile().Open("rb"))
    {
        SetCurlResult(-1);
        return false;
    }
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ftpWorkerCmdBase::ReadFileCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, &LocalFile());
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                     static_cast<curl_off_t>(wxFileName::GetSize(Job()->m_localPath).GetValue()));
    return true;
}

bool FileTransferCommand::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    CURL* handle = Curl();
    SetCurlUrl(job->getRemoteUrl(), job->m_fileName);
    LocalFile().SetPath(job->m_localPath);
    LocalFile().SetJob(job);
    if (m_direction == Direction::Upload)
    {
        if (!PrepareUpload())
            return false;
    }
    else
    {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteFileCallback);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &LocalFile());
    }
    job->m_startTime = wxDateTime::UNow();
    const int result = Connection()->Perform();
    SetCurlResult(result);
    // An empty file never reaches the write callback.
    if (result == CURLE_OK && m_direction == Direction::Download)
        LocalFile().Open("wb");
    LocalFile().Close();
    return result == CURLE_OK;
}

} // namespace transfertest
