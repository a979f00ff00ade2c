#include "MemoryClass.h"

#include <cstdlib>
#include <cstring>

#include <wx/strconv.h>

#include "FtpTextBytes.h"
#include "ftpWorkerMsg.h"

MemoryClass::MemoryClass(ftpWorkerMsg* job) : m_job(job)
{
}

MemoryClass::~MemoryClass()
{
    Clear();
}

char* MemoryClass::myAlloc(unsigned long newSize)
{
    if (m_data != nullptr && newSize <= m_capacity)
        return m_data;
    // Appends come in many small chunks: grow geometrically so a long
    // download is not copied once per chunk.
    unsigned long capacity = m_capacity * 2;
    if (capacity < newSize)
        capacity = newSize;
    char* grown = static_cast<char*>(std::realloc(m_data, capacity != 0 ? capacity : 1));
    if (grown == nullptr && capacity > newSize)
    {
        capacity = newSize;
        grown = static_cast<char*>(std::realloc(m_data, capacity != 0 ? capacity : 1));
    }
    if (grown == nullptr)
        return nullptr;
    m_data = grown;
    m_capacity = capacity;
    return m_data;
}

bool MemoryClass::Append(const void* bytes, unsigned long count)
{
    const unsigned long needed = m_size + count + 1;
    if (needed <= m_size)  // wrapped around
        return false;
    if (myAlloc(needed) == nullptr)
        return false;
    if (count != 0)
        std::memcpy(m_data + m_size, bytes, count);
    m_size += count;
    m_data[m_size] = '\0';
    return true;
}

bool MemoryClass::GetBuffer(wxString* out)
{
    if (m_data == nullptr)
    {
        out->clear();
        return true;
    }
    // The text ends at the first zero byte; never read past the bytes held
    // (a block reserved with myAlloc alone holds no terminator yet).
    // The texts are swapped in, not assigned: wxString cannot move, and a
    // copy of a long listing cost as much as its decoding.
    const size_t length = strnlen(m_data, m_size);
    wxString text = TextOfUtf8(m_data, length);
    const bool utf8 = !text.empty() || m_size == 0;
    if (utf8)
    {
        if (m_job != nullptr)
            m_job->addOptions(OF_UTF8_TEXT);
    }
    else
    {
        // Not UTF-8: every byte is a character of ISO-8859-1, so no text
        // is ever lost.
        wxString(m_data, wxConvISO8859_1, length).swap(text);
    }
    out->swap(text);
    Clear();
    return utf8;
}

void MemoryClass::Clear()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}
