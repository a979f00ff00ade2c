#ifndef GF_KORVO_SPROGRESSDATA_H
#define GF_KORVO_SPROGRESSDATA_H

#include <cstdint>

#include <wx/string.h>

// Byte and file counts of the running transaction; bytes in 64 bits, as
// files pass 2 GiB.
struct SProgressData
{
    wxString currentName;
    int64_t fileDone = 0;
    int64_t fileSize = 0;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
    int filesLeft = 0;
    int fileCount = 0;
};

#endif
