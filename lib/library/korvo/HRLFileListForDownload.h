#ifndef GF_KORVO_HRLFILELISTFORDOWNLOAD_H
#define GF_KORVO_HRLFILELISTFORDOWNLOAD_H

#include <json/value.h>

#include "HRLFileList.h"

// Download of a remote folder: each page of its reply (at the start the
// names text) adds its "files", placed below the target path (the local
// destination) and subPath. Names that would lead outside it are refused
// (TakeRefusedNames); entries neither file nor folder are left out.
class HRLFileListForDownload : public HRLFileList
{
public:
    explicit HRLFileListForDownload(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;

private:
    void AddEntry(const wxString& destination, const wxString& subPath, const Json::Value& entry);
};

#endif
