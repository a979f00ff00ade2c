#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Toolkit.h"
#include "Platform/gtk/BridgeServer.h"
#include "Platform/gtk/EditorDropTarget.h"

namespace gf::platform::gtk {

// The editor's web view: a WebKitWebView of its own, ephemeral web context
// whose web processes load the bridge extension. Documents inside the
// folder of the last loaded page's base get nativeApp; navigation never
// leaves that folder. Main thread only.
class MyWebView {
 public:
  struct Options {
    // How long a call into the page may go without a word from it.
    std::chrono::milliseconds pageTimeout{20000};
    // Folder of the bridge extension; empty: <exe dir>/../lib/glintforge/web-extensions.
    std::string extensionDir;
  };

  explicit MyWebView(const Options& options);
  ~MyWebView();
  MyWebView(const MyWebView&) = delete;
  MyWebView& operator=(const MyWebView&) = delete;

  GtkWidget* Widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* View() const { return view_; }
  bool BridgeReady() const { return bridgeStarted_; }

  // baseUri: a file address, or a file or folder path. A folder base gets a
  // trailing "/" so relative names resolve inside it.
  void LoadPage(const std::string& html, const std::string& baseUri);
  // The page's messageReceiver(request) when it returns a string; no value
  // when there is no page, no function, a non-string result, a time-out or
  // a terminated web process.
  std::optional<std::string> CallPage(const std::string& request);
  void SetPageRequestHandler(PageRequestHandler handler) { requestHandler_ = std::move(handler); }
  void SetPageEventHandler(PageEventHandler handler) { eventHandler_ = std::move(handler); }
  void EvaluateInPage(const std::string& script);
  void RunEditingCommand(const std::string& command);
  // Closes the bridge: later page calls get "", calls into the page fail.
  void ShutdownBridge();

  // The folder whose documents are trusted ("" before the first load).
  const std::string& EditorFolder() const { return editorFolder_; }
  static std::string BaseUriFor(const std::string& pathOrUri);
  static bool IsInsideFolder(const std::string& uri, const std::string& folder);

 private:
  bridge::BridgeChannel::Answer OnPageCall(std::uint64_t pageId, const std::string& name,
                                           const std::string& body);
  void Report(PageEvent::Kind kind, const std::string& text);
  void OnDropVerdict(const EditorDropTarget::Verdict& verdict);
  void SetEditorFolder(const std::string& folder);
  bool DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  static void onInitializeExtensions(WebKitWebContext* context, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                WebKitHitTestResult*, gpointer);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer self);

  Options options_;
  BridgeServer server_;
  bool bridgeStarted_ = false;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<EditorDropTarget> dropTarget_;
  std::string editorFolder_;
  PageRequestHandler requestHandler_;
  PageEventHandler eventHandler_;
};

}  // namespace gf::platform::gtk
