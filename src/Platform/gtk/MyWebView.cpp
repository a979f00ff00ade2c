/*
 * Hosts the editor page in a WebKit view and decides where it may navigate and which of its calls
 * are answered. LoadPage derives editorFolder_ from the base address, and that one value then
 * governs navigation, the answer to the trust call and the reach of the selection style sheet.
 * Calls from the page arrive through server_ and go on to requestHandler_; CallPage goes the other
 * way over the channel of the view's current page. Loads, failures, drops and outside links are
 * told to eventHandler_ through Report. The server starts before the context exists because each
 * web process is given its socket path and token.
 */
#include "Platform/gtk/MyWebView.h"

#include <gdk/gdkkeysyms.h>

#include <memory>
#include <vector>

#include "Platform/AppPaths.h"
#include "Platform/gtk/GlibText.h"
#include "Platform/bridge/BridgeMethods.h"

namespace gf::platform::gtk {
namespace {

// The editor's chrome is not text to select; inputs and editable parts are.
const char* const kEditorStyle =
    "* { -webkit-user-select: none; user-select: none; }\n"
    "input, textarea, [contenteditable], [contenteditable] * "
    "{ -webkit-user-select: text; user-select: text; }\n";

bool startsWith(const std::string& text, const std::string& head) {
  // A text shorter than head simply compares unequal, so no length check is needed.
  return text.compare(0, head.size(), head) == 0;
}

bool isWebAddress(const std::string& uri) {
  return startsWith(uri, "http://") || startsWith(uri, "https://");
}

std::string withoutQueryAndFragment(const std::string& uri) {
  // Without either character find_first_of gives npos and the whole address is kept.
  return uri.substr(0, uri.find_first_of("?#"));
}

// The local path of a file address; "" for anything else or a path with
// control characters or "." and ".." segments.
std::string pathOfFileUri(const std::string& uri) {
  const std::string bare = withoutQueryAndFragment(uri);
  if (!startsWith(bare, "file://")) return {};
  const CharPtr path(g_filename_from_uri(bare.c_str(), nullptr, nullptr));
  if (!path) return {};
  const std::string text = path.get();
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return {};
  // IsInsideFolder compares plain prefixes, so a ".." left in the path would let "/p/../x" pass as
  // inside "/p".
  if (text.find("/./") != std::string::npos || text.find("/../") != std::string::npos ||
      g_str_has_suffix(text.c_str(), "/.") || g_str_has_suffix(text.c_str(), "/.."))
    return {};
  return text;
}

std::string folderOfBase(const std::string& base) {
  std::string path = pathOfFileUri(base);
  if (path.empty()) return {};
  if (g_str_has_suffix(base.c_str(), "/")) {
    while (path.size() > 1 && g_str_has_suffix(path.c_str(), "/")) path.pop_back();
    return path;
  }
  const auto slash = path.rfind('/');
  // For a file directly under the root, substr would yield "", the value for no folder, hence the
  // case of its own.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string defaultExtensionDir() {
  return platform::executableDir() + "/../lib/glintforge/web-extensions";
}

const char* terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended";
  }
  // Reached for a reason that has no case above.
  return "ended";
}

}  // namespace

MyWebView::MyWebView(const Options& options) : options_(options) {
  if (options_.extensionDir.empty()) options_.extensionDir = defaultExtensionDir();
  // A failed start does not stop the construction; it shows only in BridgeReady().
  bridgeStarted_ = server_.Start();
  server_.SetCallHandler([this](std::uint64_t pageId, const std::string& name,
                                const std::string& body) { return OnPageCall(pageId, name, body); });

  context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // WebKit emits this as it is about to launch a web process, so it is connected before the view
  // exists and can load anything.
  g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(onInitializeExtensions),
                   this);
  content_ = webkit_user_content_manager_new();
  // Both properties can be set only at construction, which is why the view is made with
  // g_object_new.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_, nullptr));
  // Sinking the floating reference makes this object an owner, so view_ stays valid even when its
  // container lets it go.
  g_object_ref_sink(view_);
  // Without a compositing manager X keeps no window's contents: what a
  // closing window uncovered is drawn again from the page's own picture,
  // which the accelerated path leaves blank until the next resize.
  if (!gdk_screen_is_composited(gdk_screen_get_default()))
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  dropTarget_ = std::make_unique<EditorDropTarget>(
      GTK_WIDGET(view_), [this](const EditorDropTarget::Verdict& verdict) { OnDropVerdict(verdict); });
}

// The drop target goes first, while its widget still exists, and the handlers are disconnected
// before the view is destroyed, so the teardown sends no events to a half-destroyed object.
// Destroying takes the view out of its container; the unref then gives back the reference taken by
// the constructor.
MyWebView::~MyWebView() {
  dropTarget_.reset();
  ShutdownBridge();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(context_, this);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(context_);
}

void MyWebView::onInitializeExtensions(WebKitWebContext* context, gpointer self) {
  auto* view = static_cast<MyWebView*>(self);
  webkit_web_context_set_web_extensions_directory(context, view->options_.extensionDir.c_str());
  // The context takes over the floating variant. The extension has to unpack the same two strings
  // in this order: socket path, then token.
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(ss)", view->server_.SocketPath().c_str(),
                             view->server_.Token().c_str()));
}

std::string MyWebView::BaseUriFor(const std::string& pathOrUri) {
  if (pathOrUri.empty()) return {};
  // Anything with a scheme is passed through as it is, without a trailing "/" being added.
  if (g_uri_peek_scheme(pathOrUri.c_str()) != nullptr) return pathOrUri;
  // The conversion needs an absolute path; a relative one fails and gives "", so the page loads
  // without a base.
  const CharPtr uri(g_filename_to_uri(pathOrUri.c_str(), nullptr, nullptr));
  if (!uri) return {};
  std::string base = uri.get();
  if (g_file_test(pathOrUri.c_str(), G_FILE_TEST_IS_DIR) && !g_str_has_suffix(base.c_str(), "/")) base += "/";
  return base;
}

// With no folder set, nothing counts as inside, which holds before the first load and after a base
// that is no file address.
bool MyWebView::IsInsideFolder(const std::string& uri, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string path = pathOfFileUri(uri);
  if (path.empty()) return false;
  // The root needs its own answer: the prefix below would become "//" and match no ordinary path.
  if (folder == "/") return true;
  // The added "/" keeps a sibling out: "/p/web2/a.html" begins with "/p/web" but not with
  // "/p/web/".
  return path == folder || startsWith(path, folder + "/");
}

void MyWebView::SetEditorFolder(const std::string& folder) {
  if (folder == editorFolder_) return;
  // Set before the steps that can return early: if the folder has no valid address, only the style
  // sheet is missing and the folder still counts.
  editorFolder_ = folder;
  // The content manager outlives each load, so the sheet for the former folder would otherwise
  // stay in force.
  webkit_user_content_manager_remove_all_style_sheets(content_);
  if (folder.empty()) return;
  const CharPtr folderUri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!folderUri) return;
  const std::string pattern = std::string(folderUri.get()) + (folder == "/" ? "*" : "/*");
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(kEditorStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
  webkit_user_content_manager_add_style_sheet(content_, sheet);
  // The manager holds a reference of its own to the sheet.
  webkit_user_style_sheet_unref(sheet);
}

void MyWebView::LoadPage(const std::string& html, const std::string& baseUri) {
  const std::string base = BaseUriFor(baseUri);
  // The folder is set before the load begins, so that checks made while the page loads already see
  // the new one.
  SetEditorFolder(folderOfBase(base));
  webkit_web_view_load_html(view_, html.c_str(), base.empty() ? nullptr : base.c_str());
}

std::optional<std::string> MyWebView::CallPage(const std::string& request) {
  // The channel is looked up for each call by the view's current page id. When there is none, the
  // caller gets no value and no event is reported.
  const auto channel = server_.ChannelFor(webkit_web_view_get_page_id(view_));
  if (!channel) return std::nullopt;
  auto result = channel->Call(bridge::kMessageReceiverCall, request, options_.pageTimeout);
  using Status = bridge::BridgeChannel::Status;
  switch (result.status) {
    case Status::Ok:
      return std::move(result.text);
    // This outcome is left to the caller alone; the three below also report an Error event.
    case Status::Failed:
      return std::nullopt;
    case Status::TimedOut:
      Report(PageEvent::Kind::Error, "The editor page did not answer within " +
                                         std::to_string(options_.pageTimeout.count()) + " ms");
      return std::nullopt;
    case Status::Closed:
      Report(PageEvent::Kind::Error, "The editor page's process ended during a call");
      return std::nullopt;
    case Status::Malformed:
      Report(PageEvent::Kind::Error, "The editor page sent a malformed bridge frame");
      return std::nullopt;
  }
  return std::nullopt;
}

bridge::BridgeChannel::Answer MyWebView::OnPageCall(std::uint64_t pageId, const std::string& name,
                                                    const std::string& body) {
  // A call that carries the id of another page than the view's current one is refused before its
  // name is looked at.
  if (pageId != webkit_web_view_get_page_id(view_)) return {false, {}};
  // The body is the address to be judged, and the verdict travels as the text "1" or "0".
  if (name == bridge::kTrustCall) return {true, IsInsideFolder(body, editorFolder_) ? "1" : "0"};
  if (name == bridge::kPageDialogCall) {
    Report(PageEvent::Kind::Warning, "The editor page called " + body + "(), which is ignored");
    return {true, {}};
  }
  // Only names known to FindBridgeMethod reach the handler; an unknown name and a missing handler
  // are refused alike.
  if (bridge::FindBridgeMethod(name) == nullptr || !requestHandler_) return {false, {}};
  // Keep the handler alive even if it replaces itself.
  const PageRequestHandler handler = requestHandler_;
  return {true, handler(name, body)};
}

void MyWebView::Report(PageEvent::Kind kind, const std::string& text) {
  if (!eventHandler_) return;
  // Copied for the same reason as in OnPageCall: the handler may set another one while it runs.
  const PageEventHandler handler = eventHandler_;
  handler(PageEvent{kind, text});
}

void MyWebView::OnDropVerdict(const EditorDropTarget::Verdict& verdict) {
  using Kind = EditorDropTarget::Verdict::Kind;
  switch (verdict.kind) {
    case Kind::ProjectFile:
      Report(PageEvent::Kind::ProjectFile, verdict.path);
      return;
    case Kind::NoFileNames:
      Report(PageEvent::Kind::DropWithoutFiles, {});
      return;
    case Kind::NotAProject:
      return;
  }
}

void MyWebView::EvaluateInPage(const std::string& script) {
  // No callback is given, so neither the script's result nor an error in it comes back to the
  // caller.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MyWebView::RunEditingCommand(const std::string& command) {
  webkit_web_view_execute_editing_command(view_, command.c_str());
}

void MyWebView::ShutdownBridge() { server_.Shutdown(); }

bool MyWebView::DecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Other decisions, such as those on responses, are left to WebKit's default by returning false.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = target != nullptr ? target : "";
  // A request for a new window is never granted, not even for an address inside the folder.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsInsideFolder(uri, editorFolder_)) {
    webkit_policy_decision_use(decision);
    return true;
  }
  // What is refused here may still be of use to the application: a web address is reported for
  // opening elsewhere, and a local path ending in ".gf" as a project file. Other targets are
  // dropped without an event, including file addresses that pathOfFileUri turns into "".
  webkit_policy_decision_ignore(decision);
  if (isWebAddress(uri)) {
    Report(PageEvent::Kind::ExternalAddress, uri);
  } else {
    const std::string path = pathOfFileUri(uri);
    if (g_str_has_suffix(path.c_str(), ".gf")) Report(PageEvent::Kind::ProjectFile, path);
  }
  return true;
}

gboolean MyWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  return static_cast<MyWebView*>(self)->DecidePolicy(decision, type) ? TRUE : FALSE;
}

gboolean MyWebView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
  // TRUE tells WebKit the menu has been dealt with, so none appears.
  return TRUE;
}

void MyWebView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // Redirects and commits are not reported. WebKit sends the finished event after a failed load
  // too, so LoadFinished does not by itself mean success.
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const gchar* uri = webkit_web_view_get_uri(view);
  static_cast<MyWebView*>(self)->Report(
      event == WEBKIT_LOAD_STARTED ? PageEvent::Kind::LoadStarted : PageEvent::Kind::LoadFinished,
      uri != nullptr ? uri : "");
}

gboolean MyWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self) {
  static_cast<MyWebView*>(self)->Report(
      PageEvent::Kind::Warning, std::string("The editor page's load of ") + (uri != nullptr ? uri : "") +
                                    " failed: " + (error != nullptr ? error->message : "unknown"));
  // FALSE leaves WebKit's own handling of the failure in place.
  return FALSE;
}

void MyWebView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  // The view is only reported as having lost its process; nothing is reloaded here.
  static_cast<MyWebView*>(self)->Report(PageEvent::Kind::ProcessEnded, terminationText(reason));
}

}  // namespace gf::platform::gtk
