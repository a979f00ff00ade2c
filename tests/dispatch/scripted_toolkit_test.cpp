/*
 * Drives a toolkit whose user, embedded page, launcher and clipboard are played by JSON scripts,
 * and checks what the program would see of them. A test registers handlers or shows dialogs, feeds
 * scripts through AddScript and calls Drain on its own thread; that is when dialog answers,
 * events, delayed work and work from other threads are delivered. Page calls, the launcher and the
 * clipboard respond at once, without a drain. Callbacks write into vectors local to the test, and
 * the journal, a list of JSON texts, records the calls in order.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "Platform/scripted/ScriptedToolkit.h"
#include "TestTime.h"

namespace {

using gf::platform::DialogAnswer;
using gf::platform::DialogRequest;
using gf::platform::ScriptedToolkit;
using gf::platform::WindowEvent;

// A parse failure is recorded but does not stop the test: the function returns whatever value it
// holds, because gtest's fatal ASSERT form cannot be used in a function that returns a value.
Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text;
  return value;
}

std::vector<std::string> calls(const ScriptedToolkit& toolkit) {
  std::vector<std::string> out;
  for (const auto& line : toolkit.Journal()) out.push_back(parse(line)["call"].asString());
  return out;
}

DialogRequest alert(const std::string& message) {
  DialogRequest request;
  request.message = message;
  request.buttons = {"OK", "Cancel"};
  return request;
}

TEST(ScriptedToolkit, DialogsAreAnsweredOnlyWhenDrainedAndInOrder) {
  ScriptedToolkit toolkit;
  std::vector<std::string> answers;
  toolkit.ShowDialog(alert("first"), [&](const DialogAnswer& a) {
    answers.push_back("first:" + std::to_string(a.button));
    // An answer that opens the next dialog, as "Save..." opens the panel.
    DialogRequest panel;
    panel.kind = DialogRequest::Kind::SavePanel;
    panel.fileTypes = {"gf"};
    // This callback runs in a later drain, when the outer one has returned and panel is gone; it
    // may refer to answers because that lives in the test body.
    toolkit.ShowDialog(panel, [&](const DialogAnswer& b) { answers.push_back("panel:" + b.path); });
  });
  // One answer for two dialogs: the first takes it, and the panel, opened while the drain runs,
  // finds none left.
  EXPECT_EQ(toolkit.AddScript(parse(R"({"dialogs":[{"button":1}]})")), "");
  EXPECT_TRUE(answers.empty()) << "never from inside the call that showed it";

  toolkit.Drain();
  EXPECT_EQ(answers, std::vector<std::string>{"first:1"});
  EXPECT_EQ(toolkit.OpenDialogs(), 1u) << "the panel waits for its script";

  toolkit.AddScript(parse(R"({"dialogs":[{"button":0,"path":"/tmp/p.gf"}]})"));
  toolkit.Drain();
  EXPECT_EQ(answers, (std::vector<std::string>{"first:1", "panel:/tmp/p.gf"}));
  EXPECT_EQ(toolkit.OpenDialogs(), 0u);

  const auto journal = toolkit.Journal();
  // Fatal on a wrong size, since the lines below index the journal. The dialogs stand at 0 and 2,
  // so one further line follows each of them.
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(parse(journal[0])["message"], "first");
  EXPECT_EQ(parse(journal[2])["kind"], "save");
  EXPECT_EQ(parse(journal[2])["file_types"][0], "gf");
}

TEST(ScriptedToolkit, PageAnswersPerMethodCodeAfterNestedRequests) {
  ScriptedToolkit toolkit;
  std::vector<std::string> routed;
  toolkit.SetPageRequestHandler([&](const std::string& method, const std::string& argument) {
    routed.push_back(method + " " + argument);
    return std::string("{\"path\":\"/w\"}\n");
  });
  // In the raw string \" is a JSON escape, so "returns" is itself a text that holds JSON. The
  // number 5 is accepted in a script but is no text, so that call yields no answer.
  toolkit.AddScript(parse(R"({"page":{
      "14211":{"returns":"{\"response\":true}",
               "requests":[{"controller":13000,"method":13102,"params":{"path_id":13201}}]},
      "14212":{"returns":5}}})"));

  EXPECT_EQ(toolkit.CallPage(R"({"method":14211,"params":""})"), "{\"response\":true}");
  EXPECT_EQ(routed, std::vector<std::string>{
                        R"(messageDispatch {"controller":13000,"method":13102,"params":{"path_id":13201}})"});
  EXPECT_EQ(toolkit.CallPage(R"({"method":14212})"), std::nullopt) << "non-string result";
  EXPECT_EQ(toolkit.CallPage(R"({"method":14299})"), std::nullopt) << "unscripted code";
  EXPECT_EQ(toolkit.CallPage("not json"), std::nullopt);
  // The nested request is journalled before the call that caused it, and the three calls without
  // an answer are journalled too, which makes four CallPage lines.
  EXPECT_EQ(calls(toolkit), (std::vector<std::string>{"PageRequest", "CallPage", "CallPage",
                                                      "CallPage", "CallPage"}));
}

TEST(ScriptedToolkit, PageEventsReachTheHandlerAndAnEndedPageAnswersNothing) {
  ScriptedToolkit toolkit;
  std::vector<std::string> heard;
  toolkit.SetPageEventHandler([&](const gf::platform::PageEvent& event) {
    using Kind = gf::platform::PageEvent::Kind;
    heard.push_back((event.kind == Kind::ProcessEnded   ? "ended "
                     : event.kind == Kind::LoadFinished ? "loaded "
                                                        : "other ") +
                    event.text);
  });
  // The event takes effect only at the drain, so the page call right after it is still answered;
  // once "processEnded" has been delivered, the same call gives nothing.
  toolkit.AddScript(parse(R"({"page":{"14212":{"returns":"{\"response\":true}"}},
      "pageEvents":[{"kind":"processEnded","text":"crashed"}]})"));
  EXPECT_EQ(toolkit.CallPage(R"({"method":14212})"), "{\"response\":true}");
  EXPECT_TRUE(heard.empty()) << "events wait for the drain";
  toolkit.Drain();
  EXPECT_EQ(heard, std::vector<std::string>{"ended crashed"});
  EXPECT_EQ(toolkit.CallPage(R"({"method":14212})"), std::nullopt) << "the page is gone";

  // Loading a page makes calls answerable again, and the earlier entry for 14212 still applies
  // without a new script.
  toolkit.LoadPage("<html></html>", "/w/editor/index.html");
  EXPECT_EQ(toolkit.CallPage(R"({"method":14212})"), "{\"response\":true}");
  toolkit.AddScript(parse(R"({"pageEvents":[{"kind":"loadFinished"},{"kind":"warning","text":"w"}]})"));
  toolkit.Drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"ended crashed", "loaded ", "other w"}));
  const auto journal = toolkit.Journal();
  EXPECT_EQ(parse(journal[1])["call"], "PageEvent");
  EXPECT_EQ(parse(journal[1])["kind"], "processEnded");
}

TEST(ScriptedToolkit, RunOnMainWaitsForTheDrainAndShutdownReleasesWaiters) {
  ScriptedToolkit toolkit;
  std::atomic<int> wakeups{0};
  toolkit.SetWakeup([&] { ++wakeups; });

  bool ranOnMain = false;
  EXPECT_TRUE(toolkit.RunOnMain([&] { ranOnMain = toolkit.IsMainThread(); }));
  EXPECT_TRUE(ranOnMain) << "the main thread runs its own work at once";

  auto worker = std::async(std::launch::async, [&] {
    bool onMain = false;
    const bool done = toolkit.RunOnMain([&] { onMain = toolkit.IsMainThread(); });
    return done && onMain;
  });
  ASSERT_TRUE(gf::test::waitUntil([&] { return wakeups > 0; }, std::chrono::seconds(5)));
  // Exactly one, from the worker's hand-over: the direct call on the main thread above raised no
  // wakeup.
  ASSERT_EQ(wakeups.load(), 1);
  // Drain has to come before get: the worker is blocked in RunOnMain until this thread runs its
  // work, so waiting for it first would never end.
  toolkit.Drain();
  EXPECT_TRUE(worker.get());

  auto late = std::async(std::launch::async, [&] { return toolkit.RunOnMain([] {}); });
  // The second wakeup shows that the work is queued before the shutdown. Otherwise the call could
  // arrive afterwards and be refused on entry, and the release of a waiting thread would go
  // untested.
  ASSERT_TRUE(gf::test::waitUntil([&] { return wakeups >= 2; }, std::chrono::seconds(5)))
      << "the late hand-over never queued";
  toolkit.ShutdownMainQueue();
  EXPECT_FALSE(late.get()) << "aborted, never run";
  // After the shutdown even the main thread is refused, although it ran its own work directly
  // before.
  EXPECT_FALSE(toolkit.RunOnMain([] {}));
}

// A worker's posts do not wait for the drain; they run there in order with
// the waiting hand-overs, and a shut-down queue refuses them.
TEST(ScriptedToolkit, PostedWorkRunsAtTheDrainInOrderWithoutWaiting) {
  ScriptedToolkit toolkit;
  std::atomic<int> wakeups{0};
  toolkit.SetWakeup([&] { ++wakeups; });
  std::vector<std::string> order;
  auto worker = std::async(std::launch::async, [&] {
    // std::to_string turns the bool into "1" or "0", so "first 1" below says that the posted work
    // ran on the main thread.
    const bool first = toolkit.PostToMain([&] { order.push_back("first " + std::to_string(toolkit.IsMainThread())); });
    const bool second = toolkit.PostToMain([&] { order.push_back("second"); });
    return first && second && toolkit.RunOnMain([&] { order.push_back("waited"); });
  });
  ASSERT_TRUE(gf::test::waitUntil([&] { return wakeups >= 3; }, std::chrono::seconds(5)))
      << "the posts returned before any drain";
  // Three queued items, three wakeups: a post signals just as a waiting hand-over does. The third
  // is reached only if both posts returned with nothing drained.
  ASSERT_EQ(wakeups.load(), 3);
  EXPECT_TRUE(order.empty());
  toolkit.Drain();
  EXPECT_TRUE(worker.get());
  EXPECT_EQ(order, (std::vector<std::string>{"first 1", "second", "waited"}));

  toolkit.ShutdownMainQueue();
  auto refused = std::async(std::launch::async, [&] { return toolkit.PostToMain([] {}); });
  EXPECT_FALSE(refused.get());
}

// Each piece of delayed work runs when the virtual clock reaches its time;
// the clock jumps, so days of delays pass without a real wait.
TEST(ScriptedToolkit, DelayedWorkRunsInVirtualTime) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  ScriptedToolkit toolkit;
  std::vector<std::pair<std::string, milliseconds>> order;
  const auto ran = [&](const char* name) { order.emplace_back(name, toolkit.VirtualNow()); };
  // Scheduled out of order, so the expected sequence can come only from the due times. The zero
  // delay set at 1000 ms is due at 1000 ms too, and so runs before the hour at 3600000 ms.
  toolkit.RunLater(hours(1), [&] { ran("hour"); });
  toolkit.RunLater(milliseconds(1000), [&] {
    ran("second");
    toolkit.RunLater(milliseconds(0), [&] { ran("after second"); });
  });
  int rearmed = 0;
  // The lambda names itself through the std::function, which it captures by reference, so forever
  // must outlive the drain. Each run schedules the next, and the queue therefore never empties.
  std::function<void()> forever = [&] {
    ++rearmed;
    toolkit.RunLater(hours(24), forever);
  };
  toolkit.RunLater(hours(2), forever);

  toolkit.Drain();
  const std::vector<std::pair<std::string, milliseconds>> expected = {
      {"second", milliseconds(1000)}, {"after second", milliseconds(1000)}, {"hour", hours(1)}};
  ASSERT_GE(order.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(order[i].first, expected[i].first) << i;
    EXPECT_EQ(order[i].second.count(), expected[i].second.count()) << order[i].first;
  }
  EXPECT_GT(rearmed, 100) << "work that re-arms itself runs until the bound";
  // The first run is at 2 h and each later one 24 h on, so 101 runs would end at 2 + 24 * 100 =
  // 2402 h. The clock stays at the last piece of work that ran.
  EXPECT_EQ(toolkit.VirtualNow(), hours(2) + hours(24) * (rearmed - 1));
  EXPECT_EQ(toolkit.Journal().back(), R"({"call":"DrainLimitReached"})");
}

TEST(ScriptedToolkit, UserEventsSetControlsAndReachTheWindowHandler) {
  ScriptedToolkit toolkit;
  std::vector<std::string> seen;
  // The handler reads the control during the event, so "log=1" shows that the event's value is
  // stored before the handler is called.
  toolkit.SetWindowHandler("preferences", [&](const WindowEvent& event) {
    seen.push_back(event.kind + ":" + event.control + "=" +
                   toolkit.ControlValue(event.window, event.control));
  });
  toolkit.SetControlValue("preferences", "log", "0");
  toolkit.AddScript(parse(R"({"events":[
      {"window":"preferences","event":"action","control":"log","value":"1"},
      {"window":"nowhere","event":"key"}]})"));
  toolkit.Drain();
  EXPECT_EQ(seen, std::vector<std::string>{"action:log=1"});
  const auto journal = toolkit.Journal();
  EXPECT_EQ(parse(journal.back())["handled"], false);
}

// A list's selection set by the program reports nothing; the user's rows
// are kept as the events name them; a typed password is journalled masked.
TEST(ScriptedToolkit, ListRowsDefaultButtonsAndTypedTextReplay) {
  ScriptedToolkit toolkit;
  std::vector<std::string> seen;
  toolkit.SetWindowHandler("settings", [&](const WindowEvent& event) {
    seen.push_back(event.kind + ":" + event.control + " row " +
                   std::to_string(toolkit.SelectedListRow("settings", "sites")));
  });
  // Repeated calls on a list add rows, so these three leave rows 0 to 2.
  for (const char* site : {"one", "two", "three"}) toolkit.SetControlValue("settings", "sites", site);
  const struct {
    int row;
    int selected;
  } picks[] = {{1, 1}, {3, -1}, {-4, -1}, {2, 2}};
  // The order matters: 3 is one past the last row and has to clear the 1 chosen before it, not
  // keep it. -4 gives -1 as well.
  for (const auto& pick : picks) {
    toolkit.SelectListRow("settings", "sites", pick.row);
    EXPECT_EQ(toolkit.SelectedListRow("settings", "sites"), pick.selected) << pick.row;
  }
  EXPECT_TRUE(seen.empty());

  toolkit.SetDefaultControl("publish", "retry");
  // Row 9 does not exist, so it clears the selection; the change event carries no row and leaves
  // it at -1. The handler sees the new row because it is stored first.
  toolkit.AddScript(parse(R"({"events":[
      {"window":"settings","event":"select","control":"sites","row":0},
      {"window":"settings","event":"double","control":"sites","row":1},
      {"window":"settings","event":"select","control":"sites","row":9},
      {"window":"settings","event":"change","control":"user_pass","value":"secret-pw"}]})"));
  toolkit.Drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"select:sites row 0", "double:sites row 1",
                                            "select:sites row -1", "change:user_pass row -1"}));
  EXPECT_EQ(toolkit.ControlValue("settings", "user_pass"), "secret-pw");
  toolkit.SelectListRow("settings", "sites", 2);
  toolkit.SetControlValue("settings", "sites", "");
  EXPECT_EQ(toolkit.SelectedListRow("settings", "sites"), -1) << "an emptied list keeps no row";

  bool sawDefault = false;
  for (const auto& line : toolkit.Journal()) {
    EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;
    const Json::Value entry = parse(line);
    if (entry["call"] == "SetDefaultControl")
      sawDefault = entry["window"] == "publish" && entry["control"] == "retry";
  }
  EXPECT_TRUE(sawDefault);
}

// As on a desktop: the active window that is hidden stops being active,
// reported after the call and before what the user does next.
TEST(ScriptedToolkit, HidingTheActiveWindowReportsItsResign) {
  ScriptedToolkit toolkit;
  std::vector<std::string> seen;
  for (const char* window : {"settings", "preferences"})
    toolkit.SetWindowHandler(window, [&](const WindowEvent& event) {
      seen.push_back(event.window + " " + event.kind);
    });
  // Showing a window makes it the active one, so settings takes over from preferences. That change
  // reports nothing: seen ends up without a resign of preferences.
  toolkit.ShowWindow("preferences");
  toolkit.ShowWindow("settings");
  toolkit.HideWindow("preferences");  // not the active one
  toolkit.AddScript(parse(R"({"events":[{"window":"settings","event":"action","control":"log_in"}]})"));
  toolkit.HideWindow("settings");
  // The state changes at once; only the report waits for the drain, where it precedes the action
  // scripted before the hiding.
  EXPECT_FALSE(toolkit.IsWindowActive("settings"));
  EXPECT_TRUE(seen.empty());
  toolkit.Drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"settings resign", "settings action"}));
}

// A withdrawn dialog closes unanswered; others stay and take the answers.
TEST(ScriptedToolkit, ClosingADialogByNameDropsItWithoutAnAnswer) {
  ScriptedToolkit toolkit;
  std::vector<std::string> answered;
  DialogRequest confirm = alert("Do you want to cancel the upload?");
  confirm.name = "publish_cancel";
  toolkit.ShowDialog(confirm, [&](const DialogAnswer&) { answered.push_back("confirm"); });
  toolkit.ShowDialog(alert("other"), [&](const DialogAnswer&) { answered.push_back("other"); });
  toolkit.CloseDialog("");
  toolkit.CloseDialog("elsewhere");
  EXPECT_EQ(toolkit.OpenDialogs(), 2u);
  toolkit.CloseDialog("publish_cancel");
  EXPECT_EQ(toolkit.OpenDialogs(), 1u);
  // One answer for the one dialog left: had the withdrawn dialog still taken it, "other" would
  // have gone unanswered.
  toolkit.AddScript(parse(R"({"dialogs":[{"button":1}]})"));
  toolkit.Drain();
  EXPECT_EQ(answered, std::vector<std::string>{"other"});
  // Two shows and the two closes without effect take indexes 0 to 3, so a close that finds nothing
  // is journalled too.
  const Json::Value closed = parse(toolkit.Journal()[4]);
  EXPECT_EQ(closed["call"], "CloseDialog");
  EXPECT_EQ(closed["closed"], 1);
}

TEST(ScriptedToolkit, MenuChoicesReachOnlyListedItems) {
  ScriptedToolkit toolkit;
  std::vector<int> chosen;
  // The tags 4 and 7 are what the callback receives, not positions in the list. Tag 9 belongs to
  // no item, so that choice does not get to the callback.
  toolkit.SetMenuItems("recent", {{"a.gf", 4, "", ""}, {"b.gf", 7, "", ""}},
                       [&](int tag) { chosen.push_back(tag); });
  toolkit.AddScript(parse(R"({"menu":[{"menu":"recent","tag":7},{"menu":"recent","tag":9}]})"));
  toolkit.Drain();
  EXPECT_EQ(chosen, std::vector<int>{7});
}

TEST(ScriptedToolkit, LauncherAndClipboardFollowTheScript) {
  ScriptedToolkit toolkit;
  EXPECT_TRUE(toolkit.OpenFile("/tmp/x.pdf", ""));
  // Launcher and clipboard settings apply as soon as the script is added. A member that a later
  // script leaves out keeps its value, as "copied" does below.
  toolkit.AddScript(parse(R"({"launcher":{"fails":true},"clipboard":"copied"})"));
  EXPECT_FALSE(toolkit.OpenFile("/tmp/x.pdf", "firefox"));
  std::string reason;
  EXPECT_FALSE(toolkit.OpenUrl("https://127.0.0.1/", &reason));
  EXPECT_EQ(reason, "The launcher was scripted to fail.");
  toolkit.AddScript(parse(R"({"launcher":{"fails":true,"reason":"gone"}})"));
  EXPECT_FALSE(toolkit.OpenFile("/tmp/x.pdf", "", &reason));
  EXPECT_EQ(reason, "gone");
  EXPECT_EQ(toolkit.ClipboardText(), "copied");
  toolkit.SetClipboardText("mine");
  EXPECT_EQ(toolkit.ClipboardText(), "mine");
}

TEST(ScriptedToolkit, MalformedScriptsAreRefusedWhole) {
  // The exact error texts are part of the contract. The "bogus" row pairs a valid dialog answer
  // with an unknown member, to show that the good part is not taken when another part is bad.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"[1]", "a script must be an object"},
      {R"({"dialogs":{}})", "\"dialogs\" must be an array"},
      {R"({"dialogs":[1]})", "every entry of \"dialogs\" must be an object"},
      {R"({"page":{"abc":{}}})", "\"page\" keys must be script method codes"},
      {R"({"page":{"14200":"x"}})", "each \"page\" entry must be an object"},
      {R"({"events":[{"window":"w"}]})", "an event needs the texts \"window\" and \"event\""},
      {R"({"menu":[{"menu":"m","tag":"1"}]})",
       "a menu choice needs the text \"menu\" and the integer \"tag\""},
      {R"({"launcher":{"fails":"yes"}})", "\"launcher\" must be {\"fails\": bool, \"reason\": text}"},
      {R"({"launcher":{"reason":1}})", "\"launcher\" must be {\"fails\": bool, \"reason\": text}"},
      {R"({"dialogs":[{}],"bogus":1})", "unknown script member \"bogus\""},
      {R"({"events":[{"window":"w","event":"select","row":"1"}]})",
       "an event's \"row\" must be an integer"},
      {R"({"pageEvents":[{"kind":"exploded"}]})", "a page event needs a known \"kind\""},
      {R"({"pageEvents":[{"kind":"error","text":5}]})", "a page event's \"text\" must be a text"},
  };
  for (const auto& c : cases) {
    ScriptedToolkit toolkit;
    EXPECT_EQ(toolkit.AddScript(parse(c.script)), c.error) << c.script;
    // A dialog without an answer stays open through the drain; an answer kept from the refused
    // script would close it and bring the count to 0.
    toolkit.ShowDialog(alert("x"), [](const DialogAnswer&) {});
    toolkit.Drain();
    EXPECT_EQ(toolkit.OpenDialogs(), 1u) << c.script << ": nothing of it was taken";
  }
}

}  // namespace
