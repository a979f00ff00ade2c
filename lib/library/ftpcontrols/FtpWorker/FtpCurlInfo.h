#ifndef GF_FTPWORKER_FTPCURLINFO_H
#define GF_FTPWORKER_FTPCURLINFO_H

#include <memory>

#include <curl/curl.h>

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

    void SetUseTempFile(bool use) { m_useTempFile = use; }
    void SetUseAutoPassive(bool use) { m_useAutoPassive = use; }

    ThreadPoolMsg* GetOwner() const { return m_owner; }

private:
    struct HandleCloser
    {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };

    std::unique_ptr<CURL, HandleCloser> m_handle;
    bool m_isReset = true;
    bool m_useTempFile = false;
    bool m_useAutoPassive = false;
    bool m_forcedPassive = false;
    bool m_forcedActive = false;
    ThreadPoolMsg* m_owner;
};

#endif
