/*
 * Reads one account reply, checks it, then drives the panel's virtual operations in a fixed order:
 * user, sites, selection.
 */
#include "Interfaces/IKorvoLogIn.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

IKorvoLogIn::IKorvoLogIn(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgKorvoLogInRefreshAccount, &IKorvoLogIn::RefreshKorvoAccount);
}

std::string IKorvoLogIn::RefreshKorvoAccount(const std::string& request) {
  using JsonHelper::GetMember;
  const Json::Value response = GetMember(JsonHelper::ReadStringToJson(request), "response");
  const Json::Value account = GetMember(response, "user_account");
  const Json::Value sites = GetMember(response, "korvo_accounts");
  // Checked before ReloadData, so a reply that is refused changes nothing in the panel. An empty
  // site array passes and gives an empty list.
  if (!JsonHelper::HasMember(account, "email_address") || !sites.isArray()) {
    LogError("Missing param on RefreshKorvoAccount");
    return {};
  }
  ReloadData(JsonHelper::GetString(account, "email_address"));
  for (const Json::Value& site : sites) {
    AddSlug(JsonHelper::GetString(site, "slug"), JsonHelper::GetString(site, "site_url"));
  }
  UpdateSlugSelected();
  return "{}";
}
