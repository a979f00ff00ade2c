/*
 * Turns a listing reply into JSON text in m_result, adding the account found in the request sent
 * under the same job. If that request can't be read or names no account, the reply goes out
 * without the addition.
 */
#include "HRLRespHandler_DirListing.h"

#include "FtpTextBytes.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

bool HRLRespHandler_DirListing::ValidateMsg()
{
    return ValidateWith({"files"}, wxS("Missing \"files\" field."));
}

bool HRLRespHandler_DirListing::DoIt()
{
    if (!ValidateMsg())
        return false;
    // ValidateMsg only proves the member exists; a null or an object gets past it and stops here.
    if (!m_reply["files"].isArray())
    {
        m_errorText = wxS("Missing \"files\" field or the field isn't an array.");
        return false;
    }
    HRLJsonParser request;
    if (m_owner != nullptr && request.Parse(m_owner->GetSendMsg(m_job))
        && request.GetRoot().isObject() && request.GetRoot().isMember("korvo_account"))
        m_reply["korvo_account"] = request.GetRoot()["korvo_account"];
    AssignTextOfUtf8(m_result, JsonHelper::WriteJsonToString(m_reply));
    return true;
}
