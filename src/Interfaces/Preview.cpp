#include "Interfaces/Preview.h"

#include <set>

#include "JsonHelper.h"

namespace {

const char* const kNoVersion = "0.0.0";

// An empty menu would open as a blank pop-up: it says why it is empty.
const char* const kNoBrowser = "No web browser was found";

}  // namespace

const char* const Preview::kMenu = "browsers";

Preview::Preview(gf::platform::Toolkit& toolkit, BrowserChosen onChoose, DispatcherManager* router)
    : IPreview(router), toolkit_(toolkit), onChoose_(std::move(onChoose)) {}

// The menu's handler points here: it goes with the receiver.
Preview::~Preview() {
  if (menuFilled_) toolkit_.SetMenuItems(kMenu, {}, nullptr);
}

void Preview::MakeNamesUnique(std::vector<gf::platform::BrowserInfo>& browsers) {
  std::set<std::string> taken;
  for (auto& browser : browsers) {
    std::string name = browser.name;
    for (int copy = 2; taken.count(name) != 0; ++copy) name = browser.name + " (" + std::to_string(copy) + ")";
    browser.name = name;
    taken.insert(name);
  }
}

std::string Preview::InitBrowsersInfo(const std::string&) {
  std::vector<gf::platform::BrowserInfo> browsers = toolkit_.ListBrowsers();
  for (auto& browser : browsers) browser.name = JsonHelper::ToValidUtf8(browser.name);
  MakeNamesUnique(browsers);
  Json::Value table(Json::objectValue);
  for (const auto& browser : browsers) table[browser.name] = JsonHelper::ToValidUtf8(browser.path);
  browserTable_ = JsonHelper::WriteJsonToString(table);
  FillMenu(browsers);
  return JsonHelper::WriteMember("success", true);
}

// Last found first; the tag is the place in the order found, so the title
// the tag names is the table's name of that browser. A repeated 15100
// replaces the items along with the table: appended ones would repeat
// every browser under tags that clash.
void Preview::FillMenu(const std::vector<gf::platform::BrowserInfo>& browsers) {
  titles_.clear();
  std::vector<gf::platform::MenuItem> items;
  for (auto browser = browsers.rbegin(); browser != browsers.rend(); ++browser) {
    const int tag = static_cast<int>(browsers.rend() - browser) - 1;
    const std::string version = browser->version.empty() ? kNoVersion : browser->version;
    items.push_back({browser->name, tag, JsonHelper::ToValidUtf8(version), browser->icon});
  }
  for (const auto& browser : browsers) titles_.push_back(browser.name);
  if (items.empty()) {
    gf::platform::MenuItem none;
    none.title = kNoBrowser;
    none.tag = -1;
    none.enabled = false;
    items.push_back(none);
  }
  toolkit_.SetMenuItems(kMenu, items, [this](int tag) { Chosen(tag); });
  menuFilled_ = true;
}

void Preview::Chosen(int tag) const {
  if (tag < 0 || tag >= static_cast<int>(titles_.size()) || !onChoose_) return;
  // A copy: the choice may reach this receiver again.
  const std::string title = titles_[static_cast<size_t>(tag)];
  onChoose_(title);
}
