/*
 * Takes the login from the reply to an account request, stores it in the client and sends the user
 * info request under the same task. DoIt succeeds once that request is accepted for sending, not
 * when it is answered.
 */
#include "HRLRespHandler_CreateAccount.h"

#include "HRLMsgFactory.h"
#include "Harrowline.h"
#include "KorvoJson.h"

bool HRLRespHandler_CreateAccount::ValidateMsg()
{
    return ValidateWith({"user_account", "korvo_account"}, wxS("Missing \"account\" field."));
}

bool HRLRespHandler_CreateAccount::DoIt()
{
    if (!ValidateMsg())
        return false;
    const Json::Value& account = m_reply["user_account"];
    const wxString user = wxString::FromUTF8(KorvoJson::GetText(account, "email_address"));
    const wxString password = wxString::FromUTF8(KorvoJson::GetText(account, "password"));
    m_owner->SetUser(user, password);
    // Tab-separated fields: the word "user_account", the user id, the password. The last two are
    // read back from the client, so SetUser must run first.
    m_result = wxS("user_account\t") + m_owner->GetUserid() + wxS("\t") + m_owner->GetPassword();
    HRLMsgFactory* factory = m_owner->GetMsgFactory();
    // A missing factory yields an error code in place of a send result, so one check below serves
    // both.
    const long result = factory == nullptr
                            ? static_cast<long>(HRL_ERR_NO_FACTORY)
                            : m_owner->SendMsgBuffer(factory->MakeFetchUserInfoMsg(),
                                                     factory->GetFetchUserInfoMsgId(),
                                                     HRL_CONNECTING, m_taskId, wxString(),
                                                     CF_NONE, OF_NONE);
    if (result >= 0)
        return true;
    m_errorText = Harrowline::GetErrorText(static_cast<int>(result));
    return false;
}
