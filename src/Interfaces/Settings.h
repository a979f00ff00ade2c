#pragma once

#include <string>

#include "Interfaces/ISettings.h"

class KorvoLogIn;

namespace gf::platform {
class Toolkit;
struct WindowEvent;
}

// The project settings window: the window "settings" of the toolkit with
// the text fields "layout_name", "user_email" and "user_pass", the checkbox
// "remember_korvo", the chosen site "slug_id" and the view shown, "view"
// ("general" or "publish"). The Korvo login panel (16000) shares it: its
// "log_in", Return in "user_pass" and "remember_korvo" are passed on there.
class Settings final : public ISettings {
 public:
  static const char* const kWindow;

  Settings(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Settings() override;

  std::string SetSettingsUI(const std::string& request) override;
  std::string GetSettingsUI(const std::string& request) override;
  void showWindow(const int& view) override;
  void setActiveView(const int& view) override;

  // The login panel of this window; it must outlive this receiver (or be
  // unset first).
  void SetLoginPanel(KorvoLogIn* panel);

 private:
  void OnWindowEvent(const gf::platform::WindowEvent& event);
  void ForwardToLoginPanel(const std::string& control);
  void StoreWindow();

  gf::platform::Toolkit& toolkit_;
  // Until the window was first filled its fields say nothing about the
  // project, so reading them must not change it.
  bool filled_ = false;
  KorvoLogIn* loginPanel_ = nullptr;
};
