// What the reply handlers of a transaction do to the items of the list.
#include "HRLRespHandler.h"

#include "FileItem.h"
#include "FtpTextBytes.h"
#include "HRLFileList.h"
#include "Harrowline.h"
#include "KorvoJson.h"

bool HRLRespHandler::MakeJsonFeedback(const std::string& action, Json::Value& out)
{
    if (m_owner == nullptr)
        return false;
    const int account = m_owner->GetSlugId();
    // The members are gathered in a separate object and copied only once the item is found. On
    // false, out stays as it was; on true, its other members survive and equal names are
    // overwritten.
    Json::Value object(Json::objectValue);
    // The item is read only inside the callback, so no reference to it outlives the call.
    const bool found = m_owner->WithFileItemByJob(
        m_job,
        [&](FileItem& item)
        {
            object["action"] = action;
            object["path"] = KorvoJson::Utf8Of(item.GetRelPath());
            object["name"] = KorvoJson::Utf8Of(item.GetFullName());
            object["size"] = static_cast<Json::Int64>(item.GetSize());
            object["date"] = static_cast<Json::Int64>(item.GetModificationTime());
            object["korvo_account"] = account;
            // These two members appear only for an item with an uploaded name; a reader has to
            // expect them to be absent.
            if (!item.GetUploadedName().empty())
            {
                object["source_path"] = KorvoJson::Utf8Of(item.GetPath(wxPATH_GET_VOLUME));
                object["uploaded_name"] = item.GetUploadedName();
            }
        });
    if (!found)
        return false;
    for (const std::string& name : object.getMemberNames())
        out[name] = object[name];
    return true;
}

// Hands the item and its upload URL to the client's queue. Queued and ended both count as success,
// a folder is taken off the list instead, and any other result fails with the error text the
// client supplied. Needs m_list to be set, as HRLListHold does for the length of a DoIt.
bool HRLRespHandler::SubmitItemForUpload(unsigned long id, const std::string& url)
{
    if (m_owner == nullptr || !m_list)
        return false;
    wxString error;
    switch (m_owner->QueueUploadJob(m_list, id, TextOfUtf8(url), error))
    {
    case Harrowline::UPLOAD_QUEUED:
    case Harrowline::UPLOAD_ENDED:
        return true;
    case Harrowline::UPLOAD_FOLDER:
        // Folders are made by the server: nothing is sent for them.
        return RemoveItemFromListById(id);
    default:
        m_errorText = error;
        return false;
    }
}

bool HRLRespHandler::RemoveItemFromListById(unsigned long id)
{
    // A handler without a list fails with the same text as an unknown id.
    if (!m_list || !m_list->RemoveFileItemById(id))
    {
        m_errorText = wxString::Format(wxS("Could not locate file item with id \"%lu\" for deletion."), id);
        return false;
    }
    UpdateFilesLeft(false);
    return true;
}

void HRLRespHandler::UpdateFilesLeft(bool clearName)
{
    if (m_owner == nullptr || !m_list)
        return;
    // The number is counted afresh from the list rather than lowered by one, so calling this twice
    // does no harm.
    const int left = static_cast<int>(m_list->GetCount(true));
    m_owner->EditProgress(
        [left, clearName](SProgressData& progress)
        {
            progress.filesLeft = left;
            // With clearName false, as after a removal by id, the name on show stays.
            if (clearName)
                progress.currentName.clear();
        });
}
