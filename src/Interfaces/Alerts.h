#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "Interfaces/IAlerts.h"
#include "Platform/Toolkit.h"

// Message dialogs put in front of the user from any thread: on the main
// thread at once, from another the caller waits until the main thread has
// shown it (not for the user's answer). The dialog's second button, when
// it has one, opens the help address through 13101 (web addresses only).
class HelpLinkDialogs {
 public:
  HelpLinkDialogs(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~HelpLinkDialogs();  // answers that come later do nothing
  HelpLinkDialogs(const HelpLinkDialogs&) = delete;
  HelpLinkDialogs& operator=(const HelpLinkDialogs&) = delete;

  // Reads "message" and "okButton" into the dialog (message, first
  // button); false when either is not a text.
  static bool ReadRequired(const Json::Value& request, gf::platform::DialogRequest& dialog);
  // A member's text; "" when it is missing or not a text.
  static std::string OptionalText(const Json::Value& request, const char* key);
  // Shows the dialog, with a help button titled helpCaption when both it
  // and the address are given.
  void Show(gf::platform::DialogRequest dialog, const std::string& helpCaption,
            const std::string& helpUrl);
  // 13101 with the address (it opens web addresses only).
  void OpenHelp(const std::string& helpUrl) const;
  gf::platform::Toolkit& Toolkit() const { return toolkit_; }

 private:

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* router_;
  std::shared_ptr<bool> alive_;
};

// The alerts receiver on the toolkit: one alert sheet per 17100.
class Alerts final : public IAlerts {
 public:
  Alerts(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Alerts() = default;

  std::string DisplayEditorAlertDialog(const std::string& request) override;
  std::string DisplayWebAlert(const std::string& request) override;

 private:
  HelpLinkDialogs dialogs_;
};
