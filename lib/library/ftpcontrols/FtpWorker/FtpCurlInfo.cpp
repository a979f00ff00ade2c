/*
 * Creates a libcurl easy handle on demand and hands out the same one until it is closed; the next
 * request then makes a new one.
 */
#include "FtpCurlInfo.h"

#include "FtpLog.h"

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
        FTP_LOG_TEXT(TS_ERROR, wxS("Failed to initialize CURL."));
}

void FtpCurlInfo::CleanUp()
{
    m_handle.reset();
}
