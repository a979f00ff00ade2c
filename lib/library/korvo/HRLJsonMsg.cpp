/*
 * Assembles one request as a JSON object and writes it as text. The constructor fills in the
 * header from the factory and then merges the supplements; callers add their own members through
 * GetValueRef before calling Write.
 */
#include "HRLJsonMsg.h"

#include "HRLMsgFactory.h"
#include "JsonHelper.h"

HRLJsonMsg::HRLJsonMsg(int requestId, int version, HRLMsgFactory* factory)
    : m_value(Json::objectValue), m_factory(factory)
{
    m_value["message_id"] = requestId;
    m_value["message_version"] = version;
    if (m_factory == nullptr)
        return;
    m_value["application_id"] = m_factory->GetApplicationId();
    const std::string session = m_factory->GetSessionId();
    if (!session.empty())
        m_value["session_id"] = session;
    // Runs last because supplements only fill gaps: a configured "message_id" cannot replace the
    // one set above.
    AddJsonSupplement(requestId);
}

std::string HRLJsonMsg::Write() const
{
    // A writer per request: requests are built on more than one thread.
    return JsonHelper::WriteJsonToString(m_value);
}

bool HRLJsonMsg::AddJsonSupplement(int requestId)
{
    if (m_factory == nullptr)
        return false;
    const Json::Value supplements = m_factory->GetSupplements();
    if (!supplements.isObject())
        return false;
    // The order sets the priority: if "100" and "all" both hold a member "x", request 100 gets the
    // value from "100".
    for (const std::string& key : {std::to_string(requestId), std::string("all")})
    {
        const Json::Value* group = supplements.find(key.data(), key.data() + key.size());
        if (group != nullptr && group->isObject())
            AddMembersOf(*group);
    }
    // True even if neither group exists.
    return true;
}

void HRLJsonMsg::AddMembersOf(const Json::Value& group)
{
    for (const std::string& name : group.getMemberNames())
    {
        if (!m_value.isMember(name))
            m_value[name] = group[name];
    }
}
