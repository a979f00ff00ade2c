#ifndef GF_KORVO_SSYNCDATA_H
#define GF_KORVO_SSYNCDATA_H

#include <wx/string.h>

// A transaction request: the caller fills one, the client keeps a copy
// until the next start.
struct SSyncData
{
    enum Flags
    {
        NEED_HASH = 0x1,
        DOWNLOAD = 0x2,
        KEEP_DUPLICATES = 0x4,
        HASH_UTF8 = 0x8000
    };

    int accountId = -1;
    int flags = 0;
    int sourceKind = 0;
    wxString names;
    bool fullPaths = false;
    wxString sourcePath;
    wxString targetPath;
    bool spare = false;
    wxString archiveExtension;
    int taskId = 0;

    bool NeedHash() const { return (flags & NEED_HASH) != 0; }
};

#endif
