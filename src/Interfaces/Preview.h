#pragma once

#include <string>
#include <vector>

#include "Interfaces/IPreview.h"
#include "Platform/Toolkit.h"

// The browser preview on the toolkit: the launcher lists the installed
// browsers, which fill the browser table.
class Preview final : public IPreview {
 public:
  Preview(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Preview() = default;

  std::string InitBrowsersInfo(const std::string& request) override;  // 15100

  // Two browsers may share a display name (a distribution's build and its
  // Flatpak twin): later ones get " (2)", " (3)" ... so each name keeps
  // its own browser. The order stays.
  static void MakeNamesUnique(std::vector<gf::platform::BrowserInfo>& browsers);

 private:
  gf::platform::Toolkit& toolkit_;
};
