#ifndef GF_KORVO_HRLFILELISTFORJSON_H
#define GF_KORVO_HRLFILELISTFORJSON_H

#include "HRLFileList.h"

// A JSON "files" list (the text given, else the names text; top level or
// under "response"), placed below the source path and subPath. Names that
// would lead outside that folder are refused (TakeRefusedNames) and the
// rest is kept; entries neither file, buffer nor folder are dropped.
// Download items (flag 0x2) carry the server's size, time and hash.
class HRLFileListForJson : public HRLFileList
{
public:
    explicit HRLFileListForJson(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;
};

#endif
