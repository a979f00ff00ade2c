#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Toolkit.h"

class DispatcherManager;
class SettingsDelegate;

// The Korvo login panel of the settings window: the login form ("user_email",
// "user_pass", "remember_korvo", "log_in", "plans") and the logged-in panel
// ("korvo_user", "change_account" and the site list "sites"). It exists only
// once the window was loaded. Main thread, except the login threads it
// starts, which are joined by Stop.
class KorvoLoginDelegate {
 public:
  static const char* const kPlansAddress;

  explicit KorvoLoginDelegate(gf::platform::Toolkit& toolkit);
  ~KorvoLoginDelegate();  // joins the logins still sending
  KorvoLoginDelegate(const KorvoLoginDelegate&) = delete;
  KorvoLoginDelegate& operator=(const KorvoLoginDelegate&) = delete;

  void setSettingsDelegate(SettingsDelegate* settings, DispatcherManager* router);
  // The form as it comes from the window layout: Log In follows the fields,
  // no site is current.
  void awakeFromNib();

  // The user's actions.
  void publishingSettingsLogIn();
  void sendGoActionOnPassWordEnter();
  void publishingSettingsChange();
  void setLoadLastKorvoValidCredentials();
  void launchKorvoDashBoard();
  void controlTextDidChange();
  void tableViewSelectionDidChange();
  void doubleClickedTable();

  // Log In is enabled exactly when the e-mail and the password are filled.
  void enableGoActionButton();

  // The site list, kept row for row with the list control.
  void setLoggedUser(const std::string& email);
  void resetData();
  void addSlug(const std::string& siteAddress, const std::string& slug);
  // Selects the current site when listed (the last of equal ids), else a
  // lone site, which becomes current; otherwise no row and no current site.
  void updateSlugsData();

  void setRemember(bool remember);
  const std::string& current_IdSlug() const { return currentIdSlug_; }
  void setCurrent_IdSlug(const std::string& slug) { currentIdSlug_ = slug; }
  const std::vector<std::string>& publishIds() const { return publishIds_; }

  // Waits for every login thread and starts none after. At termination,
  // after the main queue was shut down (a login may wait on it).
  void Stop();

 private:
  struct Login {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  bool logInEnabled();
  void startAccountInfo(std::string request);
  // Joins the logins that have ended; called with loginsLock_ held.
  void reapEndedLogins();
  void send(int receiver, int message, const std::string& text) const;

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* router_ = nullptr;
  SettingsDelegate* settings_ = nullptr;
  // The site ids, row for row of the list (which holds the addresses).
  std::vector<std::string> publishIds_;
  std::string currentIdSlug_;

  std::mutex loginsLock_;  // guards the two below
  std::vector<Login> logins_;
  bool stopped_ = false;
};
