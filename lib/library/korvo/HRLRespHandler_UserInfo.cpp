/*
 * Takes the account list of a reply into the client and builds the job's result from it. The
 * client's slug map is emptied and refilled from the reply, then the result is written as JSON or
 * tab-separated text, as the configuration asks. The state is raised last, when the accounts are
 * already in place.
 */
#include "HRLRespHandler_UserInfo.h"

#include "FtpTextBytes.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

bool HRLRespHandler_UserInfo::ValidateMsg()
{
    return ValidateWith({"korvo_accounts"}, wxS("Missing \"korvo_accounts\" field."));
}

bool HRLRespHandler_UserInfo::DoIt()
{
    if (!ValidateMsg())
        return false;
    int group = 0;
    if (KorvoJson::ReadInt(KorvoJson::Member(m_reply, "user_account"), "group_id", &group))
        m_owner->SetGroupId(group);
    const Json::Value& accounts = m_reply["korvo_accounts"];
    // The field is there but holds no list: the old slug map, the result and the state all stay as
    // they are.
    if (!accounts.isArray())
        return true;
    m_owner->SlugsMapClear();
    const bool jsonResult = m_owner->GetConfig().jsonResult;
    std::string text = "hosting_accounts\t";
    for (const Json::Value& account : accounts)
    {
        using KorvoJson::GetText;
        const int id = KorvoJson::GetInt(account, "id", 0);
        m_owner->SlugsMapAdd(id, GetText(account, "slug"), GetText(account, "publish_url"),
                             GetText(account, "stream_url"), GetText(account, "site_url"),
                             GetText(account, "shop_url"), GetText(account, "storage_url"),
                             GetText(account, "forms_url"), GetText(account, "albums_url"),
                             GetText(account, "api_url"), GetText(account, "status"));
        // In JSON mode the loop still has to run, since it fills the slug map.
        if (jsonResult)
            continue;
        // Six fields per account, each closed by a tab: id 7 may give "7", "p", "ok", "t", "0",
        // "no_stream". A missing expiry reads as 0.
        text += std::to_string(id) + "\t" + GetText(account, "publish_url") + "\t"
                + GetText(account, "status") + "\t" + GetText(account, "type") + "\t"
                + std::to_string(KorvoJson::GetInt(account, "expires_on", 0)) + "\t"
                + (KorvoJson::IsText(account, "stream_activated", "y") ? "stream" : "no_stream")
                + "\t";
    }
    // The writer formats numbers the same in every locale.
    if (jsonResult)
        AssignTextOfUtf8(m_result, JsonHelper::WriteJsonToString(m_reply));
    else
        m_result = wxString::FromUTF8(text);
    // CONNECTING (1) becomes CONNECTED, while READY (3) is kept, so a refresh does not throw a
    // ready client back.
    const HRL_CLIENT_STATE state = m_owner->GetState();
    if (state < HRL_CONNECTED || state > HRL_MANIFEST_SENT)
        m_owner->SetState(HRL_CONNECTED);
    return true;
}
