#ifndef GF_KORVO_HRLFILELISTFORBUFFER_H
#define GF_KORVO_HRLFILELISTFORBUFFER_H

#include "HRLFileListFromFolder.h"

// Upload of the names text as one buffer item named by the last part of
// the target path; the request's target path becomes its folder part.
class HRLFileListForBuffer : public HRLFileListFromFolder
{
public:
    explicit HRLFileListForBuffer(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;
};

#endif
