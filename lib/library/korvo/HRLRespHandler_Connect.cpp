#include "HRLRespHandler_Connect.h"

#include "HRLMsgFactory.h"
#include "Harrowline.h"
#include "KorvoJson.h"

bool HRLRespHandler_Connect::ValidateMsg()
{
    return ValidateWith({"actions"}, wxS("Missing \"actions\" field."));
}

bool HRLRespHandler_Connect::DoIt()
{
    if (!ValidateMsg())
        return false;
    // The reply to a connect asked for while another was under way comes
    // once the client is connected: its task is still told as a connect.
    const HRL_CLIENT_STATE state = m_owner->GetState();
    if (state == HRL_CONNECTED || state == HRL_READY)
        m_owner->SetState(HRL_CONNECTING);
    m_owner->ActionMapClear();
    m_owner->UrlMapClear();
    const Json::Value& actions = m_reply["actions"];
    if (actions.isArray())
    {
        for (const Json::Value& action : actions)
        {
            int id = 0;
            // An entry without a usable id names no request.
            if (KorvoJson::ReadInt(action, "id", &id))
                m_owner->ActionMapAdd(id, KorvoJson::GetText(action, "url"));
        }
    }
    const Json::Value& urls = KorvoJson::Member(m_reply, "urls");
    if (urls.isArray())
    {
        for (const Json::Value& entry : urls)
            m_owner->UrlMapAdd(KorvoJson::GetText(entry, "id"), KorvoJson::GetText(entry, "path"));
    }
    long result = 0;
    if (m_owner->GetUserid().empty())
    {
        HRLMsgFactory* factory = m_owner->GetMsgFactory();
        result = factory == nullptr
                     ? static_cast<long>(HRL_ERR_NO_FACTORY)
                     : m_owner->SendMsgBuffer(factory->MakeCreateAccountMsg(),
                                              factory->GetCreateAccountMsgId(), HRL_CONNECTING,
                                              m_taskId, wxString(), CF_NONE, OF_NONE);
    }
    else
    {
        result = m_owner->GetAccountInfo(m_taskId);
    }
    if (result >= 0)
        return true;
    // The task of this reply learns why the session stops here.
    m_errorText = Harrowline::GetErrorText(static_cast<int>(result));
    return false;
}
