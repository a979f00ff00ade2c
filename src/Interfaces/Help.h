#pragma once

#include <string>

#include "Interfaces/Alerts.h"
#include "Interfaces/IHelp.h"

// The help receiver on the toolkit: a window with a headline, a message, an
// OK button and a link ("helpText") to a help address.
class Help final : public IHelp {
 public:
  Help(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Help() = default;

  std::string DisplayHelpDialog(const std::string& request) override;

 private:
  HelpLinkDialogs dialogs_;
};
