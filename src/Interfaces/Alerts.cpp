/*
 * Builds message dialogs from JSON requests and shows them on the main thread, with an optional
 * second button that sends a help address to the file system receiver. A request passes through
 * ReadRequired first, then its optional help texts go to Show, which adds the button and the
 * answer callback. The callback may run long after the request was answered, so it checks a shared
 * flag that ends with the dialogs' owner.
 */
#include "Interfaces/Alerts.h"

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace {

// The button that follows OK.
constexpr int kHelpButton = 1;
// Room for the second button's caption.
constexpr int kWiderWithHelp = 50;

}  // namespace

HelpLinkDialogs::HelpLinkDialogs(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : toolkit_(toolkit), router_(router), alive_(std::make_shared<bool>(true)) {}

HelpLinkDialogs::~HelpLinkDialogs() { alive_.reset(); }

bool HelpLinkDialogs::ReadRequired(const Json::Value& request,
                                   gf::platform::DialogRequest& dialog) {
  const Json::Value message = JsonHelper::GetMember(request, "message");
  const Json::Value okButton = JsonHelper::GetMember(request, "okButton");
  if (!message.isString() || !okButton.isString()) return false;
  dialog.message = message.asString();
  // Assigned, not appended, so OK is button 0 and a help button added later by Show is button 1,
  // matching kHelpButton.
  dialog.buttons = {okButton.asString()};
  return true;
}

std::string HelpLinkDialogs::OptionalText(const Json::Value& request, const char* key) {
  const Json::Value member = JsonHelper::GetMember(request, key);
  return member.isString() ? member.asString() : std::string();
}

void HelpLinkDialogs::OpenHelp(const std::string& helpUrl) const {
  std::string text = JsonHelper::WriteMember("url", helpUrl);
  if (router_ != nullptr) router_->RouteMessage(eInterfaceFileSystem, eMsgFileSystemOpenURL, text);
}

void HelpLinkDialogs::Show(gf::platform::DialogRequest dialog, const std::string& helpCaption,
                           const std::string& helpUrl) {
  // A caption without an address, or the reverse, leaves the dialog with OK alone.
  const bool withHelp = !helpCaption.empty() && !helpUrl.empty();
  if (withHelp) {
    dialog.buttons.push_back(helpCaption);
    dialog.extraWidth = kWiderWithHelp;
  }
  std::weak_ptr<bool> alive = alive_;
  gf::platform::DialogCallback onAnswer = [this, alive, withHelp,
                                           helpUrl](const gf::platform::DialogAnswer& answer) {
    // The flag is tested before OpenHelp because this may be gone by the time the user answers.
    if (withHelp && answer.button == kHelpButton && !alive.expired()) OpenHelp(helpUrl);
  };
  // The locals are captured by reference, which holds only because RunOnMain returns after the
  // work is done. The answer callback owns copies instead.
  toolkit_.RunOnMain([&] { toolkit_.ShowDialog(dialog, onAnswer); });
}

Alerts::Alerts(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IAlerts(router), dialogs_(toolkit, router) {}

std::string Alerts::DisplayEditorAlertDialog(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  gf::platform::DialogRequest dialog;
  // A refused request replies with an empty string; a shown alert replies "{}" without waiting for
  // the answer.
  if (!HelpLinkDialogs::ReadRequired(value, dialog)) {
    LogError("Missing \"message\" or \"okButton\" param on DisplayEditorAlertDialog");
    return {};
  }
  dialog.kind = gf::platform::DialogRequest::Kind::Alert;
  dialog.sheet = true;
  dialogs_.Show(dialog, HelpLinkDialogs::OptionalText(value, "helpButton"),
                HelpLinkDialogs::OptionalText(value, "helpURL"));
  return "{}";
}

std::string Alerts::DisplayWebAlert(const std::string&) { return {}; }
