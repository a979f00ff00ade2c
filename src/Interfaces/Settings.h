#pragma once

#include <string>

#include "Interfaces/ISettings.h"

class SettingsDelegate;

// The project settings window's side of receiver 18000: moves the project's
// values between JSON and the window of the SettingsDelegate (not owned).
class Settings final : public ISettings {
 public:
  Settings(SettingsDelegate& delegate, DispatcherManager* router);
  ~Settings() override = default;

  std::string SetSettingsUI(const std::string& request) override;
  std::string GetSettingsUI(const std::string& request) override;
  void showWindow(const int& view) override;
  void setActiveView(const int& view) override;

 private:
  SettingsDelegate& delegate_;
};
