#include "Interfaces/Preview.h"

#include <set>

#include "JsonHelper.h"

Preview::Preview(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IPreview(router), toolkit_(toolkit) {}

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
  return JsonHelper::WriteMember("success", true);
}
