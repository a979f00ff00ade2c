/*
 * Runs a web view inside the test process, against a fixture page in a scratch home. Nothing here
 * blocks on the page: waits turn the default GLib main context until a condition holds, which is
 * what lets the view's callbacks run. Those callbacks append to the request and event lists that
 * tests read. A view is made on demand in the window from set-up, and loading it ends once the
 * page answers a call.
 */
#include "WebViewFixture.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "TestTime.h"

namespace gf::test {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

namespace {

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// limit. A single slow callback can overrun the limit, since time is checked only between rounds.
bool iterateUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (condition()) return true;
    g_usleep(2000);
  }
  return true;
}

}  // namespace

bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return iterateUntil(condition, scaled(limit));
}

// The condition never holds, so this lasts the whole time, and unlike runUntil it does not scale
// it.
void runFor(std::chrono::milliseconds time) {
  iterateUntil([] { return false; }, time);
}

namespace {

// Name and parent of a process from /proc/<pid>/stat ("pid (comm) state ppid ...").
// A process that ends while it is read (any process of the machine) makes
// the read throw; it is simply not listed.
bool readStat(const fs::path& stat, std::string& name, int& parent) {
  std::string text;
  try {
    std::ifstream in(stat.string());
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return false;
  }
  // A name may itself hold spaces and brackets, so it runs from the first "(" to the last ")": "42
  // (a) b) S 7" gives the name "a) b" and the parent 7.
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  return static_cast<bool>(rest >> state >> parent);
}

}  // namespace

// Lists the web processes descended from this one, at any depth up to the hop limit. With this
// process as 100, a web process 120 whose parent 110 is a child of 100 counts too.
std::vector<int> webProcessIds() {
  std::map<int, std::pair<std::string, int>> table;
  boost::system::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string id = it->path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    int parent = 0;
    if (readStat(it->path() / "stat", name, parent)) table[std::stoi(id)] = {name, parent};
  }
  const int self = static_cast<int>(::getpid());
  std::vector<int> found;
  for (const auto& [pid, entry] : table) {
    // The kernel cuts names to 15 bytes: "WebKitWebProces".
    if (entry.first.rfind("WebKitWebProces", 0) != 0) continue;
    int up = entry.second;
    // The table is not read at one instant, so parents may be missing, which ends the walk at 0,
    // or even form a loop, which the hop limit ends.
    for (int hops = 0; hops < 16 && up > 1 && up != self; ++hops) {
      const auto next = table.find(up);
      up = next == table.end() ? 0 : next->second.second;
    }
    if (up == self) found.push_back(pid);
  }
  return found;
}

ScratchHome::ScratchHome() : folder_("gf-gtk"), root_(folder_.path()) {
  env_.Set("HOME", root_.string());
  env_.Set("XDG_CACHE_HOME", (root_ / "cache").string());
  env_.Set("XDG_DATA_HOME", (root_ / "data").string());
  env_.Set("XDG_CONFIG_HOME", (root_ / "config").string());
  env_.Set("XDG_STATE_HOME", (root_ / "state").string());
}

// The home comes first because the work folder lies in it. No view exists until MakeView is
// called.
void WebViewTest::SetUp() {
  home_ = std::make_unique<ScratchHome>();
  work_ = home_->Root() / "work folder";
  editor_ = work_ / "editor";
  fs::create_directories(editor_);
  CopyFile(std::string(GF_SOURCE_DIR) + "/tests/fixtures/bridge-page/editor/index.html",
           (editor_ / "index.html").string());
  answer_ = [](const Request& request) { return "native:" + request.method; };
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
}

void WebViewTest::TearDown() {
  view_.reset();
  gtk_widget_destroy(GTK_WIDGET(window_));
  // Lets the main loop finish what destroying the view and window left pending while the home
  // folder still exists.
  runFor(50ms);
  home_.reset();
}

void WebViewTest::MakeView(std::chrono::milliseconds pageTimeout) {
  // A GtkWindow takes a single child, so the old view goes before the new one's widget is added.
  view_.reset();
  platform::gtk::MyWebView::Options options;
  options.pageTimeout = pageTimeout;
  view_ = std::make_unique<platform::gtk::MyWebView>(options);
  // Both handlers are in place before the page loads, so its first events are recorded. The answer
  // function is looked up at each request, so a test may replace it later.
  view_->SetPageRequestHandler([this](const std::string& method, const std::string& argument) {
    requests_.push_back({method, argument});
    return answer_(requests_.back());
  });
  view_->SetPageEventHandler(
      [this](const platform::PageEvent& event) { events_.push_back(event); });
  gtk_container_add(GTK_CONTAINER(window_), view_->Widget());
  gtk_widget_show_all(GTK_WIDGET(window_));
  LoadFixture();
}

void WebViewTest::LoadFixture() {
  // An earlier load's LoadFinished would otherwise let WaitForBridge call the page too soon.
  events_.clear();
  std::string html;
  {
    std::ifstream in((editor_ / "index.html").string(), std::ios::binary);
    html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  view_->LoadPage(html, editor_.string());
  ASSERT_TRUE(WaitForBridge()) << "the fixture page did not come up with its bridge";
}

bool WebViewTest::WaitForBridge() {
  bool loaded = false;
  const bool ready = runUntil(
      [&] {
        // Once seen, the finished load is remembered, and only then is the page called, again each
        // round until it answers.
        loaded = loaded || SawEvent(platform::PageEvent::Kind::LoadFinished);
        return loaded && view_->CallPage("{\"method\":1,\"params\":\"up\"}").has_value();
      },
      20s);
  // Tests start with empty lists, free of what loading and probing caused.
  events_.clear();
  requests_.clear();
  return ready;
}

// The parameters go in unquoted and must already be JSON: method 1 with "up", quotes included,
// sends {"method":1,"params":"up"}.
std::optional<std::string> WebViewTest::Call(int method, const std::string& paramsJson) {
  return view_->CallPage("{\"method\":" + std::to_string(method) + ",\"params\":" + paramsJson +
                         "}");
}

// An empty text matches an event of that kind whatever its text.
bool WebViewTest::SawEvent(platform::PageEvent::Kind kind, const std::string& text) const {
  for (const auto& event : events_)
    if (event.kind == kind && (text.empty() || event.text == text)) return true;
  return false;
}

}  // namespace gf::test
