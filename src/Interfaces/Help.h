#pragma once

#include <string>

#include "Interfaces/Alerts.h"
#include "Interfaces/IHelp.h"

// The help receiver on the toolkit: the window "help" with a headline, a
// message, an OK button and a link ("helpText") to a help address.
class Help final : public IHelp {
 public:
  static const char* const kWindow;

  Help(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Help();  // the window's handler points here
  Help(const Help&) = delete;
  Help& operator=(const Help&) = delete;

  std::string DisplayHelpDialog(const std::string& request) override;

 private:
  HelpLinkDialogs dialogs_;
  std::string helpUrl_;  // main thread only
};
