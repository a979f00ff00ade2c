#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 16000: the Korvo login panel inside the project settings window.
// Turns an account reply of the hosting service (fresh from a login or the
// stored site list) into the panel's user line and site list. The panel is
// platform code; texts are UTF-8.
class IKorvoLogIn : public MessageReceiver {
 public:
  explicit IKorvoLogIn(DispatcherManager* router);
  virtual ~IKorvoLogIn() = default;

  virtual std::string RefreshKorvoAccount(const std::string& request);  // 16100
  // The panel logged in as email, with an empty site list.
  virtual void ReloadData(const std::string& email) = 0;
  // One site of the list, shown by its address and identified by its slug.
  virtual void AddSlug(const std::string& slug, const std::string& siteAddress) = 0;
  // Selects the current site when listed, else the only one.
  virtual void UpdateSlugSelected() = 0;
  // Termination, before the controllers go: waits for the logins it started
  // on threads of its own. Nothing by default.
  virtual void Stop() {}
};
