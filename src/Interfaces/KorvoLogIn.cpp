/*
 * Forwards account and site updates to the login panel by queuing copies of the texts as work for
 * the main thread.
 */
#include "Interfaces/KorvoLogIn.h"

#include <utility>

#include "Delegates/SettingsDelegate.h"

KorvoLogIn::KorvoLogIn(gf::platform::Toolkit& toolkit, SettingsDelegate& settings,
                       DispatcherManager* router)
    : IKorvoLogIn(router), toolkit_(toolkit), settings_(settings) {}

// Nothing happens once the main queue is shut down.
void KorvoLogIn::OnMain(std::function<void(KorvoLoginDelegate&)> work) {
  toolkit_.RunOnMain([this, work = std::move(work)] {
    // The panel is looked up when the work runs, not when it is requested; without one the update
    // is dropped.
    if (KorvoLoginDelegate* login = settings_.korvoLoginDelegate()) work(*login);
  });
}

void KorvoLogIn::ReloadData(const std::string& email) {
  OnMain([this, email](KorvoLoginDelegate& login) {
    login.setLoggedUser(email);
    settings_.showLoggedInPanel();
    login.resetData();
  });
}

void KorvoLogIn::AddSlug(const std::string& slug, const std::string& siteAddress) {
  OnMain([slug, siteAddress](KorvoLoginDelegate& login) { login.addSlug(siteAddress, slug); });
}

void KorvoLogIn::UpdateSlugSelected() {
  OnMain([](KorvoLoginDelegate& login) { login.updateSlugsData(); });
}

void KorvoLogIn::Stop() {
  // Called directly, since work given to OnMain would no longer run once the main queue is shut
  // down.
  if (KorvoLoginDelegate* login = settings_.korvoLoginDelegate()) login->Stop();
}
