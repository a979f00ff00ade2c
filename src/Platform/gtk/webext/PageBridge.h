#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/bridge/BridgeChannel.h"

namespace gf::webext {

// The web process end of the bridge for one page: its socket to the
// application, the nativeApp object it puts into trusted documents, and the
// page's messageReceiver for calls from the application.
class PageBridge {
 public:
  PageBridge(std::uint64_t pageId, const std::string& socketPath, const std::string& token);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // A frame has a new window object: give it nativeApp when the
  // application trusts its document.
  void WindowObjectCleared(WebKitScriptWorld* world, WebKitFrame* frame);

  // A page method called by the page: sends it and waits without limit (a
  // native dialog may take minutes). "" when the application is gone.
  JSCValue* CallNative(JSCContext* context, const std::string& method, const std::string& text);

 private:
  bridge::BridgeChannel::Answer CallPage(const std::string& name, const std::string& body);
  bool Trusts(const char* uri);
  void Serve();
  void DropPageEntry();

  std::uint64_t pageId_;
  std::unique_ptr<bridge::BridgeChannel> channel_;
  unsigned watch_ = 0;
  unsigned idle_ = 0;
  // The main frame's way into messageReceiver, while its document is trusted.
  JSCValue* pageEntry_ = nullptr;
};

}  // namespace gf::webext
