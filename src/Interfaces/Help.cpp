/*
 * Shows a help window from a JSON request and opens its address when the link is clicked. The
 * request is checked by the same rules as an alert, and the address is kept in a member because
 * the click arrives after the request is answered.
 */
#include "Interfaces/Help.h"

#include "JsonHelper.h"

const char* const Help::kWindow = "help";

Help::Help(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IHelp(router), dialogs_(toolkit, router) {
  toolkit.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    if (event.kind == "action" && event.control == "link") dialogs_.OpenHelp(helpUrl_);
  });
}

// Members are destroyed after this body, so dialogs_ can still be used here.
Help::~Help() { dialogs_.Toolkit().SetWindowHandler(kWindow, nullptr); }

// Any thread: the caller waits until the window is on screen.
std::string Help::DisplayHelpDialog(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  gf::platform::DialogRequest required;
  if (!HelpLinkDialogs::ReadRequired(value, required)) {
    LogError("Missing \"message\" or \"okButton\" param on DisplayHelpDialog");
    return {};
  }
  gf::platform::HelpWindowRequest window;
  window.headline = HelpLinkDialogs::OptionalText(value, "bold_message");
  window.message = required.message;
  window.linkText = HelpLinkDialogs::OptionalText(value, "helpText");
  window.linkUrl = HelpLinkDialogs::OptionalText(value, "helpURL");
  // ReadRequired returned true, so the list holds exactly one button and front() is valid.
  window.okText = required.buttons.front();
  gf::platform::Toolkit& toolkit = dialogs_.Toolkit();
  toolkit.RunOnMain([&] {
    // Written on the main thread before the window shows, so a click finds this window's address,
    // not the previous one.
    helpUrl_ = window.linkUrl;
    toolkit.ShowHelpWindow(window);
  });
  return "{}";
}
