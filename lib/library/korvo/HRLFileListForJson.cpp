/*
 * Builds a transfer list, upload or download, from a JSON description instead of from the disk.
 * FillList parses the text, lets FilesOf find the array, and turns each entry that PlaceEntry
 * accepts into an item whose class depends on the request's DOWNLOAD flag. Parsing ends before the
 * lock is taken, so bad JSON adds no items.
 */
#include "HRLFileListForJson.h"

#include <algorithm>

#include <json/value.h>

#include "FileItemDL.h"
#include "HRLFileListEntry.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "KorvoJson.h"

namespace
{
// The "files" array of the document, or of its "response"; null when
// there is none.
const Json::Value* FilesOf(const Json::Value& root)
{
    // The top-level array wins when both exist. The result points into root, so the caller must
    // keep root alive while using it.
    const Json::Value& top = KorvoJson::Member(root, "files");
    if (top.isArray())
        return &top;
    const Json::Value& inner = KorvoJson::Member(KorvoJson::Member(root, "response"), "files");
    return inner.isArray() ? &inner : nullptr;
}
} // namespace

HRLFileListForJson::HRLFileListForJson(Harrowline* owner) : HRLFileList(owner) {}

bool HRLFileListForJson::FillList(const wxString& text, const wxString& subPath)
{
    if (GetOwner() == nullptr)
        return false;
    const SSyncData request = GetOwner()->GetSyncData();
    HRLJsonParser parser;
    if (!parser.DoParse(KorvoJson::Utf8Of(text.empty() ? request.names : text)))
        return false;
    const Json::Value root = parser.GetRoot();
    const Json::Value* files = FilesOf(root);
    if (files == nullptr)
        return false;
    const bool download = (request.flags & SSyncData::DOWNLOAD) != 0;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const wxString archive = ArchiveExtension();
    for (const Json::Value& entry : *files)
    {
        EFileType type = FT_FILE;
        wxArrayString parts;
        if (!PlaceEntry(entry, request.sourcePath, subPath, true, &type, &parts))
            continue;
        // Both classes are made empty and then share one Init call, so the steps below are the
        // same for uploads and downloads.
        std::unique_ptr<FileItem> item;
        if (download)
            item = std::make_unique<FileItemDL>();
        else
            item = std::make_unique<FileItem>();
        // Only a value read as 1 gives the "0666" permissions; otherwise they stay empty.
        const bool writable = KorvoJson::GetInt(entry, "writable") == 1;
        item->Init(UniqueId(), HRLFileListEntry::LocalName(request.sourcePath, parts, type), type,
                   writable ? "0666" : "");
        int64_t size = 0;
        if (HRLFileListEntry::ReadSize(entry, &size))
        {
            item->SetSvrSize(size);
            AddToTotalSize(size);
        }
        else if (type != FT_FOLDER)
        {
            // Without a usable "size" the item's own size counts: 300 adds 300, while a negative
            // size adds 0 and cannot lower the total. Folders are left out of this fallback.
            AddToTotalSize(std::max<int64_t>(item->GetSize(), 0));
        }
        HRLFileListEntry::ReadServerFacts(entry, *item);
        // The name's folder part, below subPath.
        item->SetRelPath(HRLFileListEntry::FolderOf(parts), wxString());
        if (type != FT_FOLDER)
            ApplyArchiveFlag(*item, archive);
        if (KorvoJson::IsText(entry, "mode", "binary"))
            item->SetFlags(FileItem::FLAG_BINARY, false);
        AddFileItem(std::move(item));
    }
    CalculateCummulative();
    // Entries that were passed over do not make the call fail.
    return true;
}
