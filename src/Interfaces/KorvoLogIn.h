#pragma once

#include <functional>
#include <string>

#include "Interfaces/IKorvoLogIn.h"
#include "Platform/Toolkit.h"

class KorvoLoginDelegate;
class SettingsDelegate;

// The Korvo login panel's side of receiver 16000, reached through the
// settings window's controller (not owned). Its operations may come from a
// transfer worker: the texts are copied on the calling thread, the window
// work runs on the main thread, and nothing happens before the window was
// loaded.
class KorvoLogIn final : public IKorvoLogIn {
 public:
  KorvoLogIn(gf::platform::Toolkit& toolkit, SettingsDelegate& settings, DispatcherManager* router);
  ~KorvoLogIn() override = default;

  void ReloadData(const std::string& email) override;
  void AddSlug(const std::string& slug, const std::string& siteAddress) override;
  void UpdateSlugSelected() override;
  // Waits for the logins the panel started and starts none after. At
  // termination, after the main queue was shut down (a login may wait on
  // it) and before the network controller goes.
  void Stop() override;

 private:
  void OnMain(std::function<void(KorvoLoginDelegate&)> work);

  gf::platform::Toolkit& toolkit_;
  SettingsDelegate& settings_;
};
