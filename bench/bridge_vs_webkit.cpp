// Times the page bridge against WebKit's own channels in one run and prints
// the ratios: page -> native round trips against script messages with a
// reply, native -> page calls against awaited evaluate_javascript, and a
// page load against load_uri of the same file. Needs a display (xvfb-run).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "Platform/gtk/MyWebView.h"
#include "bench_rows.h"
#include "take_turns.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;
// Both sides of a call test run this many calls, so the ratio of the two totals equals the ratio
// per call.
const int kCalls = gf::bench::Quick() ? 100 : 1000;
// Page loads swing with the machine (a peer's load took 10 ms in one run and
// 22 ms in another): enough pairs that their median ratio holds.
const int kLoads = gf::bench::Runs(15);

// Both views show this same text: ours gets it as a string, the peer reads it from index.html.
// nativeApp is not defined here, so pageToNative works only in a view that supplies it. pageToPeer
// awaits every reply inside the loop, so its messages go out one after another and count as full
// round trips.
const char* const kPage = R"(<!DOCTYPE html><html><body><p id="p">bench</p><script>
function messageReceiver(text) { return '{"response":true}'; }
function pageToNative(n) { for (var i = 0; i < n; ++i) nativeApp.messageDispatch_('{"controller":1}'); return n; }
async function pageToPeer(n) { for (var i = 0; i < n; ++i) await window.webkit.messageHandlers.peer.postMessage('{"controller":1}'); return n; }
</script></body></html>)";

// Tests done before each turn of the loop, so a condition that already holds costs no iteration.
// The TRUE lets the main context sleep until a source is ready, which leaves the processor to the
// web processes being timed.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A plain WebKit view with its own content manager. The load handler keeps a pointer to this
// object, so it must stay at one address while the view lives. There is no destructor: main drops
// the references to view and content.
struct Peer {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = nullptr;
  bool loaded = false;
  Peer() {
    // The name has to match both the signal detail after "::" below and messageHandlers.peer in
    // the page. The null world name selects the page's own script world, where kPage runs.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "peer", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::peer",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                       // The answer is made in the context of the incoming value and resolves the
                       // promise the page awaits. Its text equals what our own request handler
                       // returns, so both sides carry the same reply.
                       JSCValue* answer =
                           jsc_value_new_string(jsc_value_get_context(value), "{}\n");
                       webkit_script_message_reply_return_value(reply, answer);
                       g_object_unref(answer);
                       // TRUE marks the message as handled and stops further handlers.
                       return TRUE;
                     }),
                     nullptr);
    // A new widget has a floating reference. Sinking it gives this struct a reference of its own,
    // so the view outlives the window that holds it until main unrefs it.
    view = WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr)));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                       // The signal also reports the earlier stages of a load; only the finished
                       // one may end the wait.
                       if (e == WEBKIT_LOAD_FINISHED) static_cast<Peer*>(self)->loaded = true;
                     }),
                     this);
  }
};

// Turns the asynchronous call into a blocking one by driving the loop until the callback sets the
// flag. Calls made in a row therefore do not overlap.
void evaluate(WebKitWebView* view, const std::string& script) {
  bool done = false;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer flag) {
        // The result is null when the script fails; the flag is set even then, so the wait ends.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) g_object_unref(value);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  runUntil([&] { return done; });
}

// Like evaluate, but the text is the body of an async function: it may use await and return, and
// the callback comes only once the returned promise has settled. Timing pageToPeer needs that, or
// the clock would stop before the replies arrive.
void callAsync(WebKitWebView* view, const std::string& body) {
  bool done = false;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer flag) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) g_object_unref(value);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  runUntil([&] { return done; });
}

// Takes the ratio separately because for loads it is not ours / peer. The verdict uses the
// unrounded value: 1.504 against a limit of 1.5 prints as 1.50 and is still OVER TARGET.
void reportPaired(const char* what, const char* peerName, double ours, double peer, double ratio,
                  double limit) {
  std::printf("%-34s ours %9.2f ms  peer %9.2f ms  ratio %5.2f (limit %.1f) %s\n", what, ours, peer,
              ratio, limit, gf::bench::Verdict(ratio, limit));
  gf::bench::Row(std::string("bridge: ") + what, peerName, ratio, limit);
}

// For totals measured once per side: 300 ms against 200 ms gives 1.5, which still passes a limit
// of 1.5.
void report(const char* what, const char* peerName, double ours, double peer, double limit) {
  reportPaired(what, peerName, ours, peer, ours / peer, limit);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bridge_vs_webkit needs a display (run it under xvfb-run)\n");
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / fs::unique_path("gf-bench-%%%%-%%%%");
  const fs::path editor = root / "editor";
  fs::create_directories(editor);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the peer loads it.
  std::ofstream((editor / "index.html").string()) << kPage;

  gf::platform::gtk::MyWebView ours(gf::platform::gtk::MyWebView::Options{});
  bool loaded = false;
  ours.SetPageEventHandler([&](const gf::platform::PageEvent& event) {
    if (event.kind == gf::platform::PageEvent::Kind::LoadFinished) loaded = true;
  });
  ours.SetPageRequestHandler([](const std::string&, const std::string&) { return std::string("{}\n"); });
  Peer peer;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Both views share one window and expand alike, so they are shown under the same conditions.
  gtk_box_pack_start(GTK_BOX(box), ours.Widget(), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(peer.view), TRUE, TRUE, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 400);
  gtk_widget_show_all(window);

  // Loads: our page assembly path against a plain load of the same file,
  // in pairs taking turns to go first: each pair meets the same machine,
  // and the row is the median of the pairs' own ratios. A first pair, not
  // counted, warms the web process and the file's cache for both.
  std::vector<double> ourLoads, peerLoads;
  const std::string uri = "file://" + (editor / "index.html").string();
  const auto ourLoad = [&] {
    // Cleared before the load starts; a flag left from the previous load would end the wait at
    // once.
    loaded = false;
    const auto start = Clock::now();
    ours.LoadPage(kPage, editor.string());
    runUntil([&] { return loaded; });
    ourLoads.push_back(millis(Clock::now() - start));
    return true;
  };
  const auto peerLoad = [&] {
    peer.loaded = false;
    const auto start = Clock::now();
    webkit_web_view_load_uri(peer.view, uri.c_str());
    runUntil([&] { return peer.loaded; });
    peerLoads.push_back(millis(Clock::now() - start));
    return true;
  };
  gf::bench::takeTurns(1, {ourLoad, peerLoad});
  ourLoads.clear();
  peerLoads.clear();
  gf::bench::takeTurns(kLoads, {ourLoad, peerLoad});

  // Polls with an empty message, one loop turn between attempts, until the page answers. This
  // keeps the bridge's start-up out of the call timings below.
  if (!runUntil([&] { return ours.CallPage("{}").has_value(); })) {
    std::fprintf(stderr, "bridge_vs_webkit: the page bridge did not come up\n");
    return 1;
  }

  auto start = Clock::now();
  // One evaluation starts the whole loop inside the page, so its own cost is spread over kCalls
  // messages. The peer's side is likewise started by a single call.
  evaluate(ours.View(), "pageToNative(" + std::to_string(kCalls) + ")");
  const double ourPageCalls = millis(Clock::now() - start);
  start = Clock::now();
  callAsync(peer.view, "return await pageToPeer(" + std::to_string(kCalls) + ");");
  const double peerPageCalls = millis(Clock::now() - start);

  start = Clock::now();
  for (int i = 0; i < kCalls; ++i) ours.CallPage("{\"method\":14212}");
  const double ourNativeCalls = millis(Clock::now() - start);
  start = Clock::now();
  // The loop is on the native side here, and evaluate waits for each result before the next call.
  // Single quotes around the script's argument let the JSON keep its double quotes.
  for (int i = 0; i < kCalls; ++i) evaluate(peer.view, "messageReceiver('{\"method\":14212}')");
  const double peerNativeCalls = millis(Clock::now() - start);

  std::printf("%d calls each, loads: medians of %d pairs\n", kCalls, kLoads);
  report("page -> native (messageDispatch_)", "script message with reply", ourPageCalls, peerPageCalls, 1.5);
  report("native -> page (14100)", "awaited evaluate_javascript", ourNativeCalls, peerNativeCalls, 1.5);
  // The printed ratio can differ from that of the two medians. Pairs of 10/10, 30/20 and 12/16 ms
  // have ratios 1.0, 1.5 and 0.75, so the median is 1.0, while the medians 12 and 16 would give
  // 0.75.
  reportPaired("page load (14102)", "load_uri of the same file", gf::bench::median(ourLoads),
               gf::bench::median(peerLoads), gf::bench::pairedRatio(ourLoads, peerLoads), 1.3);

  gtk_widget_destroy(window);
  g_object_unref(peer.view);
  g_object_unref(peer.content);
  // With an error code remove_all does not throw, so a folder that cannot be removed leaves the
  // exit code alone. Ratios over their limit do not change it either.
  boost::system::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
