/*
 * Turns pages of a remote folder reply into download items. FillList finds the "files" array and
 * AddEntry makes one FileItemDL for each accepted entry, all under the list's lock. Repeated calls
 * append, and the cumulative values are worked out again after each page.
 */
#include "HRLFileListForDownload.h"

#include <json/value.h>

#include "FileItemDL.h"
#include "HRLFileListEntry.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "KorvoJson.h"

HRLFileListForDownload::HRLFileListForDownload(Harrowline* owner) : HRLFileList(owner) {}

bool HRLFileListForDownload::FillList(const wxString& text, const wxString& subPath)
{
    if (GetOwner() == nullptr)
        return false;
    const SSyncData request = GetOwner()->GetSyncData();
    // SetRoot's result is not tested: the check that "files" is an array decides instead.
    HRLJsonParser parser;
    // A page of the folder reply, or at the start the names text.
    parser.SetRoot("response", text.empty() ? request.names : text);
    // files can refer into this copy, so it has to outlive the loop.
    const Json::Value root = parser.GetRoot();
    const Json::Value& files = KorvoJson::Member(root, "files");
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Pages add to the total.
    if (files.isArray())
    {
        for (const Json::Value& entry : files)
            AddEntry(request.targetPath, subPath, entry);
    }
    CalculateCummulative();
    // An empty array is a success; a missing or non-array "files" is a failure.
    return files.isArray();
}

void HRLFileListForDownload::AddEntry(const wxString& destination, const wxString& subPath,
                                      const Json::Value& entry)
{
    EFileType type = FT_FILE;
    wxArrayString parts;
    if (!PlaceEntry(entry, destination, subPath, false, &type, &parts))
        return;
    auto item = std::make_unique<FileItemDL>(
        UniqueId(), HRLFileListEntry::LocalName(destination, parts, type), type, std::string());
    item->SetRelPath(HRLFileListEntry::FolderOf(parts), wxString());
    int64_t size = 0;
    if (HRLFileListEntry::ReadSize(entry, &size))
        item->SetSvrSize(size);
    HRLFileListEntry::ReadServerFacts(entry, *item);
    item->SetPerms(KorvoJson::GetText(entry, "permissions"));
    AddFileItem(std::move(item));
    // The size comes from the local variable because item is null after the move.
    AddToTotalSize(size);
}
