/*
 * Runs the project settings window, turning its events into page switches, calls on the login
 * panel or router messages. The login panel is created on the first show, and its existence is
 * what marks the window as loaded. Two views are tracked, the page on screen and the panel Publish
 * shows next, so a login can be recorded while General is open. Losing the focus sends the store
 * request and may then resume a waiting publish step.
 */
#include "Delegates/SettingsDelegate.h"

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

const char* const SettingsDelegate::kWindow = "settings";
const char* const SettingsDelegate::kEmail = "user_email";
const char* const SettingsDelegate::kPassword = "user_pass";
const char* const SettingsDelegate::kSites = "sites";

namespace {

const char* const kToolbar = "toolbar";
const char* const kViewStack = "view";
const char* const kGeneralItem = "general";
const char* const kPublishItem = "publish";
const char* const kLayoutName = "layout_name";

const char* const kTitleGeneral = "General";
const char* const kTitlePublish = "Publish";
const char* const kTitleLoggedIn = "Publish Logged In";

// The return after the switch covers a value outside the enum, which would otherwise run off the
// end of the function.
const char* pageOf(SettingsDelegate::View view) {
  switch (view) {
    case SettingsDelegate::View::General:
      return "general";
    case SettingsDelegate::View::LoginForm:
      return "login";
    case SettingsDelegate::View::LoggedIn:
      return "account";
    case SettingsDelegate::View::None:
      return "";
  }
  return "";
}

}  // namespace

SettingsDelegate::SettingsDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : toolkit_(toolkit), router_(router) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    onWindowEvent(event);
  });
}

SettingsDelegate::~SettingsDelegate() { toolkit_.SetWindowHandler(kWindow, nullptr); }

// One string serves both ways: it goes to the router empty, and what it holds afterwards is the
// reply. Without a router the reply is empty.
std::string SettingsDelegate::send(int receiver, int message) const {
  std::string text;
  if (router_ != nullptr) router_->RouteMessage(receiver, message, text);
  return text;
}

// ---- window ----------------------------------------------------------------

void SettingsDelegate::showWindow() {
  // The panel must exist before windowDidLoad, which dereferences it. Later shows skip this block,
  // so the window reopens on the page it had.
  if (!IsLoaded()) {
    korvoLoginDelegate_ = std::make_unique<KorvoLoginDelegate>(toolkit_);
    korvoLoginDelegate_->awakeFromNib();
    windowDidLoad();
  }
  toolkit_.ShowWindow(kWindow);
}

void SettingsDelegate::windowDidLoad() {
  korvoLoginDelegate_->setSettingsDelegate(this, router_);
  generalSettings();
}

void SettingsDelegate::hideSettingsWindow() { toolkit_.HideWindow(kWindow); }

void SettingsDelegate::onWindowEvent(const gf::platform::WindowEvent& event) {
  if (event.kind == "key") {
    send(eInterfaceSettings, eMsgSettingsSetSettings);
  } else if (event.kind == "resign") {
    storeWindow();
  } else if (!IsLoaded()) {
    // Everything below may reach the login panel, which is null until the first show. The two
    // focus events above need no panel and are handled even before that.
    return;
  } else if (event.kind == "action" && event.control == kGeneralItem) {
    generalSettings();
  } else if (event.kind == "action" && event.control == kPublishItem) {
    publishingSettings();
  } else {
    onLoginPanelEvent(event);
  }
}

// Requires a loaded window, as the panel is dereferenced at once. The password field is matched
// twice: "change" reports an edit, "action" triggers the login. Once the other kinds have
// returned, the remaining branches need to test only the control.
void SettingsDelegate::onLoginPanelEvent(const gf::platform::WindowEvent& event) {
  KorvoLoginDelegate& login = *korvoLoginDelegate_;
  if (event.kind == "change" && (event.control == kEmail || event.control == kPassword)) {
    login.controlTextDidChange();
  } else if (event.kind == "select" && event.control == kSites) {
    login.tableViewSelectionDidChange();
  } else if (event.kind == "double" && event.control == kSites) {
    login.doubleClickedTable();
  } else if (event.kind != "action") {
    return;
  } else if (event.control == "log_in") {
    login.publishingSettingsLogIn();
  } else if (event.control == kPassword) {
    login.sendGoActionOnPassWordEnter();
  } else if (event.control == "remember_korvo") {
    login.setLoadLastKorvoValidCredentials();
  } else if (event.control == "plans") {
    login.launchKorvoDashBoard();
  } else if (event.control == "change_account") {
    login.publishingSettingsChange();
  }
}

// Only the publish step that waits for this window goes on: any other
// pending action (a new project or a quit waiting on the save question)
// must not continue because the window lost the focus.
void SettingsDelegate::storeWindow() {
  // Storing comes first, so the publish step resumed below starts after the window's values were
  // asked for.
  send(eInterfaceSettings, eMsgSettingsGetSettings);
  const int action = JsonHelper::GetInt(
      JsonHelper::ReadStringToJson(send(eControllerApp, eMsgAppGetCurrentAction)), "enum");
  if (action == eActionPublishSettings) send(eControllerApp, eMsgAppDoContinueProjectAction);
}

// ---- views -----------------------------------------------------------------

// The toolkit keeps the window's top edge where it is while its height
// follows the page.
void SettingsDelegate::attachView(View view) {
  // The only place that changes activeView_, which keeps it equal to the page last given to the
  // stack.
  toolkit_.SetControlValue(kWindow, kViewStack, pageOf(view));
  activeView_ = view;
}

void SettingsDelegate::selectToolbarItem(const char* item) {
  toolkit_.SetControlValue(kWindow, kToolbar, item);
}

// Leaves lastFormPublishingView_ alone, so choosing Publish again returns to the panel recorded
// there.
void SettingsDelegate::generalSettings() {
  toolkit_.SetWindowTitle(kWindow, kTitleGeneral);
  attachView(View::General);
  selectToolbarItem(kGeneralItem);
}

void SettingsDelegate::publishingSettings() {
  reloadFormPublishingView();
  selectToolbarItem(kPublishItem);
}

void SettingsDelegate::reloadFormPublishingView() {
  if (lastFormPublishingView_ == View::LoggedIn) {
    toolkit_.SetWindowTitle(kWindow, kTitleLoggedIn);
  } else {
    // On the first visit the record is still None; it becomes LoginForm here, so the page attached
    // below is never the empty one.
    lastFormPublishingView_ = View::LoginForm;
    toolkit_.SetWindowTitle(kWindow, kTitlePublish);
  }
  attachView(lastFormPublishingView_);
}

void SettingsDelegate::showLoggInPanel() {
  // Recorded before the reload, which picks its page from this field; with LoggedIn still in it
  // the account panel would come back.
  lastFormPublishingView_ = View::LoginForm;
  reloadFormPublishingView();
}

void SettingsDelegate::showLoggedInPanel() {
  // Tested before the record changes below. With LoginForm both recorded and on screen, the page
  // switches; with General on screen, only the record changes, and Publish later opens the account
  // panel. A repeated call finds LoggedIn recorded and does nothing visible.
  if (lastFormPublishingView_ != View::LoggedIn && activeView_ == View::LoginForm) {
    selectToolbarItem(kPublishItem);
    toolkit_.SetWindowTitle(kWindow, kTitleLoggedIn);
    attachView(View::LoggedIn);
  }
  lastFormPublishingView_ = View::LoggedIn;
}

// ---- fields ----------------------------------------------------------------

void SettingsDelegate::setFields(const std::string& layoutName, const std::string& email,
                                 const std::string& password) {
  // The fields are written whether or not the panel exists; only the button update needs it, and
  // it comes last because it depends on both login fields.
  toolkit_.SetControlValue(kWindow, kLayoutName, layoutName);
  toolkit_.SetControlValue(kWindow, kEmail, email);
  toolkit_.SetControlValue(kWindow, kPassword, password);
  // A program's change reports nothing, so the button is set here.
  if (korvoLoginDelegate_) korvoLoginDelegate_->enableGoActionButton();
}

// Read from the control at each call, so an edit not yet stored is included.
std::string SettingsDelegate::layoutName() { return toolkit_.ControlValue(kWindow, kLayoutName); }

std::string SettingsDelegate::userEmail() { return toolkit_.ControlValue(kWindow, kEmail); }
