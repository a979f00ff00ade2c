#ifndef GF_FTPWORKER_MEMORYCLASS_H
#define GF_FTPWORKER_MEMORYCLASS_H

#include <wx/string.h>

class ftpWorkerMsg;

// The growable byte buffer of one job. The bytes held are always followed
// by a zero byte, so the data may be read as a C string.
class MemoryClass
{
public:
    explicit MemoryClass(ftpWorkerMsg* job);
    ~MemoryClass();

    MemoryClass(const MemoryClass&) = delete;
    MemoryClass& operator=(const MemoryClass&) = delete;

    // Makes room for newSize bytes and returns the block (null when it cannot
    // grow; the old block and its bytes are then kept). Does not change the
    // number of bytes held.
    char* myAlloc(unsigned long newSize);
    // Appends count bytes and the terminating zero; false when out of memory
    // (nothing is changed then).
    bool Append(const void* bytes, unsigned long count);
    // Hands the bytes over as text and empties the buffer: UTF-8 when they
    // are UTF-8 (marking the job OF_UTF8_TEXT), else ISO-8859-1. True
    // when they were read as UTF-8.
    bool GetBuffer(wxString* out);
    void Clear();

    char* GetData() const { return m_data; }
    unsigned long GetSize() const { return m_size; }
    void SetSize(unsigned long size) { m_size = size; }
    ftpWorkerMsg* GetJob() const { return m_job; }

private:
    char* m_data = nullptr;
    unsigned long m_size = 0;
    unsigned long m_capacity = 0;
    ftpWorkerMsg* m_job;
};

#endif
