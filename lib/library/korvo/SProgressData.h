#ifndef GF_KORVO_SPROGRESSDATA_H
#define GF_KORVO_SPROGRESSDATA_H

#include <wx/string.h>

// Byte and file counts of the running transaction.
struct SProgressData
{
    wxString currentName;
    int fileDone = 0;
    int fileSize = 0;
    int bytesDone = 0;
    int bytesTotal = 0;
    int filesLeft = 0;
    int fileCount = 0;
};

#endif
