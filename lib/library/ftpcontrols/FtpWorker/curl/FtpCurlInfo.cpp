#include "FtpCurlInfo.h"

#include <sys/select.h>

#include <algorithm>

#include "FtpLog.h"
#include "ThreadPoolMsg.h"

namespace
{
// The longest wait between two turns of a transfer. libcurl 7.88 at times
// waits out its whole idle poll (1 s) after an FTP PASV reply before it
// connects the data stream; a short cap keeps that from stalling each of
// many small files.
const int kPollCapMs = 25;

// How long the next turn may wait for libcurl's sockets. With none to wait
// for, libcurl has mostly more to do at once: after the PASV reply on a
// reused connection (an upload after its target check) it connects the data
// stream only on the next turn, which the cap would delay by 25 ms per
// upload. The first such turn follows at once; the next ones back off to
// the cap, so a paused transfer does not spin.
int NextWaitMs(CURLM* multi, int* socketlessTurns)
{
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int highest = -1;
    if (curl_multi_fdset(multi, &readable, &writable, &failed, &highest) != CURLM_OK || highest >= 0)
    {
        *socketlessTurns = 0;
        return kPollCapMs;
    }
    const int turn = (*socketlessTurns)++;
    return turn == 0 ? 0 : std::min(kPollCapMs, 1 << std::min(turn - 1, 5));
}
}

FtpCurlInfo::FtpCurlInfo(ThreadPoolMsg* owner) : m_owner(owner)
{
}

FtpCurlInfo::~FtpCurlInfo()
{
    CleanUp();
}

CURL* FtpCurlInfo::GetCurl()
{
    m_isReset = false;
    if (!m_handle)
        Init();
    return m_handle.get();
}

void FtpCurlInfo::Init()
{
    if (!m_handle)
        m_handle.reset(curl_easy_init());
    if (!m_handle)
    {
        FTP_LOG_TEXT(TS_ERROR, wxS("Failed to initialize CURL."));
        return;
    }
    LeaveSignalsAlone(m_handle.get());
}

void FtpCurlInfo::LeaveSignalsAlone(CURL* handle)
{
    // Else libcurl swaps the process's SIGPIPE handler around every turn,
    // from every worker at once: one worker puts back the handler it found
    // while another still transfers, and a handler the application sets
    // meanwhile is undone. Its sockets send without raising the signal, and
    // the workers block it for whatever else might.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

void FtpCurlInfo::CleanUp()
{
    m_handle.reset();
    m_multi.reset();
}

void FtpCurlInfo::Reset()
{
    if (m_isReset || !m_handle)
        return;
    curl_easy_reset(m_handle.get());
    LeaveSignalsAlone(m_handle.get());
    m_isReset = true;
    m_forcedPassive = false;
    m_forcedActive = false;
}

bool FtpCurlInfo::GetUseTempFile(EFtpWorkerProtocols protocol) const
{
    if (protocol == PR_HTTP || protocol == PR_HTTPS)
        return false;
    return m_useTempFile;
}

void FtpCurlInfo::ApplyForcedMode(CURL* handle) const
{
    if (m_forcedPassive)
    {
        curl_easy_setopt(handle, CURLOPT_FTPPORT, static_cast<const char*>(nullptr));
    }
    else if (m_forcedActive)
    {
        curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(handle, CURLOPT_FTP_USE_EPRT, 0L);
    }
}

bool FtpCurlInfo::NoDataMoved(CURL* handle) const
{
    curl_off_t received = 0;
    curl_off_t sent = 0;
    if (curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received) != CURLE_OK
        || curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK)
        return false;
    return received == 0 && sent == 0;
}

int FtpCurlInfo::RetryPassive(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_FTPPORT, static_cast<const char*>(nullptr));
    const int code = RunTransfer(handle);
    m_forcedPassive = code == CURLE_OK;
    FTP_LOG_TEXT(TS_MESSAGE, wxS("Forcing connection to use PASSIVE option."));
    return code;
}

int FtpCurlInfo::RetryActive(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(handle, CURLOPT_FTP_USE_EPRT, 0L);
    const int code = RunTransfer(handle);
    m_forcedActive = code == CURLE_OK;
    FTP_LOG_TEXT(TS_MESSAGE, wxS("Forcing connection to use PORT option."));
    return code;
}

int FtpCurlInfo::Perform()
{
    if (m_owner != nullptr && m_owner->mustEnd())
        return CURLE_ABORTED_BY_CALLBACK;
    CURL* handle = GetCurl();
    if (handle == nullptr)
        return CURLE_FAILED_INIT;
    ApplyForcedMode(handle);
    const int code = RunTransfer(handle);
    if (!m_useAutoPassive || !NoDataMoved(handle))
        return code;
    if (code == CURLE_FTP_PORT_FAILED && !m_forcedPassive)
        return RetryPassive(handle);
    if ((code == CURLE_RECV_ERROR || code == CURLE_UPLOAD_FAILED) && !m_forcedActive)
        return RetryActive(handle);
    return code;
}

int FtpCurlInfo::RunTransfer(CURL* handle)
{
    if (!m_multi)
        m_multi.reset(curl_multi_init());
    if (!m_multi || curl_multi_add_handle(m_multi.get(), handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLM* multi = m_multi.get();
    int running = 1;
    int socketlessTurns = 0;
    CURLMcode state = CURLM_OK;
    while (running != 0 && state == CURLM_OK)
    {
        state = curl_multi_perform(multi, &running);
        if (running != 0 && state == CURLM_OK)
            state = curl_multi_poll(multi, nullptr, 0, NextWaitMs(multi, &socketlessTurns), nullptr);
    }
    int code = state == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
    {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            code = message->data.result;
    }
    curl_multi_remove_handle(multi, handle);
    return code;
}
