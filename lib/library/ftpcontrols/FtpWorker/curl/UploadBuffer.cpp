/*
 * Converts a text to UTF-8 once, then hands the bytes out in successive pieces until none remain.
 * Calling setBuffer again starts over with the new text.
 */
#include "UploadBuffer.h"

#include <cstring>

bool UploadBuffer::setBuffer(const wxString& text, ftpWorkerMsg* job)
{
    m_job = job;
    // Both the UTF-8 mark of the job and the local encoding mean UTF-8 here.
    const wxString upToZero = text.substr(0, text.find(wxUniChar(0)));
    const wxScopedCharBuffer utf8 = upToZero.utf8_str();
    if (utf8.length() == 0 && !upToZero.empty())
    {
        m_bytes.clear();
        m_readPos = nullptr;
        m_remaining = 0;
        return false;
    }
    m_bytes.assign(utf8.data(), utf8.length());
    // Set after the assign, which may move the bytes this points into.
    m_readPos = m_bytes.data();
    m_remaining = static_cast<unsigned long>(m_bytes.size());
    return true;
}

unsigned long UploadBuffer::Take(char* out, unsigned long max)
{
    // With 10 bytes and max 4, calls give 4, 4, 2, then 0.
    const unsigned long n = max < m_remaining ? max : m_remaining;
    if (n == 0)
        return 0;
    std::memcpy(out, m_readPos, n);
    m_readPos += n;
    m_remaining -= n;
    return n;
}
