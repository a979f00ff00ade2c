#ifndef GF_KORVO_HRLFILELISTFORDOWNLOAD_H
#define GF_KORVO_HRLFILELISTFORDOWNLOAD_H

#include "HRLFileList.h"

// Download of a remote folder described by the names text (a reply with
// "files"), placed below the target path (the local destination). Names
// that would lead outside it are refused (TakeRefusedNames).
class HRLFileListForDownload : public HRLFileList
{
public:
    explicit HRLFileListForDownload(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;
};

#endif
