/*
 * Carries out the server's instruction on an uploaded item. ValidateMsg admits only "upload_code"
 * 0 or 1, which lets DoIt treat whatever is not 1 as a removal. A repeat upload finds its item by
 * the reply's "id", a removal by the job number.
 */
#include "HRLRespHandler_Upload.h"

#include "HRLFileList.h"
#include "Harrowline.h"
#include "KorvoJson.h"

bool HRLRespHandler_Upload::ValidateMsg()
{
    if (!HRLRespHandler::ValidateMsg())
        return false;
    int code = -1;
    if (!KorvoJson::ReadInt(m_reply, "upload_code", &code) || (code != 0 && code != 1))
    {
        m_errorText = wxS("Missing \"upload_code\" field or code is outof range.");
        return false;
    }
    // The address matters only for a repeat upload; a removal passes without it.
    if (code == 1 && !KorvoJson::Member(m_reply, "upload_url").isString())
    {
        m_errorText = wxS("Missing \"upload_url\" field.");
        return false;
    }
    return true;
}

bool HRLRespHandler_Upload::DoIt()
{
    HRLListHold hold(m_list, m_owner->GetFileList());
    if (!ValidateMsg())
        return false;
    if (KorvoJson::GetInt(m_reply, "upload_code", 0) == 1)
    {
        // A second upload of the item.
        const Json::Value& id = KorvoJson::Member(m_reply, "id");
        // Checked here and not in ValidateMsg, as a removal needs no "id". Zero is a valid id.
        if (!id.isIntegral() || id.isBool() || id.asLargestInt() < 0)
        {
            m_errorText = wxS("Missing \"id\" field.");
            return false;
        }
        return SubmitItemForUpload(static_cast<unsigned long>(id.asLargestUInt()),
                                   KorvoJson::GetText(m_reply, "upload_url"));
    }
    return RemoveItemFromList();
}

bool HRLRespHandler_Upload::RemoveItemFromList()
{
    if (!m_list || !m_list->RemoveFileItemByJob(m_job))
    {
        m_errorText = wxString::Format(
            wxS("Could not locate file item associated with job number \"%lu\" for deletion."), m_job);
        return false;
    }
    // Reached only after an item really left the list, so a failed removal does not change the
    // count.
    UpdateFilesLeft(true);
    return true;
}
