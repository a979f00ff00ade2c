#ifndef GF_KORVO_HRLRESPHANDLER_FOLDERDOWNLOAD_H
#define GF_KORVO_HRLRESPHANDLER_FOLDERDOWNLOAD_H

#include <memory>

#include "HRLRespHandler.h"
#include "SSyncData.h"

class FileItem;
class HRLFileList;

// One page of a remote folder (210100): its entries join the transfer
// list, files are fetched or found up to date, folders made locally, and
// the next page asked for.
class HRLRespHandler_FolderDownload : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;

private:
    bool MakeTargetFolder(const SSyncData& sync);
    wxString RelativeFolder(const FileItem* folderItem, const SSyncData& sync) const;
    bool MakeEmptyFolder(const SSyncData& sync, const wxString& relative);
    bool TakeFile(HRLFileList& list, FileItem& item, const SSyncData& sync);
    bool TakeFolder(HRLFileList& list, FileItem& item, const SSyncData& sync);
    bool NextPage(HRLFileList& list, FileItem* folderItem, const SSyncData& sync);
};

#endif
