#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "Dispatcher/MessageReceiver.h"

namespace gf::test {

// Stands in for the editor's web view (14000): answers 14100 per script
// method code from a table ("" for a code without an answer, as a page
// without the function would) and runs the preview build for 14211.
class FakePage final : public MessageReceiver {
 public:
  explicit FakePage(DispatcherManager* router);
  ~FakePage() = default;

  std::map<int, std::string> answers;
  std::function<void()> onBuildPreview;

 private:
  std::string SendMessage(const std::string& request);
};

// The working preview folder W/preview as the page's preview build leaves
// it for the layout: the page, index.html and the layout folder with the
// template's folders, plus folders and files the export must not keep.
void BuildPreview(const std::string& working, const std::string& layout);

// Every regular file below folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder);
// The names directly in folder (files and folders).
std::set<std::string> NamesIn(const std::string& folder);

}  // namespace gf::test
