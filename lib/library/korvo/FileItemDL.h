#ifndef GF_KORVO_FILEITEMDL_H
#define GF_KORVO_FILEITEMDL_H

#include "FileItem.h"

// An item of a download: its size is the one the server reported.
class FileItemDL : public FileItem
{
public:
    using FileItem::FileItem;

    int64_t GetSize() const override { return GetSvrSize(); }
};

#endif
