#include "Delegates/KorvoLoginDelegate.h"

#include <algorithm>
#include <utility>

#include "Delegates/SettingsDelegate.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

// The service's own host, as the shipped api-base names it.
const char* const KorvoLoginDelegate::kPlansAddress = "https://korvo.example/plans/";

namespace {

const char* const kLoggedUser = "korvo_user";
const char* const kRemember = "remember_korvo";
const char* const kLogIn = "log_in";

// A row of the list is one line: a line break in an address would shift
// every row after it away from its site id, and an empty line would empty
// the list.
std::string rowText(const std::string& siteAddress, const std::string& slug) {
  std::string row = siteAddress.empty() ? slug : siteAddress;
  std::replace(row.begin(), row.end(), '\n', ' ');
  std::replace(row.begin(), row.end(), '\r', ' ');
  return row.empty() ? std::string(" ") : row;
}

}  // namespace

KorvoLoginDelegate::KorvoLoginDelegate(gf::platform::Toolkit& toolkit) : toolkit_(toolkit) {}

KorvoLoginDelegate::~KorvoLoginDelegate() { Stop(); }

void KorvoLoginDelegate::setSettingsDelegate(SettingsDelegate* settings, DispatcherManager* router) {
  settings_ = settings;
  router_ = router;
}

void KorvoLoginDelegate::awakeFromNib() {
  enableGoActionButton();
  currentIdSlug_.clear();
}

void KorvoLoginDelegate::send(int receiver, int message, const std::string& text) const {
  if (router_ == nullptr) return;
  std::string body = text;
  router_->RouteMessage(receiver, message, body);
}

// ---- login form ------------------------------------------------------------

void KorvoLoginDelegate::enableGoActionButton() {
  const bool filled = !toolkit_.ControlValue(SettingsDelegate::kWindow, SettingsDelegate::kEmail).empty() &&
                      !toolkit_.ControlValue(SettingsDelegate::kWindow, SettingsDelegate::kPassword).empty();
  toolkit_.SetControlValue(SettingsDelegate::kWindow, kLogIn, filled ? "1" : "0");
}

void KorvoLoginDelegate::controlTextDidChange() { enableGoActionButton(); }

bool KorvoLoginDelegate::logInEnabled() {
  return toolkit_.ControlValue(SettingsDelegate::kWindow, kLogIn) == "1";
}

// The fields are read here, on the main thread; the thread only sends.
void KorvoLoginDelegate::publishingSettingsLogIn() {
  if (!logInEnabled()) return;
  Json::Value request(Json::objectValue);
  request["userEmail"] = toolkit_.ControlValue(SettingsDelegate::kWindow, SettingsDelegate::kEmail);
  request["userPassword"] = toolkit_.ControlValue(SettingsDelegate::kWindow, SettingsDelegate::kPassword);
  startAccountInfo(JsonHelper::WriteJsonToString(request));
}

void KorvoLoginDelegate::sendGoActionOnPassWordEnter() { publishingSettingsLogIn(); }

// The account query may wait on the main queue (its failure alert), so it
// never runs on the main thread.
void KorvoLoginDelegate::startAccountInfo(std::string request) {
  std::lock_guard<std::mutex> guard(loginsLock_);
  if (stopped_) return;
  reapEndedLogins();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, done, request = std::move(request)] {
    send(eControllerNetwork, eMsgNetworkKorvoStartGetAccountInfo, request);
    done->store(true);
  });
  logins_.push_back(Login{std::move(thread), std::move(done)});
}

void KorvoLoginDelegate::reapEndedLogins() {
  for (auto login = logins_.begin(); login != logins_.end();) {
    if (!login->done->load()) {
      ++login;
      continue;
    }
    login->thread.join();
    login = logins_.erase(login);
  }
}

void KorvoLoginDelegate::Stop() {
  std::vector<Login> logins;
  {
    std::lock_guard<std::mutex> guard(loginsLock_);
    stopped_ = true;
    logins.swap(logins_);
  }
  for (auto& login : logins) login.thread.join();
}

// Another account's sites are not this one's: no site stays chosen.
void KorvoLoginDelegate::publishingSettingsChange() {
  toolkit_.SelectListRow(SettingsDelegate::kWindow, SettingsDelegate::kSites, -1);
  tableViewSelectionDidChange();
  if (settings_ != nullptr) settings_->showLoggInPanel();
  enableGoActionButton();
}

void KorvoLoginDelegate::setRemember(bool remember) {
  toolkit_.SetControlValue(SettingsDelegate::kWindow, kRemember, remember ? "1" : "0");
}

void KorvoLoginDelegate::setLoadLastKorvoValidCredentials() {
  const bool remember = toolkit_.ControlValue(SettingsDelegate::kWindow, kRemember) == "1";
  send(eControllerPreferences, eMsgPrefsSetRememberKorvo,
       JsonHelper::WriteMember("remember_korvo", remember));
}

void KorvoLoginDelegate::launchKorvoDashBoard() {
  send(eInterfaceFileSystem, eMsgFileSystemOpenURL, JsonHelper::WriteMember("url", kPlansAddress));
}

// ---- logged-in panel -------------------------------------------------------

void KorvoLoginDelegate::setLoggedUser(const std::string& email) {
  toolkit_.SetControlValue(SettingsDelegate::kWindow, kLoggedUser, email);
}

void KorvoLoginDelegate::resetData() {
  publishIds_.clear();
  toolkit_.SetControlValue(SettingsDelegate::kWindow, SettingsDelegate::kSites, "");
}

void KorvoLoginDelegate::addSlug(const std::string& siteAddress, const std::string& slug) {
  publishIds_.push_back(slug);
  toolkit_.SetControlValue(SettingsDelegate::kWindow, SettingsDelegate::kSites, rowText(siteAddress, slug));
}

void KorvoLoginDelegate::updateSlugsData() {
  int index = -1;
  for (size_t i = 0; i < publishIds_.size(); ++i)
    if (publishIds_[i] == currentIdSlug_) index = static_cast<int>(i);
  if (index < 0) currentIdSlug_.clear();

  if (index >= 0) {
    toolkit_.SelectListRow(SettingsDelegate::kWindow, SettingsDelegate::kSites, index);
  } else if (publishIds_.size() == 1) {
    toolkit_.SelectListRow(SettingsDelegate::kWindow, SettingsDelegate::kSites, 0);
    currentIdSlug_ = publishIds_.front();
  } else {
    toolkit_.SelectListRow(SettingsDelegate::kWindow, SettingsDelegate::kSites, -1);
  }
}

void KorvoLoginDelegate::tableViewSelectionDidChange() {
  const int row = toolkit_.SelectedListRow(SettingsDelegate::kWindow, SettingsDelegate::kSites);
  const bool listed = row >= 0 && static_cast<size_t>(row) < publishIds_.size();
  currentIdSlug_ = listed ? publishIds_[static_cast<size_t>(row)] : std::string();
}

// The double-clicked row is the choice; hiding the window makes it lose the
// focus, which stores the settings and lets a waiting publish go on.
void KorvoLoginDelegate::doubleClickedTable() {
  if (toolkit_.SelectedListRow(SettingsDelegate::kWindow, SettingsDelegate::kSites) < 0) return;
  tableViewSelectionDidChange();
  if (settings_ != nullptr) settings_->hideSettingsWindow();
}
