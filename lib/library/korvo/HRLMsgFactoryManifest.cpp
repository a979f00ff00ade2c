// Manifest pages of an upload transaction.
#include "HRLMsgFactory.h"

#include "FileItem.h"
#include "HRLFileList.h"
#include "HRLFileListAccessor.h"
#include "HRLJsonMsg.h"
#include "Harrowline.h"
#include "KorvoJson.h"
#include "SSyncData.h"

namespace
{
// What a file object takes from the owner's request, read once per page.
struct PageContext
{
    // UTF-8 text put in front of each item's relative path to form its "path" member.
    std::string target;
    bool keepDuplicates = false;
    bool hashUtf8 = false;
};

// Without an owner the defaults stand: an empty target and both flags off, so "path" is just the
// relative path.
PageContext ContextOf(const Harrowline* owner)
{
    PageContext context;
    if (owner == nullptr)
        return context;
    const SSyncData request = owner->GetSyncData();
    wxString target = request.targetPath;
    // One trailing slash is dropped before the relative path is appended: "/site/" becomes
    // "/site", and "/" becomes empty.
    if (target.EndsWith(wxS("/")))
        target.RemoveLast();
    context.target = KorvoJson::Utf8Of(target);
    context.keepDuplicates = (request.flags & SSyncData::KEEP_DUPLICATES) != 0;
    context.hashUtf8 = (request.flags & SSyncData::HASH_UTF8) != 0;
    return context;
}

const char* TypeName(const FileItem& item)
{
    // A buffer goes out as a plain "file", and so does a type value outside the four cases,
    // through the return after the switch.
    switch (item.GetType())
    {
    case FT_FOLDER:
        return "folder";
    case FT_OTHER:
        return "resource";
    case FT_FILE:
    case FT_BUFFER:
        return "file";
    }
    return "file";
}

void FillFileObject(FileItem& item, const PageContext& context, Json::Value& object)
{
    // Without the flag the member is missing altogether. With it, an item that has no uploaded
    // name yet sends 2, one that has a name sends 1.
    if (context.keepDuplicates)
        object["copy_when_exists"] = item.GetUploadedName().empty() ? 2 : 1;
    object["id"] = static_cast<Json::UInt64>(item.GetId());
    object["hash"] = item.GetHash(context.hashUtf8);
    object["name"] = KorvoJson::Utf8Of(item.GetFullName());
    object["path"] = context.target + KorvoJson::Utf8Of(item.GetRelPath());
    object["archive"] = (item.GetFlags() & FileItem::FLAG_ARCHIVE) != 0 ? 1 : 0;
    object["size"] = static_cast<Json::Int64>(item.GetSize());
    object["writable"] = item.IsWritable() ? 1 : 0;
    object["modified"] = static_cast<Json::Int64>(item.GetModificationTime());
    object["type"] = TypeName(item);
}
}

void HRLMsgFactory::AddFileItem(FileItem* item, Json::Value& object)
{
    if (item == nullptr)
        return;
    Harrowline* owner = nullptr;
    {
        // The lock covers only the read of the pointer. It is released before ContextOf calls into
        // the owner, so m_lock is not held while the owner's code runs.
        std::lock_guard<std::mutex> lock(m_lock);
        owner = m_owner;
    }
    FillFileObject(*item, ContextOf(owner), object);
}

// Builds one page from the items still in FIS_NEW. Their state is the only bookmark between pages:
// with 5 new items and a maxFiles of 2, three calls in a row carry 2, 2 and 1 items.
std::string HRLMsgFactory::MakeManifestMsg(HRLFileList* list, unsigned long maxFiles, int account,
                                           int64_t totalBytes)
{
    HRLJsonMsg message(GetManifestMsgId(), 1, this);
    Json::Value& value = message.GetValueRef();
    value["korvo_account"] = account;
    // The total is sent as decimal text, unlike the numeric sizes of the single files.
    value["bytes_total"] = std::to_string(totalBytes);
    Harrowline* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        owner = m_owner;
    }
    const PageContext context = ContextOf(owner);
    bool manifested = true;
    if (list != nullptr)
    {
        HRLFileListAccessor access(list);
        unsigned long count = 0;
        for (const auto& item : access.GetList())
        {
            if (item->GetState() != FIS_NEW)
                continue;
            Json::Value object(Json::objectValue);
            FillFileObject(*item, context, object);
            value["files"].append(object);
            // Must follow the filling of the object for each item taken; an item left in FIS_NEW
            // would be sent again on the next page.
            item->SetState(FIS_IN_PAGE, 0);
            // A maxFiles of 0 sets no limit. Reaching the limit marks the page as not the last
            // even if no new item follows: 4 items at 2 per page give a third page without "files"
            // that carries "last" as 1.
            if (maxFiles != 0 && ++count == maxFiles)
            {
                manifested = false;
                break;
            }
        }
    }
    // A null list also ends here with "last" as 1. The same answer is kept in the factory through
    // SetManifested.
    value["last"] = manifested ? 1 : 0;
    SetManifested(manifested);
    return message.Write();
}
