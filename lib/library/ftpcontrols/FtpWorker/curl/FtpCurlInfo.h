#ifndef GF_FTPWORKER_FTPCURLINFO_H
#define GF_FTPWORKER_FTPCURLINFO_H

#include <memory>

#include <curl/curl.h>

#include "FtpWorkerDefs.h"

class ThreadPoolMsg;

// The one libcurl easy handle of a worker thread. Kept between jobs so a
// connection to the same server is reused; dropped by the worker on a
// change of server, when idle, after connection errors and at its end.
// Used only on its worker's thread.
class FtpCurlInfo
{
public:
    explicit FtpCurlInfo(ThreadPoolMsg* owner);
    ~FtpCurlInfo();

    FtpCurlInfo(const FtpCurlInfo&) = delete;
    FtpCurlInfo& operator=(const FtpCurlInfo&) = delete;

    // The handle, created on first use (null when that failed; the next
    // call tries again).
    CURL* GetCurl();
    void Init();
    // Closes the handle and its connections.
    void CleanUp();
    bool HasHandle() const { return m_handle != nullptr; }
    // Options back to libcurl's defaults between commands; the connection,
    // session and caches stay. Also forgets a forced FTP data mode.
    void Reset();
    bool IsReset() const { return m_isReset; }
    // Runs the transfer set up on the handle, with one retry in the other
    // FTP data-connection mode where allowed; a libcurl result code.
    int Perform();

    void SetUseTempFile(bool use) { m_useTempFile = use; }
    // Never for HTTP: a web server has no rename to finish the upload.
    bool GetUseTempFile(EFtpWorkerProtocols protocol) const;
    void SetUseAutoPassive(bool use) { m_useAutoPassive = use; }
    bool IsForcedPassive() const { return m_forcedPassive; }
    bool IsForcedActive() const { return m_forcedActive; }

    ThreadPoolMsg* GetOwner() const { return m_owner; }

private:
    static void LeaveSignalsAlone(CURL* handle);
    void ApplyForcedMode(CURL* handle) const;
    // The fallback may only run the transfer again while nothing of it has
    // reached either side: a second run would append to what the first
    // wrote, or read on from where the first stopped.
    bool NoDataMoved(CURL* handle) const;
    int RetryPassive(CURL* handle);
    int RetryActive(CURL* handle);
    // One transfer through this worker's multi handle, which keeps the
    // connections between transfers.
    int RunTransfer(CURL* handle);

    struct HandleCloser
    {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };

    struct MultiCloser
    {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    // Declared first, closed last: the easy handle is never left in it.
    std::unique_ptr<CURLM, MultiCloser> m_multi;
    std::unique_ptr<CURL, HandleCloser> m_handle;
    bool m_isReset = true;
    bool m_useTempFile = false;
    bool m_useAutoPassive = false;
    bool m_forcedPassive = false;
    bool m_forcedActive = false;
    ThreadPoolMsg* m_owner;
};

#endif
