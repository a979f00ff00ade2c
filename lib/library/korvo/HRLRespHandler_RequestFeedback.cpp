/*
 * Rebuilds feedback for the caller from the JSON request kept under the job number. A subclass
 * fixes the action and the members to copy; DoIt checks the reply, then reads the request and
 * leaves the feedback text in m_result.
 */
#include "HRLRespHandler_RequestFeedback.h"

#include "FtpTextBytes.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

HRLRespHandler_RequestFeedback::HRLRespHandler_RequestFeedback(
    std::string action, std::vector<std::pair<std::string, std::string>> texts)
    : m_action(std::move(action)), m_texts(std::move(texts))
{
}

bool HRLRespHandler_RequestFeedback::DoIt()
{
    if (!ValidateMsg())
        return false;
    HRLJsonParser parser;
    // Without a readable request the reply still counts as handled; only the feedback is left out.
    if (m_owner == nullptr || !parser.Parse(m_owner->GetSendMsg(m_job)))
        return true;
    const Json::Value& request = parser.GetRoot();
    if (!request.isObject() || !request.isMember("path"))
        return true;
    Json::Value feedback(Json::objectValue);
    feedback["action"] = m_action;
    feedback["korvo_account"] = KorvoJson::GetInt(request, "korvo_account", 0);
    for (const auto& text : m_texts)
    {
        const Json::Value& value = KorvoJson::Member(request, text.first.c_str());
        // A mkdir request without a text "mode" is reported with "777".
        feedback[text.first] = value.isString() ? value.asString() : text.second;
    }
    // Keys in ascending order: the writer sorts an object's members.
    AssignTextOfUtf8(m_result, JsonHelper::WriteJsonToString(feedback));
    return true;
}
