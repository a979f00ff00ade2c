#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Platform/gtk/MyWebView.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace gf::test {

// Runs the GTK main loop until the condition holds or the time, scaled as
// this machine needs it, is up.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// Runs the GTK main loop for that long, unscaled: a time, not a deadline.
void runFor(std::chrono::milliseconds time);

// The ids of this process's WebKit web processes (its descendants named
// so, sandboxed or not).
std::vector<int> webProcessIds();

// A private HOME with its XDG folders, so WebKit and the application write
// nothing outside it.
class ScratchHome {
 public:
  ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const boost::filesystem::path& Root() const { return root_; }

 private:
  TempFolder folder_;
  boost::filesystem::path root_;
  ScopedEnv env_;
};

// The fixture page copied into "<home>/work folder/editor" and shown in a
// MyWebView inside a window, with the page's requests and the view's
// events recorded.
class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new view (the old one goes); waits for the page and its bridge.
  void MakeView(std::chrono::milliseconds pageTimeout = std::chrono::seconds(20));
  void LoadFixture();
  bool WaitForBridge();
  std::optional<std::string> Call(int method, const std::string& paramsJson);
  bool SawEvent(platform::PageEvent::Kind kind, const std::string& text = {}) const;

  std::unique_ptr<ScratchHome> home_;
  boost::filesystem::path work_;    // has a blank in its name
  boost::filesystem::path editor_;  // work_ / "editor"
  std::unique_ptr<platform::gtk::MyWebView> view_;
  struct Request {
    std::string method;
    std::string argument;
  };
  std::vector<Request> requests_;
  std::vector<platform::PageEvent> events_;
  std::function<std::string(const Request&)> answer_;

 private:
  void* window_ = nullptr;
};

}  // namespace gf::test
