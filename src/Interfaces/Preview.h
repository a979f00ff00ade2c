#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Interfaces/IPreview.h"
#include "Platform/Toolkit.h"

// The browser preview on the toolkit: the launcher lists the installed
// browsers, which fill the browser table and the menu "browsers" (the menu
// bar's "Preview in" and the header bar's pop-up).
class Preview final : public IPreview {
 public:
  static const char* const kMenu;
  // Runs with the title of the browser item the user chose.
  using BrowserChosen = std::function<void(const std::string& title)>;

  Preview(gf::platform::Toolkit& toolkit, BrowserChosen onChoose, DispatcherManager* router);
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  std::string InitBrowsersInfo(const std::string& request) override;  // 15100

  // Two browsers may share a display name (a distribution's build and its
  // Flatpak twin): later ones get " (2)", " (3)" ... so each name keeps
  // its own browser. The order stays.
  static void MakeNamesUnique(std::vector<gf::platform::BrowserInfo>& browsers);

 private:
  void FillMenu(const std::vector<gf::platform::BrowserInfo>& browsers);
  void Chosen(int tag) const;

  gf::platform::Toolkit& toolkit_;
  BrowserChosen onChoose_;
  // The menu's titles by tag: the browsers in the order found.
  std::vector<std::string> titles_;
  bool menuFilled_ = false;
};
