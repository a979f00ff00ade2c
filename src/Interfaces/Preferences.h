#pragma once

#include <string>

#include "Interfaces/IPreferences.h"

class PreferencesDelegate;

// Receiver 21000 on the preferences window: fills the window from the
// settings text (21101) and reads it back into a settings text (21103).
// Without a window both leave everything as it is.
class Preferences final : public IPreferences {
 public:
  // The window is not owned and outlives the receiver.
  Preferences(PreferencesDelegate* window, DispatcherManager* router);
  ~Preferences() override = default;

  std::string SetPreferencesUI(const std::string& request) override;  // 21101
  std::string GetPreferencesUI(const std::string& request) override;  // 21103

 private:
  PreferencesDelegate* window_;
};
