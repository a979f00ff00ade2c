#pragma once

#include <string>

#include "Interfaces/ISettings.h"

namespace gf::platform {
class Toolkit;
struct WindowEvent;
}

// The project settings window: the window "settings" of the toolkit with
// the text fields "layout_name", "user_email" and "user_pass", the checkbox
// "remember_korvo", the chosen site "slug_id" and the view shown, "view"
// ("general" or "publish").
class Settings final : public ISettings {
 public:
  static const char* const kWindow;

  Settings(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Settings() override;

  std::string SetSettingsUI(const std::string& request) override;
  std::string GetSettingsUI(const std::string& request) override;
  void showWindow(const int& view) override;
  void setActiveView(const int& view) override;

 private:
  void OnWindowEvent(const gf::platform::WindowEvent& event);
  void StoreWindow();

  gf::platform::Toolkit& toolkit_;
  // Until the window was first filled its fields say nothing about the
  // project, so reading them must not change it.
  bool filled_ = false;
};
