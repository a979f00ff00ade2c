#include "Interfaces/Help.h"

#include "JsonHelper.h"

Help::Help(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IHelp(router), dialogs_(toolkit, router) {}

// The link ("helpText") is the dialog's second button.
std::string Help::DisplayHelpDialog(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  gf::platform::DialogRequest dialog;
  if (!HelpLinkDialogs::ReadRequired(value, dialog)) {
    LogError("Missing \"message\" or \"okButton\" param on DisplayHelpDialog");
    return {};
  }
  dialog.kind = gf::platform::DialogRequest::Kind::Alert;
  dialog.sheet = false;  // a window of its own
  dialog.title = HelpLinkDialogs::OptionalText(value, "bold_message");
  dialogs_.Show(dialog, HelpLinkDialogs::OptionalText(value, "helpText"),
                HelpLinkDialogs::OptionalText(value, "helpURL"));
  return "{}";
}
