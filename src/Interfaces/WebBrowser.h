#pragma once

#include <memory>
#include <string>

#include "Interfaces/IWebBrowser.h"

namespace gf::platform {
class Toolkit;
}

// The editor page in the toolkit's web view: calls into the page and the
// page's loads, each assembled from the working folder's
// "/editor/index.html" with the sealed scripts put in place.
class WebBrowser final : public IWebBrowser {
 public:
  // Delay of 14103's load.
  static constexpr int kLoadDelayMs = 1000;

  WebBrowser(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~WebBrowser();
  WebBrowser(const WebBrowser&) = delete;
  WebBrowser& operator=(const WebBrowser&) = delete;

  std::string SendMessage(const std::string& request) override;
  std::string RefreshWebBrowser(const std::string& request) override;
  std::string LoadContent(const std::string& request) override;
  std::string OpenWebSaved(const std::string& request) override;

 private:
  void LoadEditorPage();
  void RestoreSavedIndex(const std::string& workingFolder);
  std::string CallPage(const std::string& request);
  std::string ReadFile(const std::string& path) const;

  gf::platform::Toolkit& toolkit_;
  // Delayed loads hold a weak reference: one that comes due after this
  // receiver has gone does nothing.
  std::shared_ptr<WebBrowser*> self_;
};
