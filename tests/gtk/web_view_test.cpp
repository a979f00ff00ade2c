/*
 * Drives a live editor page through its view, in both directions. Most tests build the view with
 * MakeView, send a method number and a JSON parameter text through Call, and compare the optional
 * text that comes back, where std::nullopt means the call got no answer. What the page asks of
 * native code is kept in requests_ and answered by answer_, and what the view reports is looked up
 * with SawEvent, under runUntil where it arrives later. The tables for trusted addresses and
 * dropped lists call their functions directly and need no page.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/gtk/EditorDropTarget.h"
#include "TestTime.h"
#include "WebViewFixture.h"

namespace gf::test {
namespace {

using namespace std::chrono_literals;
using Kind = platform::PageEvent::Kind;
namespace fs = boost::filesystem;

// Quotes text as a JSON string: a"b becomes "a\"b". Only quotes and backslashes are escaped, so
// the text must hold no line breaks or other control characters.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Needs an absolute path; GLib returns null for a relative one, which becomes "" here. The text is
// copied before the GLib string is freed.
std::string fileUri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.string().c_str(), nullptr, nullptr);
  const std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  return text;
}

TEST_F(WebViewTest, PageAnswersOnlyWithStrings) {
  MakeView();
  struct Case {
    int method;
    const char* params;
    std::optional<std::string> expected;
  };
  // All rows run in order on one page, so a row without an answer also checks that the next call
  // still gets through.
  const Case cases[] = {
      {1, "\"hello\"", std::string("echo:hello")},
      {2, "0", std::nullopt},                     // a number
      {3, "0", std::nullopt},                     // the function throws
      {10, "0", std::string("\xef\xbf\xbdx")},    // a lone surrogate is made well-formed
      {42, "0", std::string("{\"response\":null}")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Call(c.method, c.params)) << c.method;
  // Nothing of it made the page unusable.
  EXPECT_EQ(std::optional<std::string>("echo:again"), Call(1, "\"again\""));
}

TEST_F(WebViewTest, CallsNestThreeDeep) {
  MakeView();
  // native -> page -> native -> page
  answer_ = [this](const Request& request) {
    // Runs while the outer Call(5) is still waiting. The argument deep is quoted again and sent to
    // method 1, and its echo:deep travels back out as the answer of method 5. A failed inner call
    // becomes "no answer", which the comparison then rejects.
    return view_->CallPage("{\"method\":1,\"params\":" + jsonText(request.argument) + "}")
        .value_or("no answer");
  };
  EXPECT_EQ(std::optional<std::string>("echo:deep"), Call(5, "\"deep\""));
  // One request only: the inner call reaches method 1, which answers without asking native code.
  ASSERT_EQ(1u, requests_.size());
  EXPECT_EQ("messageDispatch_", requests_[0].method);
}

TEST_F(WebViewTest, FiveMegabyteTextsCrossBothWays) {
  MakeView();
  const std::string big(5 * 1000 * 1000, 'a');
  EXPECT_EQ(std::optional<std::string>("5000000"), Call(7, jsonText(big)));

  // Method 9 makes the page pass the big text on to native code. Only its length comes back, so
  // the big text crosses in the other direction this time.
  answer_ = [](const Request& request) { return std::to_string(request.argument.size()); };
  EXPECT_EQ(std::optional<std::string>("5000000"),
            Call(9, "{\"name\":\"messageDispatch_\",\"argument\":" + jsonText(big) + "}"));
}

TEST_F(WebViewTest, PageThatNeverAnswersTimesOut) {
  MakeView(1s);
  // The page stays busy well past the call's limit, on a slow machine too:
  // a call that waited for its answer would take that long.
  const auto busy = scaled(3s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(std::nullopt, Call(4, std::to_string(busy.count())));
  const auto waited = std::chrono::steady_clock::now() - started;
  // The limit is 1 s, with 100 ms of slack below it. Unscaled, the upper bound is 3 s - 500 ms =
  // 2.5 s, so a call that sat out the busy page fails here.
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, busy - scaled(500ms));
  EXPECT_TRUE(SawEvent(Kind::Error));
  // Until the page is free again each call times out too; then the late
  // answers are dropped and the call gets its own.
  int attempt = 0;
  std::optional<std::string> answer;
  ASSERT_TRUE(runUntil(
      [&] {
        // Each attempt sends its own number, so a late echo:next1 cannot pass for the answer to
        // attempt 3.
        answer = Call(1, jsonText("next" + std::to_string(++attempt)));
        return answer.has_value();
      },
      20s));
  EXPECT_EQ("echo:next" + std::to_string(attempt), *answer);
}

TEST_F(WebViewTest, PageObjectHasExactlyTheBridgeMethods) {
  MakeView();
  answer_ = [](const Request& request) {
    // The page shows 902 as a bare number, while the other answers stay texts with the native:
    // prefix.
    return request.method == "isBrowserMode" ? std::string("902") : "native:" + request.method;
  };
  const auto probe = Call(8, "0");
  ASSERT_TRUE(probe.has_value());
  for (const char* part :
       {"\"isBrowserMode\":902", "\"cleanCache\":\"undefined\"", "\"applyTheme\":\"undefined\"",
        "\"logMessage\":\"undefined\"", "\"nonString\":\"native:getListThemes_\"",
        "\"alert\":\"undefined\"", "\"confirm\":false", "\"prompt\":null", "\"methods\":33"})
    EXPECT_NE(std::string::npos, probe->find(part)) << part << " in " << *probe;

  // The page's dialogs were reported, never shown; a non-string argument
  // arrived as "".
  EXPECT_TRUE(SawEvent(Kind::Warning));
  // Starts as false, so a request that never arrived fails the test just as a non-empty argument
  // does.
  bool sawEmptyArgument = false;
  for (const auto& request : requests_)
    if (request.method == "getListThemes_") sawEmptyArgument = request.argument.empty();
  EXPECT_TRUE(sawEmptyArgument);
}

TEST_F(WebViewTest, DialogInsideMessageReceiverDoesNotHang) {
  MakeView(5s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(std::optional<std::string>("after-alert"), Call(6, "0"));
  // Well under the 5 s limit given to MakeView, so the answer cannot have come after a wait for
  // the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(SawEvent(Kind::Warning, "The editor page called alert(), which is ignored"));
}

TEST_F(WebViewTest, KilledWebProcessFailsCallsAndAFreshPageWorks) {
  MakeView();
  webkit_web_view_terminate_web_process(view_->View());
  // The end of the process is reported through the main loop, which has to run before the next
  // call can count on it.
  ASSERT_TRUE(runUntil([&] { return SawEvent(Kind::ProcessEnded, "was ended"); }, 10s));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(std::nullopt, Call(1, "\"dead\""));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

  // The same view is used again: loading a page gives it a new web process.
  LoadFixture();
  EXPECT_EQ(std::optional<std::string>("echo:alive"), Call(1, "\"alive\""));
}

TEST_F(WebViewTest, WebProcessKilledDuringACallFailsThatCall) {
  MakeView();
  const std::vector<int> pids = webProcessIds();
  // Must stand before the thread starts: a failed ASSERT returns at once, and destroying a thread
  // that was not joined ends the whole test program.
  ASSERT_FALSE(pids.empty());
  // The page is busy for 5 s; its process dies after a moment.
  std::thread killer([pids] {
    std::this_thread::sleep_for(300ms);
    for (const int pid : pids) ::kill(pid, SIGKILL);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(std::nullopt, Call(4, "5000"));
  // The kill comes after 300 ms and the page would be busy for 5 s, so ending within 3 s shows the
  // call noticed the death.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  killer.join();
  EXPECT_TRUE(SawEvent(Kind::Error, "The editor page's process ended during a call"));
  EXPECT_TRUE(runUntil([&] { return SawEvent(Kind::ProcessEnded, "crashed"); }, 10s));
}

TEST_F(WebViewTest, NavigationStaysInsideTheEditorFolder) {
  MakeView();
  fs::create_directories(work_ / "other");
  { std::ofstream((work_ / "other/page.html").string()) << "<p>outside</p>"; }
  { std::ofstream((editor_ / "second.html").string()) << "<title>second</title>"; }

  const std::string web = "https://127.0.0.1/page";
  EXPECT_TRUE(Call(11, jsonText(web)).has_value());
  ASSERT_TRUE(runUntil([&] { return SawEvent(Kind::ExternalAddress, web); }, 5s));

  // A project file the view is sent to is handed over, not shown.
  const fs::path project = home_->Root() / "My Menu.gf";
  { std::ofstream(project.string()) << "PK"; }
  // The space in the name travels as %20, and the event must carry the plain path again.
  webkit_web_view_load_uri(view_->View(), fileUri(project).c_str());
  EXPECT_TRUE(runUntil([&] { return SawEvent(Kind::ProjectFile, project.string()); }, 5s));

  webkit_web_view_load_uri(view_->View(), fileUri(work_ / "other/page.html").c_str());
  webkit_web_view_load_uri(view_->View(), fileUri(home_->Root() / "notes.txt").c_str());
  // No event is awaited for these two loads, so the main loop simply gets time in which a wrong
  // navigation would show.
  runFor(300ms);
  // Still the fixture page, with its bridge.
  EXPECT_EQ(std::optional<std::string>("echo:stayed"), Call(1, "\"stayed\""));

  // A page inside the folder is loaded, and gets nativeApp.
  EXPECT_TRUE(Call(11, jsonText(fileUri(editor_ / "second.html"))).has_value());
  ASSERT_TRUE(runUntil(
      [&] {
        // The title may be null until the new page has set one.
        const char* title = webkit_web_view_get_title(view_->View());
        return title != nullptr && std::string(title) == "second";
      },
      5s));
}

TEST_F(WebViewTest, OnlyEditorDocumentsAreTrusted) {
  struct Case {
    const char* uri;
    const char* folder;
    bool trusted;
  };
  // Addresses are percent-encoded and folders are plain paths. editor2 shares the folder's
  // spelling as a prefix but is another folder, and %2e%2e is .. once decoded, so neither a bare
  // prefix check nor one on the encoded text would do. An empty folder contains nothing.
  const Case cases[] = {
      {"file:///w%20x/editor/", "/w x/editor", true},
      {"file:///w%20x/editor/index.html?x=1#top", "/w x/editor", true},
      {"file:///w%20x/editor/sub/page.html", "/w x/editor", true},
      {"file:///w%20x/editor2/index.html", "/w x/editor", false},
      {"file:///w%20x/editor/../secret.html", "/w x/editor", false},
      {"file:///w%20x/editor/%2e%2e/secret.html", "/w x/editor", false},
      {"file:///w%20x/editor/a%0Ab.html", "/w x/editor", false},
      {"https://127.0.0.1/w%20x/editor/", "/w x/editor", false},
      {"about:srcdoc", "/w x/editor", false},
      {"file:///w%20x/editor/index.html", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.trusted, platform::gtk::MyWebView::IsInsideFolder(c.uri, c.folder)) << c.uri;
}

TEST_F(WebViewTest, EditorChromeIsNotSelectableButInputsAre) {
  MakeView();
  EXPECT_EQ(std::optional<std::string>("none"), Call(14, "\"preview\""));
  EXPECT_NE(std::optional<std::string>("none"), Call(14, "\"field\""));
}

TEST_F(WebViewTest, ClosedBridgeAnswersLatePageCallsWithEmptyText) {
  MakeView();
  view_->ShutdownBridge();
  EXPECT_EQ(std::nullopt, Call(1, "\"late\""));
  // Call no longer gets answers, so the page writes the result into its title. The brackets make
  // an empty text visible: got[].
  view_->EvaluateInPage("document.title = 'got[' + nativeApp.getLinkCss_('x') + ']';");
  EXPECT_TRUE(runUntil(
      [&] {
        const char* title = webkit_web_view_get_title(view_->View());
        return title != nullptr && std::string(title) == "got[]";
      },
      5s));
  // The empty text came from the closed bridge itself, without asking answer_.
  EXPECT_TRUE(requests_.empty());
}

// The first file name of a dropped list decides; a list without one (links
// from a browser) is a drag without file names.
TEST(EditorDropTargetTest, TheFirstFileNameDecides) {
  using Verdict = platform::gtk::EditorDropTarget::Verdict;
  // A path is expected only with ProjectFile. Addresses that are not files are skipped, but the
  // first file decides even when a project follows it. The ending must be exactly .gf, in lower
  // case, after a name.
  const struct {
    std::vector<std::string> uris;
    Verdict::Kind kind;
    std::string path;
  } cases[] = {
      {{}, Verdict::Kind::NoFileNames, ""},
      {{"https://127.0.0.1/page.html"}, Verdict::Kind::NoFileNames, ""},
      {{"https://127.0.0.1/menu.gf", "mailto:me@127.0.0.1"}, Verdict::Kind::NoFileNames, ""},
      {{"file:///home/u/My%20Menu.gf"}, Verdict::Kind::ProjectFile, "/home/u/My Menu.gf"},
      {{"https://127.0.0.1/x", "file:///p/a.gf", "file:///p/b.gf"}, Verdict::Kind::ProjectFile, "/p/a.gf"},
      {{"file:///p/notes.txt", "file:///p/a.gf"}, Verdict::Kind::NotAProject, ""},
      {{"file:///p/menu.GF"}, Verdict::Kind::NotAProject, ""},
      {{"file:///p/menu.gf.zip"}, Verdict::Kind::NotAProject, ""},
      {{"file:///p/.gf"}, Verdict::Kind::NotAProject, ""},
  };
  for (const auto& c : cases) {
    const Verdict verdict = platform::gtk::EditorDropTarget::Judge(c.uris);
    // front() on an empty list is undefined, so the empty row gets a label of its own.
    const std::string given = c.uris.empty() ? "(none)" : c.uris.front();
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(verdict.kind)) << given;
    EXPECT_EQ(c.path, verdict.path) << given;
  }
}

// A drag from outside that offers no file-name list is refused at its drop
// and reported; a drag the page does not make is never the page's.
TEST_F(WebViewTest, ADropWithoutFileNamesIsReportedAndRefused) {
  MakeView();
  GtkWidget* widget = view_->Widget();
  for (const char* type : {"text/plain", "text/html"}) {
    GList* targets = g_list_append(nullptr, GDK_ATOM_TO_POINTER(gdk_atom_intern(type, FALSE)));
    GdkDragContext* context = gdk_drag_begin(gtk_widget_get_window(widget), targets);
    // Frees only the list's nodes; the atoms in it are not allocated memory.
    g_list_free(targets);
    ASSERT_NE(nullptr, context);
    // Without this, the report from text/plain would satisfy the check for text/html.
    events_.clear();
    gboolean handled = FALSE;
    // Emitting the signal directly runs the drop handler without a pointer or a real source
    // program.
    g_signal_emit_by_name(widget, "drag-drop", context, 10, 10, GDK_CURRENT_TIME, &handled);
    EXPECT_TRUE(handled) << type;
    EXPECT_TRUE(SawEvent(Kind::DropWithoutFiles)) << type;
    EXPECT_FALSE(SawEvent(Kind::ProjectFile)) << type;
    g_object_unref(context);
  }
  // The page is still there and answers.
  EXPECT_EQ(std::optional<std::string>("echo:after"), Call(1, "\"after\""));
}

}  // namespace
}  // namespace gf::test
