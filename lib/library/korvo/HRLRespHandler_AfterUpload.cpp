/*
 * Settles one item of the transfer list once the server has answered its upload, and writes a JSON
 * feedback text about it into m_result. The item is described first, then removed on success or
 * left in the list with the server's reason on failure, and the count of files left is refreshed
 * at the end.
 */
#include "HRLRespHandler_AfterUpload.h"

#include "FtpTextBytes.h"
#include "HRLFileList.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

bool HRLRespHandler_AfterUpload::DoIt()
{
    HRLListHold hold(m_list, m_owner->GetFileList());
    Json::Value feedback(Json::objectValue);
    // The feedback has to be made before the removal below, since it looks the item up by its job.
    if (!m_list || !MakeJsonFeedback("add", feedback))
        return false;
    // The status is read directly, without ValidateMsg: a refused upload is an outcome to report,
    // and DoIt still returns true for it.
    if (KorvoJson::IsText(m_reply, "status", "success"))
    {
        feedback["status"] = "success";
        if (!m_list->RemoveFileItemByJob(m_job))
        {
            m_errorText = wxString::Format(
                wxS("Could not locate file item associated with job number \"%lu\" for deletion."),
                m_job);
            m_result = wxString::FromUTF8(JsonHelper::WriteJsonToString(feedback));
            return false;
        }
    }
    else
    {
        // The item stays, with the server's reason, and is no longer counted.
        feedback["status"] = "failed";
        const Json::Value& errors = KorvoJson::Member(m_reply, "errors");
        if (errors.isArray() && !errors.empty())
        {
            // Only the first error entry is passed on. With no entry, the feedback says "failed"
            // without a code and the item gets no reason.
            const Json::Value& first = errors[0];
            const int code = KorvoJson::GetCode(first, "error_code");
            const std::string text = KorvoJson::GetText(first, "error_description");
            m_list->SetReasonByJob(m_job, code, KorvoJson::GetInt(first, "error_severity", 0),
                                   TextOfUtf8(text));
            feedback["error_code"] = code;
            feedback["error_description"] = text;
        }
    }
    m_result = wxString::FromUTF8(JsonHelper::WriteJsonToString(feedback));
    UpdateFilesLeft(true);
    return true;
}
