#ifndef GF_FTPWORKER_UPLOADBUFFER_H
#define GF_FTPWORKER_UPLOADBUFFER_H

#include <string>

#include <wx/string.h>

class ftpWorkerMsg;

// The bytes a text upload sends, handed out to libcurl from a read
// position (ftpWorkerCmdBase::ReadMemoryCallback).
class UploadBuffer
{
public:
    UploadBuffer() = default;

    UploadBuffer(const UploadBuffer&) = delete;
    UploadBuffer& operator=(const UploadBuffer&) = delete;

    // The text as UTF-8 up to a zero character. False, with nothing to
    // hand out, when a non-empty text gives no bytes (it holds characters
    // UTF-8 cannot carry).
    bool setBuffer(const wxString& text, ftpWorkerMsg* job);

    // Up to max bytes into out; the number copied (0 at the end).
    unsigned long Take(char* out, unsigned long max);
    unsigned long GetRemaining() const { return m_remaining; }
    unsigned long GetLength() const { return static_cast<unsigned long>(m_bytes.size()); }
    ftpWorkerMsg* GetJob() const { return m_job; }

private:
    std::string m_bytes;
    const char* m_readPos = nullptr;
    unsigned long m_remaining = 0;
    ftpWorkerMsg* m_job = nullptr;
};

#endif
