#pragma once

#include <string>

#include <json/value.h>

#include "Dispatcher/MessageReceiver.h"

// The views of the project settings window.
enum eTypeSettingsView {
  eSettingsViewGeneral = 18200,
  eSettingsViewPublish = 18201,
};

// Receiver 18000: the project settings window (the layout name, and the
// Korvo account and site to publish to). Fills the window from the project
// and the stored account when it opens, stores its values into the project
// when it closes, and shows it on a chosen view. The window itself is
// platform code.
class ISettings : public MessageReceiver {
 public:
  explicit ISettings(DispatcherManager* router);
  virtual ~ISettings() = default;

  virtual std::string SetSettings(const std::string& request);          // 18102
  virtual std::string SetSettingsUI(const std::string& request) = 0;    // 18103
  virtual std::string GetSettings(const std::string& request);          // 18100
  virtual std::string GetSettingsUI(const std::string& request) = 0;    // 18101
  virtual std::string ShowSettingsWindow(const std::string& request);   // 18104

  // Shows the window, then setActiveView(view).
  virtual void showWindow(const int& view) = 0;
  // eSettingsViewPublish or eSettingsViewGeneral; any other value keeps the
  // view the window shows.
  virtual void setActiveView(const int& view) = 0;

 private:
  // The stored Korvo account of that e-mail address (20108).
  Json::Value StoredAccount(const std::string& email) const;
  // The project's layout name (10100).
  std::string ProjectLayoutName() const;
  // 18100 for a window whose layout name is refused: the other values go
  // into the project, the window is filled again and the user is told.
  std::string StoreWithoutLayoutName(Json::Value window, const std::string& refusal);
};
