#pragma once

#include <string>

#include "Interfaces/IPreferences.h"

namespace gf::platform {
class Toolkit;
struct WindowEvent;
}

// The preferences window: the window "preferences" of the toolkit with the
// checkboxes "log" and "save_alert" and the button "open_log" (value "1"
// while there is a log file to open).
class Preferences final : public IPreferences {
 public:
  static const char* const kWindow;

  Preferences(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Preferences() override;

  std::string SetPreferencesUI(const std::string& request) override;
  std::string GetPreferencesUI(const std::string& request) override;

 private:
  void OnWindowEvent(const gf::platform::WindowEvent& event);

  gf::platform::Toolkit& toolkit_;
};
