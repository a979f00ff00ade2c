#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/IKorvoLogIn.h"
#include "Platform/Toolkit.h"

// The Korvo login panel in the window "settings": the account logged in
// ("korvo_user"), its sites (the line list "sites", one address a line)
// and the chosen site's slug ("slug_id"). Its operations may come from a
// transfer worker: the texts are taken on the calling thread, the window
// work runs on the main thread. The panel's "Log In" and remember box reach
// it through the settings window's handler.
class KorvoLogIn final : public IKorvoLogIn {
 public:
  KorvoLogIn(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~KorvoLogIn() override;  // waits for the logins still sending
  KorvoLogIn(const KorvoLogIn&) = delete;
  KorvoLogIn& operator=(const KorvoLogIn&) = delete;

  void ReloadData(const std::string& email) override;
  void AddSlug(const std::string& slug, const std::string& siteAddress) override;
  void UpdateSlugSelected() override;

  // Main thread. "Log In": 12100 with the e-mail and password fields, sent
  // from a thread of its own; nothing while either field is empty.
  void LogIn();
  // Main thread. The remember box: 20111 with its state.
  void RememberChanged();
  // Waits for every login thread and starts none after. At termination,
  // after the main queue was shut down (a login may wait on it) and before
  // the network controller goes.
  void Stop() override;

 private:
  struct Site {
    std::string slug;
    std::string address;
  };
  struct Login {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void OnMain(std::function<void()> work);
  void SendLogin(const std::string& request) const;
  // Joins the logins that have ended; called with loginsLock_ held.
  void ReapEndedLogins();

  gf::platform::Toolkit& toolkit_;
  std::vector<Site> sites_;  // main thread

  std::mutex loginsLock_;  // guards the two below
  std::vector<Login> logins_;
  bool stopped_ = false;
};
