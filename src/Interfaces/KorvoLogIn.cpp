#include "Interfaces/KorvoLogIn.h"

#include <algorithm>
#include <utility>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"

namespace {

const char* const kUser = "korvo_user";
const char* const kSites = "sites";
const char* const kSlug = "slug_id";
const char* const kEmail = "user_email";
const char* const kPassword = "user_pass";
const char* const kRemember = "remember_korvo";

}  // namespace

KorvoLogIn::KorvoLogIn(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IKorvoLogIn(router), toolkit_(toolkit) {}

KorvoLogIn::~KorvoLogIn() { Stop(); }

// Nothing happens once the main queue is shut down.
void KorvoLogIn::OnMain(std::function<void()> work) { toolkit_.RunOnMain(std::move(work)); }

void KorvoLogIn::ReloadData(const std::string& email) {
  OnMain([&] {
    sites_.clear();
    toolkit_.SetControlValue(Settings::kWindow, kUser, email);
    toolkit_.SetControlValue(Settings::kWindow, kSites, "");
  });
}

// A site without an address is listed by its slug ("" would empty the list).
void KorvoLogIn::AddSlug(const std::string& slug, const std::string& siteAddress) {
  OnMain([&] {
    sites_.push_back(Site{slug, siteAddress});
    toolkit_.SetControlValue(Settings::kWindow, kSites, siteAddress.empty() ? slug : siteAddress);
  });
}

// The current site stays when it is listed (the last of equal slugs);
// else a lone site becomes the current one, and otherwise none is.
void KorvoLogIn::UpdateSlugSelected() {
  OnMain([&] {
    const std::string current = toolkit_.ControlValue(Settings::kWindow, kSlug);
    const bool listed = std::any_of(sites_.begin(), sites_.end(),
                                    [&](const Site& site) { return site.slug == current; });
    if (listed) return;
    const std::string chosen = sites_.size() == 1 ? sites_.front().slug : std::string();
    if (chosen != current) toolkit_.SetControlValue(Settings::kWindow, kSlug, chosen);
  });
}

void KorvoLogIn::LogIn() {
  const std::string email = toolkit_.ControlValue(Settings::kWindow, kEmail);
  const std::string password = toolkit_.ControlValue(Settings::kWindow, kPassword);
  if (email.empty() || password.empty()) return;
  Json::Value request(Json::objectValue);
  request["userEmail"] = email;
  request["userPassword"] = password;
  std::string text = JsonHelper::WriteJsonToString(request);

  std::lock_guard<std::mutex> guard(loginsLock_);
  if (stopped_) return;
  ReapEndedLogins();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, done, text = std::move(text)] {
    SendLogin(text);
    done->store(true);
  });
  logins_.push_back(Login{std::move(thread), std::move(done)});
}

void KorvoLogIn::SendLogin(const std::string& request) const {
  Send(eControllerNetwork, eMsgNetworkKorvoStartGetAccountInfo, request);
}

void KorvoLogIn::ReapEndedLogins() {
  for (auto login = logins_.begin(); login != logins_.end();) {
    if (!login->done->load()) {
      ++login;
      continue;
    }
    login->thread.join();
    login = logins_.erase(login);
  }
}

void KorvoLogIn::Stop() {
  std::vector<Login> logins;
  {
    std::lock_guard<std::mutex> guard(loginsLock_);
    stopped_ = true;
    logins.swap(logins_);
  }
  for (auto& login : logins) login.thread.join();
}

void KorvoLogIn::RememberChanged() {
  const bool remember = toolkit_.ControlValue(Settings::kWindow, kRemember) == "1";
  Send(eControllerPreferences, eMsgPrefsSetRememberKorvo,
       JsonHelper::WriteMember("remember_korvo", remember));
}
