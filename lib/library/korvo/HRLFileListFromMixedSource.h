#ifndef GF_KORVO_HRLFILELISTFROMMIXEDSOURCE_H
#define GF_KORVO_HRLFILELISTFROMMIXEDSOURCE_H

#include "HRLFileListFromFolder.h"

// Upload of a tab-separated list of files and folders (full paths, or
// names below the source path). A full-path folder makes its parent the
// request's source path. Repeated top-level file names are dropped, or kept
// as "new name" with the keep-duplicates flag.
class HRLFileListFromMixedSource : public HRLFileListFromFolder
{
public:
    explicit HRLFileListFromMixedSource(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;
};

#endif
