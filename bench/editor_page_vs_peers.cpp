// The editor page against peers in the same web view, through the page
// bridge as the application calls it, ratios printed at the end:
//   - 1,000 x 14212 against 1,000 calls of an empty messageReceiver;
//   - the 14201, 14211 and 14216 payloads of a 200-item menu against a
//     messageReceiver that answers JSON.stringify of the same model;
//   - each edit of a 200-item menu (add, remove, reorder, text, style value,
//     breakpoint switch, undo), timed in the page with performance.now()
//     from the input event to the preview's forced layout, against the same
//     DOM change without model, history or persistence: median ratio at
//     most 2, p95 under 50 ms.
// Also the sizes the application pays for at every start: the staged
// editor folder (copied into the working folder) and the five sealed
// script texts.
//
// The page is the assembled editor page of the staged resources over a
// working folder holding the horizontal template; a small native side here
// answers its file and path requests from that folder. Needs a display:
//   tests/support/with-display <build>/bin/editor_page_vs_peers
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "bench_files.h"
#include "Delegates/PageAssembly.h"
#include "EditorScripts.h"
#include "JsonHelper.h"
#include "Platform/gtk/MyWebView.h"
#include "peer_ratios.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;
using gf::platform::gtk::MyWebView;

// The counts become part of the benchmark names built in Main ("14212 x 1000"), where registration
// and result lookup share the same string.
constexpr int kDirtyCalls = 1000;
constexpr int kPayloadCalls = 100;
constexpr int kMenuItems = 200;
// A ratio of exactly 2.0 still passes, while a p95 of exactly 50 ms does not: PrintEditTimings
// compares with <= and <.
constexpr double kEditRatioLimit = 2.0;
constexpr double kEditP95LimitMs = 50.0;
// In bytes, 2 MiB being 2,097,152; kept as doubles because PrintSize divides by them.
constexpr double kEditorLimitBytes = 2.0 * 1024 * 1024;
constexpr double kSealedLimitBytes = 1.0 * 1024 * 1024;

// Throws instead of exiting, so the stack unwinds and the destructors remove the temporary working
// folder; main turns the exception into exit status 1.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Finds the staged resources from the binary's own location, whatever the current directory:
// /b/bin/editor_page_vs_peers goes up twice to /b, then down to /b/share/glintforge. The /proc
// link makes this Linux only.
fs::path ShareDir() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "share" / "glintforge";
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// callers cannot tell it from an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns the GLib main loop on this thread until the condition holds, since the web view's
// callbacks are delivered there. The condition is tested first, so one that already holds returns
// at once. It may itself call RunUntil, as LoadPage's does through Evaluate: no state is shared
// between the calls.
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    // TRUE lets the iteration sleep until a source is ready instead of spinning.
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// A script's result as text, "" when it failed.
std::string Evaluate(WebKitWebView* view, const std::string& script) {
  // Filled in by the callback below, which runs inside RunUntil's loop. The flag is separate from
  // the text because a failed script also ends the wait, with the text left empty.
  struct Result {
    bool done = false;
    std::string text;
  } result;
  // Makes an asynchronous call look synchronous. The length -1 means a null-terminated script, and
  // the three nulls are the default script world, no source URI and no cancellable. The unary plus
  // turns the lambda into the plain function pointer GLib expects, so it can capture nothing and
  // gets the result through the data pointer.
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        // No GError is asked for: a script that throws gives a null value here, which leaves the
        // text empty.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        if (value != nullptr) {
          // The string is newly allocated and ours to free, and the value's reference is ours to
          // drop.
          char* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  if (!RunUntil([&] { return result.done; })) Fail("the page did not run a script in time");
  return result.text;
}

// The working folder the page edits: the staged editor folder with the
// horizontal template applied, as the application leaves it.
class WorkingFolder {
 public:
  // Builds a private copy, so the page never edits the staged files. Each % in the name becomes a
  // random hex digit, as in "gf bench page 3fa1-09bc", which keeps runs side by side apart. The
  // editor tree goes first because the templates folder lies inside it.
  explicit WorkingFolder(const fs::path& share) {
    root_ = fs::canonical(fs::temp_directory_path()) / fs::unique_path("gf bench page %%%%-%%%%");
    CopyTree(share / "editor", root_ / "editor");
    const fs::path templates = root_ / "editor/users/templates";
    CopyTree(share / "editor/templates/horizontal", templates);
    for (const char* name : {"settings.json", "defaultSettings.json"})
      gf::bench::CopyFile(fs::path(share / "editor/javascript" / name).string(), fs::path(templates / name).string());
  }
  // Uses the error_code overload, which does not throw: this destructor also runs while an
  // exception from Fail unwinds, and a second exception would end the program.
  ~WorkingFolder() {
    boost::system::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Not copyable: the destructor of a copy would delete the folder under the object still using
  // it.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const fs::path& Root() const { return root_; }
  fs::path Templates() const { return root_ / "editor/users/templates"; }

 private:
  // Rebuilds the tree by relative path: from/css/a.css is css/a.css below `from` and lands in
  // to/css/a.css. The iterator visits a directory before its contents, so a file's target
  // directory exists by the time the file is copied.
  static void CopyTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
      const fs::path target = to / fs::relative(it->path(), from);
      if (fs::is_directory(it->path())) {
        fs::create_directories(target);
      } else {
        gf::bench::CopyFile(fs::path(it->path()).string(), fs::path(target).string());
      }
    }
  }

  fs::path root_;
};

// What the page asks of the application, answered from the working folder;
// calls that only report or open something answer "".
class NativeSide {
 public:
  NativeSide(const WorkingFolder& working, fs::path share) : working_(working), share_(std::move(share)) {}

  // Reached from the page through the request handler set in Main. Calls are counted before the
  // method is looked at, so those answered with an empty string count too; CheckAnswers relies on
  // that for getLinkHtml_.
  std::string Answer(const std::string& method, const std::string& argument) {
    ++calls_[method];
    const fs::path styles = working_.Templates() / "stylesheets";
    if (method == "getMenuType_") return ReadFile(working_.Templates() / "default/stylesheets/template.css");
    // A saved style wins over the template's own style.css. The choice is made anew on each call,
    // so a file that appears during the run is picked up.
    if (method == "loadStyle_")
      return ReadFile(fs::exists(styles / "saved_style.css") ? styles / "saved_style.css" : styles / "style.css");
    if (method == "messageDispatch_") return Dispatch(JsonHelper::ReadStringToJson(argument));
    return {};
  }

  // Looks up with find because operator[] would insert an entry, which a const method cannot do; a
  // method that was not called counts 0.
  int Calls(const std::string& method) const {
    const auto found = calls_.find(method);
    return found == calls_.end() ? 0 : found->second;
  }

 private:
  // Picks the answer by the pair of controller and method numbers. A request such as
  // {"controller":13000,"method":13102,"params":{"path_id":13201}} is answered with the working
  // folder under "path"; a pair not listed here gets an empty string.
  std::string Dispatch(const Json::Value& request) {
    const int controller = JsonHelper::GetInt(request, "controller");
    const int message = JsonHelper::GetInt(request, "method");
    const Json::Value params = JsonHelper::GetMember(request, "params");
    const std::string path = JsonHelper::GetString(params, "path");
    if (controller == 13000 && message == 13102) {
      // 13201 is the working folder and 13200 the staged resources; another id still gets a "path"
      // member, but an empty one.
      const int id = JsonHelper::GetInt(params, "path_id");
      return JsonHelper::WriteMember("path", id == 13201 ? working_.Root().string()
                                             : id == 13200 ? share_.string()
                                                           : std::string());
    }
    // An empty path answers false without asking the file system.
    if (controller == 13000 && message == 13103)
      return JsonHelper::WriteMember("exists", !path.empty() && fs::exists(path));
    // A missing file and an empty one both come back as empty content; only 13103 tells them
    // apart.
    if (controller == 13000 && message == 13110)
      return JsonHelper::WriteMember("content", path.empty() ? std::string() : ReadFile(path));
    // Page log messages go to stderr, apart from the results on stdout, and the params are echoed
    // back as the answer.
    if (controller == 19000) {
      std::fprintf(stderr, "page log: %s", JsonHelper::WriteJsonToString(params).c_str());
      return JsonHelper::WriteJsonToString(params);
    }
    return {};
  }

  // Held by reference, so the working folder must outlive this object; Main declares it first.
  const WorkingFolder& working_;
  fs::path share_;
  std::map<std::string, int> calls_;
};

// The page's own messageReceiver, or a peer put in its place for a while.
class ReceiverSwap {
 public:
  // The original function is parked in a window property, as it exists only inside the page. Use
  // one swap at a time: a nested one would park the peer's function as the original. The closing
  // 'ok' makes the script's value a short string instead of the function's source text. Evaluate
  // waits for the script, so the replacement is in place when the constructor returns.
  ReceiverSwap(WebKitWebView* view, const std::string& replacement) : view_(view) {
    Evaluate(view_, "window.__gfReceiver = window.messageReceiver; window.messageReceiver = " + replacement +
                        "; 'ok'");
  }
  // Also runs when CallPageLoop gives up early, so the next benchmark meets the page's own
  // receiver again.
  ~ReceiverSwap() { Evaluate(view_, "window.messageReceiver = window.__gfReceiver; 'ok'"); }
  ReceiverSwap(const ReceiverSwap&) = delete;
  ReceiverSwap& operator=(const ReceiverSwap&) = delete;

 private:
  WebKitWebView* view_;
};

// Does no work of its own, so its time is the cost of the bridge round trip alone, which ours pays
// as well.
const char* const kEmptyReceiver = "function (text) { return ''; }";
// The menu model the payloads are made from: items, styles, breakpoints.
const char* const kModelReceiver =
    "function (text) { return JSON.stringify({items: GF.menu.items, nextId: GF.menu.nextId, "
    "styles: GF.styles.blocks, widths: GF.slider.widths}); }";

// Runs each edit N times in the page, ours and the bare DOM change in turn,
// and answers {edit: {ours_median, ours_p95, peer_median, peer_p95}} in ms.
const char* const kEditTimings = R"JS(
(function () {
  // performance.now() counts whole milliseconds in this engine: a sample is
  // the mean of a run of edits, each forced to layout before the next.
  var SAMPLES = 20, RUN = 10;
  var host = document.getElementById("gf-menu-host");
  var live = document.getElementById("gf-live");
  function layout() { return host.getBoundingClientRect().height + document.body.offsetHeight; }
  function click(el) { el.dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true})); }
  function change(el, value) { el.value = value; el.dispatchEvent(new Event("change", {bubbles: true})); }
  function links() { return host.querySelectorAll("a.button"); }
  function select(index) { GF.menu.selected = GF.menu.items[index].id; GF.render(); }
  // The palette holds the snippets the application sent; one is enough here.
  if (!document.querySelector("#gf-palette button")) {
    window.messageReceiver(JSON.stringify({method: 14202, params: "<a class=\"button\" href=\"new.html\">New</a>"}));
  }
  var bpNames = ["default"].concat(GF.slider.widths.map(String));
  var cssAt = {};
  bpNames.forEach(function (name) { GF.slider.select(name); cssAt[name] = GF.styles.liveCss(); });
  GF.slider.select("default");
  var ours = {
    add: function (i) { click(document.querySelector("#gf-palette button")); },
    remove: function (i) { click(document.getElementById("gf-item-remove")); },
    reorder: function (i) { click(document.getElementById(i % 2 ? "gf-item-left" : "gf-item-right")); },
    text: function (i) { change(document.getElementById("gf-item-label"), "Label " + i); },
    style: function (i) { change(document.getElementById("gf-bar-color"), i % 2 ? "#112233" : "#445566"); },
    breakpoint: function (i) {
      click(document.querySelector(".gf-bp-pick[data-gf-key='bp-pick-" + bpNames[i % bpNames.length] + "']"));
    },
    undo: function (i) { window.messageReceiver(JSON.stringify({method: 14206})); }
  };
  var peer = {
    add: function (i) {
      var a = document.createElement("a");
      a.className = "button";
      a.href = "new.html";
      a.textContent = "New";
      var l = links();
      l[0].parentNode.insertBefore(a, l[101]);
    },
    remove: function (i) { links()[101].remove(); },
    reorder: function (i) { var l = links(); l[0].parentNode.insertBefore(l[101], l[100]); },
    text: function (i) { links()[100].textContent = "Label " + i; },
    // The bare change goes to another state than the page's, which is
    // put back untimed afterwards.
    style: function (i) { live.textContent = live.textContent.replace(/#(112233|445566)|$/, i % 2 ? "#445566" : "#112233"); },
    breakpoint: function (i) {
      var name = bpNames[(i + 1) % bpNames.length];
      live.textContent = cssAt[name];
      document.getElementById("gf-layout").style.maxWidth = name === "default" ? "" : name + "px";
    },
    undo: function (i) { host.innerHTML = host.innerHTML; }
  };
  // The same bare changes with what the page shows besides for them: an
  // added item is selected (its mark and the item fields), a removed one
  // leaves nothing selected (the item editor greyed and emptied).
  var label = document.getElementById("gf-item-label"), link = document.getElementById("gf-item-href");
  var whole = {
    add: function (i) {
      peer.add(i);
      var l = links(), a = l[101], was = host.querySelector("a.gf-selected");
      saved.marked = was;
      if (was) { was.classList.remove("gf-selected"); was.removeAttribute("aria-current"); }
      a.classList.add("gf-selected");
      a.setAttribute("aria-current", "true");
      label.value = "New";
      link.value = "new.html";
    },
    remove: function (i) {
      peer.remove(i);
      document.getElementById("gf-item-editor").classList.add("gf-disabled");
      label.value = "";
      link.value = "";
    }
  };
  // What each edit needs before it: a selection in the middle, an item to
  // remove, a change to undo. Not timed.
  function prepare(name, i) {
    if (name === "remove" || name === "reorder" || name === "text") select(100);
    // Removed in the timed edit: the menu keeps its length through the run.
    if (name === "remove") GF.menu.addItem({label: "Spare", href: "#"}, GF.menu.items[100].id);
    if (name === "undo") GF.setStyle("menu", "padding", i + "px");
    if (name === "add") select(100);
    layout();
  }
  // The bare changes are put back element for element: drawing the menu
  // afresh instead would leave its 200 new elements to the next timed edit,
  // which is always ours, and costs it more than the edit itself.
  var saved = {};
  function savePeer() {
    saved.css = live.textContent;
    saved.width = document.getElementById("gf-layout").style.maxWidth;
    saved.link = links()[101];
    saved.next = saved.link.nextSibling;
    saved.marked = null;
  }
  function restorePeer(name) {
    if (name === "add") links()[101].remove();
    if (name === "remove" && !saved.link.parentNode) saved.next.parentNode.insertBefore(saved.link, saved.next);
    if (saved.marked) {
      saved.marked.classList.add("gf-selected");
      saved.marked.setAttribute("aria-current", "true");
      saved.marked = null;
    }
    if (name === "style" || name === "breakpoint") {
      live.textContent = saved.css;
      document.getElementById("gf-layout").style.maxWidth = saved.width;
    }
  }
  function sorted(list) { return list.slice().sort(function (a, b) { return a - b; }); }
  function p95(list) { return sorted(list)[Math.min(list.length - 1, Math.ceil(list.length * 0.95) - 1)]; }
  function median(list) { return sorted(list)[Math.floor(list.length / 2)]; }
  var out = {};
  try {
    Object.keys(ours).forEach(function (name) {
      var a = [], b = [], c = [], items = GF.menu.items.length;
      for (var s = 0; s < SAMPLES; s++) {
        var spent = 0, bare = 0, shown = 0;
        for (var r = 0; r < RUN; r++) {
          var i = s * RUN + r;
          prepare(name, i);
          var t0 = performance.now();
          ours[name](i);
          layout();
          spent += performance.now() - t0;
          // The peer starts from the menu ours started from: the added
          // item goes, the removed one comes back (and goes untimed after).
          if (name === "add") GF.menu.removeItem(GF.menu.selected);
          var spare = name === "remove" ? GF.menu.addItem({label: "Spare", href: "#"}, GF.menu.items[100].id).id : 0;
          savePeer();
          layout();
          var t1 = performance.now();
          peer[name](i);
          layout();
          bare += performance.now() - t1;
          restorePeer(name);
          if (whole[name]) {
            layout();
            var t2 = performance.now();
            whole[name](i);
            layout();
            shown += performance.now() - t2;
            // The page's selection and item fields come back with the menu.
            restorePeer(name);
            GF.render();
          }
          if (spare) GF.menu.removeItem(spare);
        }
        if (GF.menu.items.length !== items) throw new Error(name + " left " + GF.menu.items.length + " items");
        a.push(spent / RUN);
        b.push(bare / RUN);
        c.push(shown / RUN);
      }
      out[name] = {ours_median: median(a), ours_p95: p95(a), peer_median: median(b), peer_p95: p95(b)};
      if (whole[name]) out[name].whole_median = median(c);
    });
  } catch (e) {
    return JSON.stringify({error: String(e && e.stack || e)});
  }
  return JSON.stringify(out);
})()
)JS";

// Prints each edit's times; false when one is over its limits.
bool PrintEditTimings(WebKitWebView* view) {
  // The whole timing run is one script call. Each edit gets 20 samples, a sample being the mean of
  // 10 edits. With 20 sorted samples the p95 is the one at index 18, the second highest, and the
  // median the one at index 10.
  const Json::Value timings = JsonHelper::ReadStringToJson(Evaluate(view, kEditTimings));
  // The script catches its own exceptions and returns them as {"error": ...}. The isObject test
  // comes first because isMember may only be asked of an object or null.
  if (!timings.isObject() || timings.empty() || timings.isMember("error"))
    Fail("the page did not time its edits: " + JsonHelper::WriteJsonToString(timings));
  std::printf("\nEdits of a 200-item menu, input event to forced layout (ms), ours against the bare DOM change:\n");
  bool within = true;
  // The names come back sorted, so the lines print alphabetically and not in the order the edits
  // ran.
  for (const auto& name : timings.getMemberNames()) {
    const Json::Value& t = timings[name];
    const double ours = t["ours_median"].asDouble(), peer = t["peer_median"].asDouble();
    // The page's clock counts whole milliseconds, so a quick peer can have a median of 0; the
    // floor of 0.001 ms avoids dividing by it. Ours at 0.60 against 0.30 gives 2.00 and passes,
    // while 0.40 against 0 gives 400.
    const double ratio = ours / std::max(peer, 0.001);
    const bool ok = ratio <= kEditRatioLimit && t["ours_p95"].asDouble() < kEditP95LimitMs;
    // One edit over its limits makes the result false for good, but the loop goes on so that the
    // remaining edits are printed too.
    within = within && ok;
    std::printf("%-12s ours median %7.2f p95 %7.2f  peer median %7.2f p95 %7.2f  ratio %5.2f (<= %.0f, p95 < %.0f) %s\n",
                name.c_str(), ours, t["ours_p95"].asDouble(), peer, t["peer_p95"].asDouble(), ratio, kEditRatioLimit,
                kEditP95LimitMs, ok ? "ok" : "OVER");
    // Present only for add and remove, the two edits with a second peer that also updates the
    // selection and item fields. For information: it does not affect the verdict.
    if (t.isMember("whole_median")) {
      const double whole = t["whole_median"].asDouble();
      std::printf("%-12s   (the bare change with the selection and item fields it also shows: median %.2f, ratio %.2f)\n",
                  "", whole, ours / std::max(whole, 0.001));
    }
  }
  return within;
}

// A request without params, for example {"method":14212}.
std::string Request(int method) { return "{\"method\":" + std::to_string(method) + "}"; }

// calls x messageReceiver(request) through the bridge, each answer checked.
void CallPageLoop(benchmark::State& state, MyWebView& view, const std::string& request, int calls) {
  // One benchmark iteration is the whole batch, so a reported time covers `calls` round trips, not
  // one. The ratios stay comparable because ours and the peer are registered with the same count.
  for (auto _ : state) {
    for (int i = 0; i < calls; ++i) {
      // Only the presence of an answer is tested, not its content, so the check costs ours and the
      // peer the same. The contents were verified beforehand by CheckAnswers.
      if (!view.CallPage(request)) {
        state.SkipWithError("the page did not answer");
        return;
      }
    }
  }
}

// Registers a pair under "ours/" and "peer/" plus the same name, the keys Main later uses to look
// up the times. The lambdas run only in RunSpecifiedBenchmarks: the view is captured by reference
// and must live until then, the request is copied because callers pass a temporary, and the peer's
// text is kept as a pointer, so it must be a constant such as kEmptyReceiver.
void RegisterCalls(MyWebView& view, const std::string& name, const std::string& request,
                   const char* peerReceiver, int calls) {
  benchmark::RegisterBenchmark(("ours/" + name).c_str(), [&view, request, calls](benchmark::State& state) {
    CallPageLoop(state, view, request, calls);
  })->Unit(benchmark::kMillisecond)->Repetitions(gf::bench::Runs(5))->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark(("peer/" + name).c_str(),
                               [&view, request, calls, peerReceiver](benchmark::State& state) {
                                 // Swapped in before the timed loop starts and back after it ends,
                                 // so neither script call is part of the measured time.
                                 const ReceiverSwap swap(view.View(), peerReceiver);
                                 CallPageLoop(state, view, request, calls);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(gf::bench::Runs(5))
      ->ReportAggregatesOnly(true);
}

// Loads the assembled page and waits until it has started.
void LoadPage(MyWebView& view, const WorkingFolder& working) {
  // Set from the handler below, which is installed before the load begins so that the finish event
  // cannot be missed.
  bool loaded = false;
  view.SetPageEventHandler([&](const gf::platform::PageEvent& event) {
    if (event.kind == gf::platform::PageEvent::Kind::LoadFinished) loaded = true;
  });
  const fs::path index = working.Root() / "editor/index.html";
  view.LoadPage(AssembleEditorPage(ReadFile(index)), index.string());
  if (!RunUntil([&] { return loaded; })) Fail("the editor page did not load");
  // The handler refers to the local `loaded`, so it has to go before this function returns.
  view.SetPageEventHandler({});
  // jQuery starts the page from a timer, possibly after the load.
  if (!RunUntil([&] { return Evaluate(view.View(), "String(!!(window.GF && GF.ready === true))") == "true"; }))
    Fail("the editor page did not start: " + Evaluate(view.View(), "String(window.GF && GF.lastError)"));
}

// 200 items, every tenth with an icon rule, drawn as the editor shows them.
void MakeLargeMenu(WebKitWebView* view) {
  // Ids run from 1 to 200, and setItems also gets 201, one above the highest. Items 10, 20 and so
  // on up to 200 carry an icon, which makes 20 style rules. The last expression is the script's
  // value, the item count.
  const std::string script =
      "var items = [];\n"
      "for (var i = 1; i <= " + std::to_string(kMenuItems) + "; i++) {\n"
      "  items.push({id: i, label: 'Menu item ' + i, href: 'section' + i + '/page.html', icon: i % 10 ? '' : 'set'});\n"
      "  if (i % 10 === 0) GF.styles.set('default', '#gf-menu a.button.gf-item-' + i + ' .gf-icon',\n"
      "      'background-image', 'url(file:///work/editor/users/templates/images/icon' + i + '.png)');\n"
      "}\n"
      "GF.menu.setItems(items, " + std::to_string(kMenuItems + 1) + ");\n"
      "GF.render();\n"
      "String(GF.menu.items.length);";
  // A script that threw returns an empty string, which differs from "200" and so is caught here
  // too.
  if (Evaluate(view, script) != std::to_string(kMenuItems)) Fail("the page did not take the 200-item menu");
}

// Each measured request answers as the application expects before any time counts.
void CheckAnswers(MyWebView& view, const NativeSide& native) {
  // Parses the page's answer to a bare request and stops the run when there is none.
  const auto answer = [&](int method) {
    const auto text = view.CallPage(Request(method));
    if (!text) Fail("no answer to " + std::to_string(method));
    return JsonHelper::ReadStringToJson(*text);
  };
  // A missing "response" reads as a null value, which is not a bool, so it fails here as well.
  if (!answer(14212)["response"].isBool()) Fail("14212 does not answer {\"response\": bool}");
  const std::string html = answer(14201)["html"].asString();
  const std::string markup = answer(14216)["response"].asString();
  for (const std::string& text : {html, markup}) {
    // Looks for "Menu item 200<": the last label followed directly by a tag shows that the markup
    // reaches the end of the menu. Without this check, a payload cut short would pass as a fast
    // one.
    if (text.find("Menu item " + std::to_string(kMenuItems) + "<") == std::string::npos)
      Fail("a payload lacks the menu's last item");
  }
  // The count is taken before the request. The && then makes the call first and compares
  // afterwards, so exactly one getLinkHtml_ must have come from this 14211.
  const int built = native.Calls("getLinkHtml_");
  if (!answer(14211)["response"].asBool() || native.Calls("getLinkHtml_") != built + 1)
    Fail("14211 did not hand the preview to the application");
}

// Adds up the file lengths, not the disk blocks they occupy; directories add nothing themselves.
uintmax_t FolderBytes(const fs::path& folder) {
  uintmax_t total = 0;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
    if (fs::is_regular_file(it->path())) total += fs::file_size(it->path());
  return total;
}

// Size is judged as a ratio like the timings: 1.5 MiB against a limit of 2 MiB is 0.75, compared
// with 1.0.
void PrintSize(const char* what, double bytes, double limit) {
  std::printf("%-66s %10.0f bytes (%.2f MiB, limit %.0f MiB) %s\n", what, bytes, bytes / (1024 * 1024),
              limit / (1024 * 1024), gf::bench::Verdict(bytes / limit, 1.0));
  gf::bench::Row(what, "size limit", bytes / limit, 1.0);
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken the benchmark flags out of argv, so whatever remains is unknown
  // and ends the run with status 2. This comes before GTK starts, so GTK's own options are refused
  // too.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  // Unlike gtk_init, the check variant returns false without a display instead of ending the
  // process, which allows a message of our own.
  if (!gtk_init_check(&argc, &argv)) Fail("needs a display (run it under tests/support/with-display)");

  const fs::path share = ShareDir();
  // The order of these declarations matters: the view's handler refers to `native`, and `native`
  // to `working`. They are destroyed in reverse, so nothing outlives what it uses.
  WorkingFolder working(share);
  NativeSide native(working, share);
  MyWebView view(MyWebView::Options{});
  // Set before the page loads, so that requests made while it starts find a handler.
  view.SetPageRequestHandler(
      [&native](const std::string& method, const std::string& argument) { return native.Answer(method, argument); });
  // The view sits in a window that is shown at a fixed size, which gives the page a definite area
  // to lay out in.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view.Widget());
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 700);
  gtk_widget_show_all(window);

  // The three steps build on each other: the menu needs a started page, and the checks look for
  // the menu's last item.
  LoadPage(view, working);
  MakeLargeMenu(view.View());
  CheckAnswers(view, native);

  const std::string dirty = "14212 x " + std::to_string(kDirtyCalls);
  // Registering measures nothing yet; the runs happen in RunSpecifiedBenchmarks below.
  RegisterCalls(view, dirty, Request(14212), kEmptyReceiver, kDirtyCalls);
  const std::string each = " x " + std::to_string(kPayloadCalls) + ", 200-item menu";
  for (int method : {14201, 14211, 14216})
    RegisterCalls(view, std::to_string(method) + each, Request(method), kModelReceiver, kPayloadCalls);

  // Keeps the measured times by benchmark name, so the ratios can be worked out after all the runs
  // are done.
  gf::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRatios (ours / peer), the same web view through the page bridge:\n");
  gf::bench::PrintRatio(dirty + " vs empty messageReceiver", reporter.Real("ours/" + dirty),
                        reporter.Real("peer/" + dirty), 2.0);
  for (int method : {14201, 14211, 14216}) {
    const std::string name = std::to_string(method) + each;
    gf::bench::PrintRatio(name + " vs JSON.stringify", reporter.Real("ours/" + name), reporter.Real("peer/" + name),
                          3.0);
  }
  // Comes after the payload benchmarks because the edits change labels and styles of the very menu
  // those payloads are made from.
  PrintEditTimings(view.View());
  // Counts the Base64 text as stored, not the decoded bytes. Base64 takes 4 characters for 3
  // bytes, so the 1 MiB limit leaves room for about 768 KiB of content.
  std::size_t sealed = 0;
  for (std::size_t i = 0; i < gf::editorscripts::kSealedScriptCount; ++i)
    sealed += gf::editorscripts::kSealedScripts[i].base64Length;
  // Measures the staged folder, not the working copy, which has the template's files added.
  PrintSize("staged editor/ (copied at every start)", static_cast<double>(FolderBytes(share / "editor")),
            kEditorLimitBytes);
  PrintSize("the five sealed script texts (Base64)", static_cast<double>(sealed), kSealedLimitBytes);

  // GTK keeps its own reference to a top-level window, so it has to be destroyed explicitly.
  gtk_widget_destroy(window);
  benchmark::Shutdown();
  return 0;
}

}  // namespace

// Prepares the process and turns exceptions into an exit status: 0 when the run finished, 1 for an
// exception, 2 for unknown arguments. The environment is set before GTK and the web view start,
// and the final 0 of setenv keeps a value the caller has already set.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Software drawing: the display is a virtual frame buffer; no
  // accessibility bus either.
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  ::setenv("NO_AT_BRIDGE", "1", 0);
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "editor_page_vs_peers: %s\n", e.what());
    return 1;
  }
}
