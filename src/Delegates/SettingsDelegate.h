#pragma once

#include <memory>
#include <string>

#include "Delegates/KorvoLoginDelegate.h"
#include "Platform/Toolkit.h"

class DispatcherManager;

// The project settings window "settings": a toolbar ("general", "publish")
// over a view stack "view" with the pages "general" (the layout name),
// "login" (the Korvo login form) and "account" (the logged-in panel). The
// window is loaded when first shown; until then its fields say nothing
// about the project and the login panel does not exist. Main thread.
class SettingsDelegate {
 public:
  static const char* const kWindow;
  // Fields of the login form and the account panel.
  static const char* const kEmail;
  static const char* const kPassword;
  static const char* const kSites;

  enum class View { None, General, LoginForm, LoggedIn };

  SettingsDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~SettingsDelegate();
  SettingsDelegate(const SettingsDelegate&) = delete;
  SettingsDelegate& operator=(const SettingsDelegate&) = delete;

  // Loads the window the first time (on its General view), then shows it on
  // the view it shows.
  void showWindow();
  void hideSettingsWindow();
  bool IsLoaded() const { return korvoLoginDelegate_ != nullptr; }
  // Null until the window was loaded.
  KorvoLoginDelegate* korvoLoginDelegate() const { return korvoLoginDelegate_.get(); }

  void generalSettings();
  void publishingSettings();
  // The Publish view on the panel recorded last: the login form unless the
  // logged-in panel was recorded.
  void reloadFormPublishingView();
  void showLoggInPanel();
  // Shows the logged-in panel when the login form is on screen; otherwise
  // only records it for the next time Publish is chosen.
  void showLoggedInPanel();

  // The window's text fields; Log In follows the e-mail and the password.
  void setFields(const std::string& layoutName, const std::string& email,
                 const std::string& password);
  std::string layoutName();
  std::string userEmail();

  View activeView() const { return activeView_; }

 private:
  void windowDidLoad();
  void attachView(View view);
  void selectToolbarItem(const char* item);
  void onWindowEvent(const gf::platform::WindowEvent& event);
  void onLoginPanelEvent(const gf::platform::WindowEvent& event);
  void storeWindow();
  std::string send(int receiver, int message) const;

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* router_;
  View activeView_ = View::None;
  View lastFormPublishingView_ = View::None;
  std::unique_ptr<KorvoLoginDelegate> korvoLoginDelegate_;
};
