#ifndef GF_KORVO_HRLFILELISTFORFILE_H
#define GF_KORVO_HRLFILELISTFORFILE_H

#include "HRLFileList.h"

// One file (source path + names text): one item with id 0, a buffer item
// when the request has no target path. No totals.
class HRLFileListForFile : public HRLFileList
{
public:
    explicit HRLFileListForFile(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;
};

#endif
