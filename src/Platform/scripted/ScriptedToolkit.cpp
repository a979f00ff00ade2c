/*
 * Plays a desktop toolkit without a desktop: calls are written to a journal as JSON lines, and the
 * user's side comes from scripts. AddScript checks a script and fills queues of answers, events
 * and choices. Drain then takes one thing at a time from those queues, the queued work and the
 * timers, which run on a virtual clock. The mutex lock_ guards the shared state; handlers,
 * callbacks and the journal sink are taken out under it and called after its release, because they
 * may call back in and the mutex is not recursive.
 */
#include "Platform/scripted/ScriptedToolkit.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <json/reader.h>
#include <json/writer.h>

#include "Platform/ControlRules.h"
#include "Platform/PanelRules.h"

namespace gf::platform {
namespace {

// Enough for any real flow; work that keeps re-arming itself stops here.
constexpr int kMaxDrainSteps = 10000;

// The message the editor page dispatches as its last start-up step.
constexpr int kPageSetUpReceiver = 14000;
constexpr int kPageSetUpMessage = 14101;

// What a failed launch reports when the script gives no reason.
const char* const kScriptedLaunchFailure = "The launcher was scripted to fail.";
// Caps the "clicks" of a scripted answer: 250 is played as 100.
constexpr int kMaxCheckboxClicks = 100;

// Without indentation the whole value fits on one line, which keeps a journal entry to one line.
// With emitUTF8, letters outside ASCII are written as they are and not as escapes.
std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// The jsoncpp reader can throw, for instance on nesting past its depth limit, besides returning
// false; both end as false here.
bool parseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

const char* kindName(DialogRequest::Kind kind) {
  switch (kind) {
    case DialogRequest::Kind::Alert: return "alert";
    case DialogRequest::Kind::OpenPanel: return "open";
    case DialogRequest::Kind::SavePanel: return "save";
    case DialogRequest::Kind::FolderPanel: return "folder";
  }
  return "unknown";
}

// The names page events go by in scripts and in the journal.
const std::pair<const char*, PageEvent::Kind> kPageEventNames[] = {
    {"loadStarted", PageEvent::Kind::LoadStarted},
    {"loadFinished", PageEvent::Kind::LoadFinished},
    {"externalAddress", PageEvent::Kind::ExternalAddress},
    {"projectFile", PageEvent::Kind::ProjectFile},
    {"dropWithoutFiles", PageEvent::Kind::DropWithoutFiles},
    {"editCommand", PageEvent::Kind::EditCommand},
    {"warning", PageEvent::Kind::Warning},
    {"error", PageEvent::Kind::Error},
    {"processEnded", PageEvent::Kind::ProcessEnded},
};

// Empty for a name that is not a text or is not in the table; the match is exact, including case.
std::optional<PageEvent::Kind> pageEventKind(const Json::Value& name) {
  if (!name.isString()) return std::nullopt;
  for (const auto& [text, kind] : kPageEventNames)
    if (name.asString() == text) return kind;
  return std::nullopt;
}

// Starts as an array value so that no texts give [] and not null.
Json::Value textList(const std::vector<std::string>& texts) {
  Json::Value list(Json::arrayValue);
  for (const auto& text : texts) list.append(text);
  return list;
}

// Leaves an empty text out, so the journal does not tell "empty" from "not set".
void putIfSet(Json::Value& object, const char* key, const std::string& text) {
  if (!text.empty()) object[key] = text;
}

// Returns an error text, or "" when the list is in order. An empty array passes.
std::string checkList(const Json::Value& list, const char* name) {
  if (!list.isArray()) return std::string("\"") + name + "\" must be an array";
  for (const auto& item : list)
    if (!item.isObject()) return std::string("every entry of \"") + name + "\" must be an object";
  return {};
}

// Looks through a whole script before AddScript changes anything, so a refused script has no
// effect at all. It returns the first error found, or "". An unknown member is an error too, which
// makes a misspelt name show up instead of being ignored.
std::string checkScript(const Json::Value& script) {
  if (!script.isObject()) return "a script must be an object";
  for (const auto& name : script.getMemberNames()) {
    const Json::Value& part = script[name];
    std::string error;
    if (name == "dialogs" || name == "events" || name == "menu" || name == "pageEvents" ||
        name == "menubar") {
      error = checkList(part, name.c_str());
      if (error.empty() && name == "events")
        for (const auto& event : part) {
          // Reading a missing member of a const value gives null, so an event without "window"
          // fails this test just as one with a number there does.
          if (!event["window"].isString() || !event["event"].isString())
            return "an event needs the texts \"window\" and \"event\"";
          if ((event.isMember("item") && !event["item"].isInt()) ||
              (event.isMember("identity") && !event["identity"].isString()))
            return "an event's \"item\" must be an integer and its \"identity\" a text";
          if (event.isMember("row") && !event["row"].isInt())
            return "an event's \"row\" must be an integer";
        }
      if (error.empty() && name == "pageEvents")
        for (const auto& event : part) {
          if (!pageEventKind(event["kind"])) return "a page event needs a known \"kind\"";
          if (event.isMember("text") && !event["text"].isString())
            return "a page event's \"text\" must be a text";
        }
      // Exactly one member is allowed, so UseMenuBarOnce has no two wishes to choose between:
      // {"show": "File", "key": "F1"} is refused.
      if (error.empty() && name == "menubar")
        for (const auto& use : part)
          if (use.size() != 1 ||
              !(use["show"].isString() || use["choose"].isString() || use["key"].isString()))
            return "a menu bar use is one of {\"show\": title}, {\"choose\": command}, "
                   "{\"key\": accelerator}";
      if (error.empty() && name == "menu")
        for (const auto& choice : part)
          if (!choice["menu"].isString() || !choice["tag"].isInt())
            return "a menu choice needs the text \"menu\" and the integer \"tag\"";
    } else if (name == "page") {
      if (!part.isObject()) return "\"page\" must be an object";
      for (const auto& code : part.getMemberNames()) {
        // Digits only, and at most nine of them, so the std::stoi in AddScript can neither throw
        // nor overflow an int: 999999999 fits, while a ten-digit code might not.
        if (code.empty() || code.find_first_not_of("0123456789") != std::string::npos ||
            code.size() > 9)
          return "\"page\" keys must be script method codes";
        if (!part[code].isObject()) return "each \"page\" entry must be an object";
        // CallPage later sends these entries to the application as requests, so they have to be
        // objects as well.
        if (part[code].isMember("requests")) {
          error = checkList(part[code]["requests"], "requests");
          if (!error.empty()) return error;
        }
      }
    } else if (name == "screen") {
      if (!part.isObject()) return "\"screen\" must be an object";
      for (const char* key : {"x", "y", "width", "height"})
        if (!part[key].isInt()) return "\"screen\" needs the integers x, y, width and height";
    } else if (name == "launcher") {
      if (!part.isObject() || (part.isMember("fails") && !part["fails"].isBool()) ||
          (part.isMember("reason") && !part["reason"].isString()))
        return "\"launcher\" must be {\"fails\": bool, \"reason\": text}";
    } else if (name == "clipboard") {
      if (!part.isString()) return "\"clipboard\" must be a text";
    } else if (name == "browsers") {
      error = checkList(part, "browsers");
      if (error.empty())
        for (const auto& browser : part)
          for (const char* key : {"name", "icon", "version", "path"})
            if (browser.isMember(key) && !browser[key].isString())
              return "a browser's \"name\", \"icon\", \"version\" and \"path\" are texts";
    } else {
      return "unknown script member \"" + name + "\"";
    }
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace

// One piece of queued work, shared by the queue and, for RunOnMain, the caller waiting for it. The
// two flags are separate because shutdown may give up work that has not begun but must wait for
// work that has. Both are read and changed under lock_.
struct ScriptedToolkit::SyncWork {
  std::function<void()> work;
  bool started = false;
  bool finished = false;
};

// The thread that constructs the toolkit counts as the main thread from then on, so build it on
// the thread that will call Drain.
ScriptedToolkit::ScriptedToolkit() : mainThread_(std::this_thread::get_id()) {}

ScriptedToolkit::~ScriptedToolkit() { ShutdownMainQueue(); }

// Returns an error text, or "" when the script was taken. Dialog answers, events and choices are
// added behind those still waiting, so scripts play one after another. Screen, launcher, clipboard
// and browsers replace the earlier setting, and a page entry replaces the one with the same code.
std::string ScriptedToolkit::AddScript(const Json::Value& script) {
  const std::string error = checkScript(script);
  if (!error.empty()) return error;
  std::lock_guard<std::mutex> guard(lock_);
  // A member that the script lacks reads as null, and looping over null does nothing, so these
  // lines need no test for presence.
  for (const auto& answer : script["dialogs"]) dialogAnswers_.push_back(answer);
  for (const auto& event : script["events"]) events_.push_back(event);
  for (const auto& choice : script["menu"]) menuChoices_.push_back(choice);
  for (const auto& event : script["pageEvents"]) pageEvents_.push_back(event);
  for (const auto& use : script["menubar"]) menuBarUses_.push_back(use);
  if (script.isMember("screen"))
    workArea_ = Frame{script["screen"]["x"].asInt(), script["screen"]["y"].asInt(),
                      script["screen"]["width"].asInt(), script["screen"]["height"].asInt()};
  const Json::Value& page = script["page"];
  // Codes turn into numbers here, so "07" and "7" name the same entry and the one stored later
  // wins.
  for (const auto& code : page.getMemberNames()) pageScript_[std::stoi(code)] = page[code];
  if (script.isMember("launcher")) {
    // A launcher member is taken as a whole: {"reason": "x"} without "fails" sets the launcher
    // back to succeeding.
    launcherFails_ = script["launcher"].get("fails", false).asBool();
    launcherReason_ = script["launcher"].get("reason", kScriptedLaunchFailure).asString();
  }
  if (script.isMember("clipboard")) clipboard_ = script["clipboard"].asString();
  if (script.isMember("browsers")) {
    browsers_.clear();
    for (const auto& browser : script["browsers"])
      browsers_.push_back(BrowserInfo{browser.get("name", "").asString(), browser.get("icon", "").asString(),
                                      browser.get("version", "").asString(), browser.get("path", "").asString()});
  }
  return {};
}

// Takes lock_ itself, so a caller must not hold it. The line is in the journal before the sink
// hears of it, and the sink runs outside the lock, so it may read the journal. "call" is set last
// and replaces a detail of that name.
void ScriptedToolkit::Record(const std::string& call, Json::Value details) {
  details["call"] = call;
  const std::string line = compact(details);
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> guard(lock_);
    journal_.push_back(line);
    sink = journalSink_;
  }
  if (sink) sink(line);
}

// The wakeup runs on the thread that queued the work, not on the main thread, so it must be fit to
// be called from there. It is meant to get Drain called.
void ScriptedToolkit::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> guard(lock_);
  wakeup_ = std::move(wakeup);
}

// The sink runs on whichever thread makes the recorded call.
void ScriptedToolkit::SetJournalSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> guard(lock_);
  journalSink_ = std::move(sink);
}

// A copy, because other threads may add lines as soon as the lock is released.
std::vector<std::string> ScriptedToolkit::Journal() const {
  std::lock_guard<std::mutex> guard(lock_);
  return journal_;
}

// A panel whose choice is still being checked is out of the queue and not counted; it counts again
// once the check refuses the choice.
size_t ScriptedToolkit::OpenDialogs() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dialogs_.size();
}

bool ScriptedToolkit::TerminateRequested() const {
  std::lock_guard<std::mutex> guard(lock_);
  return terminateRequested_;
}

// This clock moves only when RunOneTimer takes a timer that is due later; real time plays no part.
std::chrono::milliseconds ScriptedToolkit::VirtualNow() const {
  std::lock_guard<std::mutex> guard(lock_);
  return now_;
}

// ---- main queue ----------------------------------------------------------

bool ScriptedToolkit::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

// Returns once the work is done; false means that shutdown came first and it did not run. On the
// main thread the work runs at once, since waiting for the queue there would block the thread that
// empties it. From another thread the call lasts until RunOneTask has run the task.
bool ScriptedToolkit::RunOnMain(std::function<void()> work) {
  if (IsMainThread()) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The lock covers only this test and is released before the work runs, as the work may use
      // the toolkit.
      if (shutdown_) return false;
    }
    work();
    return true;
  }
  auto sync = std::make_shared<SyncWork>();
  sync->work = std::move(work);
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutdown_) return false;
    tasks_.push_back(sync);
    wakeup = wakeup_;
  }
  // Called after the task is queued and the lock released, so a wakeup that drains at once finds
  // the task.
  if (wakeup) wakeup();
  std::unique_lock<std::mutex> guard(lock_);
  // Once started the work may use the caller's data: wait for its end even
  // during shutdown.
  syncDone_.wait(guard, [&] { return sync->finished || (shutdown_ && !sync->started); });
  // Still false here only if shutdown dropped the work before it started.
  return sync->finished;
}

// From another thread this does not wait: true means queued, and a later shutdown can still drop
// the work. On the main thread the work has already run when the call returns. In both cases false
// means the queue was shut down.
bool ScriptedToolkit::PostToMain(std::function<void()> work) {
  if (IsMainThread()) return RunOnMain(std::move(work));
  auto posted = std::make_shared<SyncWork>();
  posted->work = std::move(work);
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutdown_) return false;
    tasks_.push_back(posted);
    wakeup = wakeup_;
  }
  if (wakeup) wakeup();
  return true;
}

// The due time counts from the virtual clock: at 500 ms a delay of 200 gives 700. A negative delay
// counts as 0, though the journal shows it as given. After shutdown the work is dropped without a
// journal line.
void ScriptedToolkit::RunLater(std::chrono::milliseconds delay, std::function<void()> work) {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutdown_) return;
    timers_.push_back(Timer{now_ + std::max(delay, std::chrono::milliseconds(0)),
                            timerSequence_++, std::move(work)});
    if (!IsMainThread()) wakeup = wakeup_;
  }
  Json::Value details;
  details["delay_ms"] = static_cast<Json::Int64>(delay.count());
  Record("RunLater", details);
  if (wakeup) wakeup();
}

// Drops what has not started, and the notice lets callers waiting for such work return false. Work
// that is already running goes on, and its caller keeps waiting until RunOneTask marks it
// finished.
void ScriptedToolkit::ShutdownMainQueue() {
  std::lock_guard<std::mutex> guard(lock_);
  shutdown_ = true;
  tasks_.clear();
  timers_.clear();
  syncDone_.notify_all();
}

bool ScriptedToolkit::RunOneTask() {
  std::shared_ptr<SyncWork> sync;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (tasks_.empty()) return false;
    sync = tasks_.front();
    tasks_.pop_front();
    // Set in the same locked section that takes the task off the queue. Otherwise shutdown could
    // come in between, and the caller would leave while the work still uses its data.
    sync->started = true;
  }
  sync->work();
  std::lock_guard<std::mutex> guard(lock_);
  // Changed under the lock so that a waiting caller cannot miss it between testing the flags and
  // going to sleep.
  sync->finished = true;
  syncDone_.notify_all();
  return true;
}

// Jumps the clock to the earliest due time instead of waiting for it. With the clock at 100 and
// timers due at 300 and 250, the one at 250 runs first and the clock then reads 250.
bool ScriptedToolkit::RunOneTimer() {
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (timers_.empty()) return false;
    // Timers due at the same moment run in the order they were set, which the sequence number
    // decides.
    const auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    now_ = std::max(now_, next->due);
    // The work is moved out and its timer erased before it runs, because it may set timers itself
    // and so change the list.
    work = std::move(next->work);
    timers_.erase(next);
  }
  work();
  return true;
}

// The order of these steps is a rule of the scripts. After each step the search starts again with
// queued work, so work and dialog answers go ahead of the next event, and a timer fires only when
// nothing else can move. That is also why virtual time stands still while anything is left to
// play. A dialog without a scripted answer stays open and does not hold up the rest.
void ScriptedToolkit::Drain() {
  for (int step = 0; step < kMaxDrainSteps; ++step) {
    if (RunOneTask() || AnswerOneDialog() || ApplyOneEvent() || ApplyOnePageEvent() ||
        ChooseOneMenuItem() || UseMenuBarOnce() || RunOneTimer())
      continue;
    return;
  }
  // Written after 10000 steps that each did something, even if the last one happened to empty the
  // queues.
  Record("DrainLimitReached");
}

// ---- dialogs -------------------------------------------------------------

void ScriptedToolkit::ShowDialog(const DialogRequest& request, DialogCallback onAnswer) {
  // Only records and queues the dialog; onAnswer runs later, from Drain, and not within this call.
  // "kind" and "sheet" are in each line, while the other details appear only when the request sets
  // them.
  Json::Value details;
  details["kind"] = kindName(request.kind);
  putIfSet(details, "name", request.name);
  details["sheet"] = request.sheet;
  putIfSet(details, "title", request.title);
  putIfSet(details, "message", request.message);
  putIfSet(details, "informative", request.informative);
  if (!request.buttons.empty()) details["buttons"] = textList(request.buttons);
  putIfSet(details, "icon", request.icon);
  if (!request.checkboxLabel.empty()) {
    details["checkbox"] = request.checkboxLabel;
    details["checkbox_state"] = request.checkboxState;
  }
  if (!request.fileTypes.empty()) details["file_types"] = textList(request.fileTypes);
  if (!request.mimeTypes.empty()) details["mime_types"] = textList(request.mimeTypes);
  putIfSet(details, "file_name", request.fileName);
  putIfSet(details, "prompt", request.prompt);
  putIfSet(details, "directory", request.directory);
  if (request.canCreateFolders) details["can_create_folders"] = true;
  if (request.extraWidth != 0) details["extra_width"] = request.extraWidth;
  Record("ShowDialog", details);
  std::lock_guard<std::mutex> guard(lock_);
  dialogs_.push_back(OpenDialog{request, std::move(onAnswer)});
}

// Takes all open dialogs of this name away without calling their onAnswer. An empty name closes
// none, so unnamed dialogs cannot be closed this way; the journal then shows "closed" as 0.
void ScriptedToolkit::CloseDialog(const std::string& name) {
  std::deque<OpenDialog> closed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!name.empty()) {
      const auto named = [&](const OpenDialog& dialog) { return dialog.request.name == name; };
      for (const auto& dialog : dialogs_)
        if (named(dialog)) closed.push_back(dialog);
      dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(), named), dialogs_.end());
    }
  }
  Json::Value details;
  details["name"] = name;
  details["closed"] = static_cast<Json::UInt64>(closed.size());
  Record("CloseDialog", details);
  // The callbacks go out of the lock: they may hold what calls back here.
}

// Pairs the oldest open dialog with the oldest scripted answer, without comparing names or kinds,
// so the answers must stand in the order the dialogs appear. When either is missing nothing is
// used up, and an answer can wait for a later dialog.
bool ScriptedToolkit::AnswerOneDialog() {
  OpenDialog dialog;
  Json::Value script;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (dialogs_.empty() || dialogAnswers_.empty()) return false;
    dialog = std::move(dialogs_.front());
    dialogs_.pop_front();
    script = dialogAnswers_.front();
    dialogAnswers_.pop_front();
  }
  DialogAnswer answer;
  // checkScript only makes sure that an answer is an object. A missing or mistyped member
  // therefore falls back here: button 0, an unticked checkbox, an empty path.
  answer.button = script.get("button", 0).isInt() ? script.get("button", 0).asInt() : 0;
  answer.checkbox = script.get("checkbox", false).isBool() && script["checkbox"].asBool();
  answer.path = script.get("path", "").isString() ? script["path"].asString() : std::string();
  // As the save panel does before it asks about replacing a file.
  if (dialog.request.kind == DialogRequest::Kind::SavePanel && answer.button == 0)
    answer.path = withRequiredType(answer.path, dialog.request.fileTypes);
  // Comes before the answer is recorded because it replaces answer.checkbox with the state the
  // clicks lead to; the CheckboxClick lines thus stand before the DialogAnswer line.
  ClickCheckbox(dialog.request, script, answer);
  Json::Value details;
  details["button"] = answer.button;
  details["checkbox"] = answer.checkbox;
  putIfSet(details, "path", answer.path);
  Record("DialogAnswer", details);
  // Button 0 accepts a panel, so only then is there a choice to check. Any other button, and any
  // alert, goes straight to onAnswer.
  if (dialog.request.kind != DialogRequest::Kind::Alert && answer.button == 0 &&
      dialog.request.check) {
    CheckPanelChoice(std::move(dialog), answer);
    return true;
  }
  if (dialog.onAnswer) dialog.onAnswer(answer);
  return true;
}

// The panel stays open while its owner checks the choice; kept, it takes
// the next scripted answer again.
void ScriptedToolkit::CheckPanelChoice(OpenDialog dialog, const DialogAnswer& answer) {
  // Held by shared pointers because the check may decide after this function has returned, and
  // because a std::function needs a callback that can be copied.
  auto held = std::make_shared<OpenDialog>(std::move(dialog));
  auto decided = std::make_shared<bool>(false);
  // A copy, because refusing a choice moves the dialog out of held and would otherwise take the
  // check away while it is still running.
  const PanelCheck check = held->request.check;
  check(answer.path, [this, held, decided, answer](bool accept) {
    // Only the first decision counts; a second one would answer the dialog twice or queue an
    // emptied one.
    if (*decided) return;
    *decided = true;
    Json::Value details;
    details["accept"] = accept;
    Record("PanelCheck", details);
    if (accept) {
      if (held->onAnswer) held->onAnswer(answer);
      return;
    }
    // Goes back to the front, so that this panel and not a later dialog takes the next scripted
    // answer.
    std::lock_guard<std::mutex> guard(lock_);
    dialogs_.push_front(std::move(*held));
  });
}

// "clicks" toggles the checkbox that often from its first state; without
// it a "checkbox" other than the first state is one click.
void ScriptedToolkit::ClickCheckbox(const DialogRequest& request, const Json::Value& script,
                                    DialogAnswer& answer) {
  // Without a checkbox nothing is clicked, and the scripted value stays in the answer as it is.
  if (request.checkboxLabel.empty()) return;
  // A "clicks" count wins over "checkbox". From a first state of true, 3 clicks give false, true,
  // false; each is recorded and reported, and the answer ends as false even if the script says
  // "checkbox": true.
  int clicks = answer.checkbox != request.checkboxState ? 1 : 0;
  if (script.isMember("clicks") && script["clicks"].isInt())
    clicks = std::min(std::max(script["clicks"].asInt(), 0), kMaxCheckboxClicks);
  bool state = request.checkboxState;
  for (int click = 0; click < clicks; ++click) {
    state = !state;
    Json::Value details;
    details["state"] = state;
    Record("CheckboxClick", details);
    if (request.onCheckboxToggled) request.onCheckboxToggled(state);
  }
  answer.checkbox = state;
}

// ---- windows, menus, clipboard, launcher -----------------------------------

void ScriptedToolkit::ShowHelpWindow(const HelpWindowRequest& request) {
  Json::Value details;
  details["headline"] = request.headline;
  details["message"] = request.message;
  details["link_text"] = request.linkText;
  details["link_url"] = request.linkUrl;
  details["ok"] = request.okText;
  Record("ShowHelpWindow", details);
  std::lock_guard<std::mutex> guard(lock_);
  // The help window goes by the name "help" in the same maps as the others, so scripts and the
  // visibility calls can use that name.
  hiddenWindows_["help"] = false;
  activeWindow_ = "help";
}

// Makes the window visible and active at once but queues no "key" event for it, nor a "resign" for
// the window active before. Handlers hear of those only from a scripted event or from HideWindow.
void ScriptedToolkit::ShowWindow(const std::string& window) {
  Json::Value details;
  details["window"] = window;
  Record("ShowWindow", details);
  std::lock_guard<std::mutex> guard(lock_);
  hiddenWindows_[window] = false;
  activeWindow_ = window;
}

void ScriptedToolkit::HideWindow(const std::string& window) {
  Json::Value details;
  details["window"] = window;
  Record("HideWindow", details);
  std::lock_guard<std::mutex> guard(lock_);
  hiddenWindows_[window] = true;
  if (activeWindow_ != window) return;
  activeWindow_.clear();
  // The active window that goes stops being active, as the desktop reports
  // it: after this call, before anything else the user does. Nobody hears
  // it from a window without a handler.
  const auto handler = windowHandlers_.find(window);
  if (handler == windowHandlers_.end() || !handler->second) return;
  Json::Value resign;
  resign["window"] = window;
  resign["event"] = "resign";
  events_.push_front(resign);
}

// A window that was neither shown nor hidden so far counts as hidden, except "main", which counts
// as visible from the start.
bool ScriptedToolkit::IsWindowVisible(const std::string& window) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = hiddenWindows_.find(window);
  return found == hiddenWindows_.end() ? window == "main" : !found->second;
}

bool ScriptedToolkit::IsWindowActive(const std::string& window) {
  std::lock_guard<std::mutex> guard(lock_);
  return activeWindow_ == window;
}

// A minimised window stops being active but still counts as visible, and unlike HideWindow this
// queues no "resign" event.
void ScriptedToolkit::MinimiseWindow(const std::string& window) {
  Json::Value details;
  details["window"] = window;
  Record("MinimiseWindow", details);
  std::lock_guard<std::mutex> guard(lock_);
  if (activeWindow_ == window) activeWindow_.clear();
}

// Until SetWindowFrame is called for a window, it reports 1200 by 800 at (40, 40).
Frame ScriptedToolkit::WindowFrame(const std::string& window) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = frames_.find(window);
  return found != frames_.end() ? found->second : Frame{40, 40, 1200, 800};
}

namespace {
Json::Value frameJson(const Frame& frame) {
  Json::Value value(Json::objectValue);
  value["x"] = frame.x;
  value["y"] = frame.y;
  value["width"] = frame.width;
  value["height"] = frame.height;
  return value;
}
}  // namespace

void ScriptedToolkit::SetWindowFrame(const std::string& window, const Frame& frame) {
  Json::Value details = frameJson(frame);
  details["window"] = window;
  Record("SetWindowFrame", details);
  std::lock_guard<std::mutex> guard(lock_);
  frames_[window] = frame;
}

// There is one work area for all windows, so the window name is ignored.
Frame ScriptedToolkit::WorkArea(const std::string&) {
  std::lock_guard<std::mutex> guard(lock_);
  return workArea_;
}

// Replaces the whole bar together with its handlers; nothing of an earlier bar stays.
void ScriptedToolkit::SetMenuBar(const std::vector<MenuBarMenu>& menus, MenuBarHandlers handlers) {
  Json::Value details;
  details["menus"] = Json::Value(Json::arrayValue);
  for (const auto& menu : menus) {
    Json::Value entry;
    entry["title"] = menu.title;
    entry["items"] = Json::Value(Json::arrayValue);
    for (const auto& item : menu.items) {
      // Made an object at once, so that an item without any texts is written as {} and not as
      // null.
      Json::Value line(Json::objectValue);
      putIfSet(line, "title", item.title);
      putIfSet(line, "command", item.command);
      putIfSet(line, "accelerator", item.accelerator);
      putIfSet(line, "submenu", item.submenu);
      entry["items"].append(line);
    }
    details["menus"].append(entry);
  }
  Record("SetMenuBar", details);
  std::lock_guard<std::mutex> guard(lock_);
  menuBar_ = menus;
  menuBarHandlers_ = std::move(handlers);
}

namespace {
// Removes underscores, so a title such as "_File" is found by a script that asks for "File".
std::string withoutMnemonic(std::string title) {
  title.erase(std::remove(title.begin(), title.end(), '_'), title.end());
  return title;
}
}  // namespace

// Does what opening a menu does: asks the validate handler about each item that has a command and
// returns the states by command. An unknown title gives an empty map, and the attempt is still
// recorded.
std::map<std::string, bool> ScriptedToolkit::ShowMenuBarMenu(const std::string& title) {
  std::vector<MenuBarItem> items;
  std::function<bool(const std::string&)> validate;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& menu : menuBar_)
      if (withoutMnemonic(menu.title) == title) items = menu.items;
    validate = menuBarHandlers_.validate;
  }
  Json::Value details;
  details["menu"] = title;
  details["items"] = Json::Value(Json::objectValue);
  std::map<std::string, bool> states;
  for (const auto& item : items) {
    if (item.command.empty()) continue;
    // Without a validate handler each command counts as disabled.
    states[item.command] = validate && validate(item.command);
    details["items"][item.command] = states[item.command];
  }
  Record("MenuShown", details);
  return states;
}

// An attempt at a disabled command is recorded too, but does not reach the handler. The choose
// handler is read here and not earlier, so if validation has set a new menu bar, the new handler
// is the one called.
void ScriptedToolkit::RunMenuBarCommand(const char* how, const std::string& command,
                                        bool enabled) {
  Json::Value details;
  details["how"] = how;
  details["command"] = command;
  details["enabled"] = enabled;
  Record("MenuBarCommand", details);
  std::function<void(const std::string&)> choose;
  {
    std::lock_guard<std::mutex> guard(lock_);
    choose = menuBarHandlers_.choose;
  }
  if (enabled && choose) choose(command);
}

// Plays one scripted use of the menu bar, working on copies of the menus and the validate handler
// because either may be replaced while they are in use. An unknown command or shortcut uses up its
// step as well.
bool ScriptedToolkit::UseMenuBarOnce() {
  Json::Value use;
  std::vector<MenuBarMenu> menus;
  std::function<bool(const std::string&)> validate;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (menuBarUses_.empty()) return false;
    use = menuBarUses_.front();
    menuBarUses_.pop_front();
    menus = menuBar_;
    validate = menuBarHandlers_.validate;
  }
  if (use.isMember("show")) {
    ShowMenuBarMenu(use["show"].asString());
    return true;
  }
  const bool byKey = use.isMember("key");
  const std::string wanted = byKey ? use["key"].asString() : use["choose"].asString();
  for (const auto& menu : menus)
    for (const auto& item : menu.items) {
      // The first item that fits is used. The text must match exactly, and an item without a
      // command is passed over even if its accelerator fits.
      if (item.command.empty() || (byKey ? item.accelerator : item.command) != wanted) continue;
      // A click needs its menu open; a shortcut asks the same rule itself.
      const bool enabled = byKey ? (validate && validate(item.command))
                                 : ShowMenuBarMenu(withoutMnemonic(menu.title))[item.command];
      RunMenuBarCommand(byKey ? "key" : "menu", item.command, enabled);
      return true;
    }
  // Nothing fitted: the line repeats the script's own entry with "found" false, which tells it
  // from a command that was found but disabled.
  Json::Value details = use;
  details["found"] = false;
  Record("MenuBarCommand", details);
  return true;
}

void ScriptedToolkit::SetWindowTitle(const std::string& window, const std::string& title) {
  Json::Value details;
  details["window"] = window;
  details["title"] = title;
  Record("SetWindowTitle", details);
}

// The journal gets what maskedIfSecret makes of the value, while controls_ keeps the real text for
// ControlValue to return.
void ScriptedToolkit::SetControlValue(const std::string& window, const std::string& control,
                                      const std::string& value) {
  Json::Value details;
  details["window"] = window;
  details["control"] = control;
  details["value"] = maskedIfSecret(window, control, value);
  Record("SetControlValue", details);
  std::lock_guard<std::mutex> guard(lock_);
  std::string& held = controls_[window][control];
  // For a line list the new value is worked into the text already held; for other controls it
  // replaces that text.
  if (isLineList(window, control))
    applyLineListValue(held, value);
  else
    held = value;
  // An emptied list has no row to keep selected.
  if (value.empty()) {
    const auto rows = selectedRows_.find(window);
    if (rows != selectedRows_.end()) rows->second.erase(control);
  }
}

// A row outside the list means no selection. With three rows, 2 is kept, while 3 and -5 both
// become -1; the journal shows the row as it was asked for.
void ScriptedToolkit::SelectListRow(const std::string& window, const std::string& control,
                                    int row) {
  Json::Value details;
  details["window"] = window;
  details["control"] = control;
  details["row"] = row;
  Record("SelectListRow", details);
  // RowCount reads controls_ without locking, so the lock has to be held before it is called.
  std::lock_guard<std::mutex> guard(lock_);
  selectedRows_[window][control] = row < RowCount(window, control) ? std::max(row, -1) : -1;
}

// -1 means that nothing is selected, also for a window or control not seen before. Looking with
// find keeps a mere question from adding entries. Unlike SelectedWindowItem, this leaves no
// journal line.
int ScriptedToolkit::SelectedListRow(const std::string& window, const std::string& control) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto rows = selectedRows_.find(window);
  if (rows == selectedRows_.end()) return -1;
  const auto row = rows->second.find(control);
  return row == rows->second.end() ? -1 : row->second;
}

void ScriptedToolkit::SetDefaultControl(const std::string& window, const std::string& control) {
  Json::Value details;
  details["window"] = window;
  details["control"] = control;
  Record("SetDefaultControl", details);
}

// Called with lock_ held.
int ScriptedToolkit::RowCount(const std::string& window, const std::string& control) const {
  // A list is held as one text with a line for each row: "a\nb" has one line break and so two
  // rows. An empty text has no rows, and a line break at the end counts as one more, empty row.
  const auto found = controls_.find(window);
  if (found == controls_.end()) return 0;
  const auto value = found->second.find(control);
  if (value == found->second.end() || value->second.empty()) return 0;
  return static_cast<int>(std::count(value->second.begin(), value->second.end(), '\n')) + 1;
}

// Called with lock_ held.
int ScriptedToolkit::ScriptedRow(const std::string& window, const std::string& control,
                                 const Json::Value& event) const {
  // A missing row, a negative one or one past the end gives -1, so such a "select" event clears
  // the selection.
  const Json::Value row = event.get("row", -1);
  if (!row.isInt()) return -1;
  const int index = row.asInt();
  return index >= 0 && index < RowCount(window, control) ? index : -1;
}

// An unknown control reads as "". The read itself is recorded, with the masked value, while the
// caller gets the real one.
std::string ScriptedToolkit::ControlValue(const std::string& window, const std::string& control) {
  std::string value;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = controls_.find(window);
    if (found != controls_.end() && found->second.count(control) != 0)
      value = found->second.at(control);
  }
  Json::Value details;
  details["window"] = window;
  details["control"] = control;
  details["value"] = maskedIfSecret(window, control, value);
  Record("ControlValue", details);
  return value;
}

// A window has one handler, and a new one replaces it. An empty handler leaves events to be
// applied and recorded without anyone hearing them.
void ScriptedToolkit::SetWindowHandler(const std::string& window, WindowEventHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  windowHandlers_[window] = std::move(handler);
}

void ScriptedToolkit::AddWindowItem(const std::string& window, const WindowItem& item) {
  Json::Value details;
  details["window"] = window;
  details["image"] = item.image;
  details["title"] = item.title;
  details["description"] = item.description;
  details["identity"] = item.identity;
  // The size is recorded only if there is a picture. It is read before the lock is taken, since
  // getting the picture may have to wait.
  if (item.picture.valid() && item.picture.get()) {
    details["width"] = cairo_image_surface_get_width(item.picture.get().get());
    details["height"] = cairo_image_surface_get_height(item.picture.get().get());
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto& items = windowItems_[window];
    // The size before the item is added is its index, so the first item is 0. Both happen under
    // one lock, which keeps the recorded index true when items come from several threads.
    details["item"] = static_cast<Json::UInt64>(items.size());
    items.push_back(item);
  }
  Record("AddWindowItem", details);
}

void ScriptedToolkit::SetPictureListStyle(const std::string& window,
                                          const PictureListStyle& style) {
  Json::Value details;
  details["window"] = window;
  details["width"] = style.contentWidth;
  details["height"] = style.contentHeight;
  details["zoom"] = style.zoom;
  Record("SetPictureListStyle", details);
}

// An index outside the list clears the selection. The journal shows the selection that results:
// with two items, asking for 5 records -1.
void ScriptedToolkit::SelectWindowItem(const std::string& window, int index) {
  int selected = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto count = static_cast<long>(windowItems_[window].size());
    selected = index >= 0 && index < count ? index : -1;
    selectedItems_[window] = selected;
  }
  Json::Value details;
  details["window"] = window;
  details["item"] = selected;
  Record("SelectWindowItem", details);
}

int ScriptedToolkit::SelectedWindowItem(const std::string& window) {
  int index = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = selectedItems_.find(window);
    if (found != selectedItems_.end()) index = found->second;
  }
  Json::Value details;
  details["window"] = window;
  details["item"] = index;
  Record("SelectedWindowItem", details);
  return index;
}

// Called with the lock held.
int ScriptedToolkit::ScriptedSelection(const Json::Value& event) const {
  // An identity goes before an index: if the event has one, "item" is not looked at, and an
  // identity no item carries gives -1. The search takes the first item that matches.
  const auto found = windowItems_.find(event["window"].asString());
  const std::vector<WindowItem> none;
  const std::vector<WindowItem>& items = found != windowItems_.end() ? found->second : none;
  if (event["identity"].isString()) {
    const auto match = std::find_if(items.begin(), items.end(), [&](const WindowItem& item) {
      return item.identity == event["identity"].asString();
    });
    return match != items.end() ? static_cast<int>(match - items.begin()) : -1;
  }
  const int index = event["item"].isInt() ? event["item"].asInt() : -1;
  return index >= 0 && index < static_cast<int>(items.size()) ? index : -1;
}

// Once a quit was agreed to, TerminateRequested stays true; a later false does not take it back.
void ScriptedToolkit::AnswerPendingQuit(bool terminate) {
  Json::Value details;
  details["terminate"] = terminate;
  Record("AnswerPendingQuit", details);
  std::lock_guard<std::mutex> guard(lock_);
  terminateRequested_ = terminateRequested_ || terminate;
}

void ScriptedToolkit::CloseMainWindow() { Record("CloseMainWindow"); }

// Plays one event in a fixed order: first the state changes, then the line is recorded, then the
// handler runs. A handler that asks for a control's value or the selection thus sees what the user
// has just done. Without a handler the event still changes the state and is recorded with
// "handled" false.
bool ScriptedToolkit::ApplyOneEvent() {
  Json::Value event;
  WindowEventHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    // The handler is copied, so it may set another one for its own window while it runs.
    const auto found = windowHandlers_.find(event["window"].asString());
    if (found != windowHandlers_.end()) handler = found->second;
  }
  const WindowEvent windowEvent{event["window"].asString(), event["event"].asString(),
                                event.get("control", "").isString() ? event["control"].asString()
                                                                    : std::string()};
  // The value goes in as the control's complete text, also for a line list, where SetControlValue
  // would work it into the old one.
  if (event["value"].isString()) {
    std::lock_guard<std::mutex> guard(lock_);
    controls_[windowEvent.window][windowEvent.control] = event["value"].asString();
  }
  // A "select" without a control means an item of the window's picture list. With a control it
  // means a row of that list control, as "double" does.
  if (windowEvent.kind == "select" && windowEvent.control.empty()) {
    std::lock_guard<std::mutex> guard(lock_);
    selectedItems_[windowEvent.window] = ScriptedSelection(event);
  } else if (windowEvent.kind == "select" || windowEvent.kind == "double") {
    std::lock_guard<std::mutex> guard(lock_);
    selectedRows_[windowEvent.window][windowEvent.control] =
        ScriptedRow(windowEvent.window, windowEvent.control, event);
  }
  // A "resign" clears the active window only if it is still this one, so a late event cannot take
  // the place from a window activated since.
  if (windowEvent.kind == "key" || windowEvent.kind == "resign") {
    std::lock_guard<std::mutex> guard(lock_);
    if (windowEvent.kind == "key")
      activeWindow_ = windowEvent.window;
    else if (activeWindow_ == windowEvent.window)
      activeWindow_.clear();
  }
  Json::Value details = event;
  // The details start as a copy of the event with its raw text, which must be replaced by the
  // masked one before the line is recorded.
  if (event["value"].isString())
    details["value"] = maskedIfSecret(windowEvent.window, windowEvent.control, event["value"].asString());
  details["handled"] = static_cast<bool>(handler);
  Record("UserEvent", details);
  if (handler) handler(windowEvent);
  return true;
}

void ScriptedToolkit::SetMenuItems(const std::string& menu, const std::vector<MenuItem>& items,
                                   MenuHandler onChoose) {
  Json::Value details;
  details["menu"] = menu;
  details["items"] = Json::Value(Json::arrayValue);
  std::vector<int> tags;
  for (const auto& item : items) {
    Json::Value entry;
    entry["title"] = item.title;
    entry["tag"] = item.tag;
    putIfSet(entry, "tooltip", item.tooltip);
    putIfSet(entry, "icon", item.icon);
    if (!item.enabled) entry["enabled"] = false;
    details["items"].append(entry);
    // A disabled item cannot be chosen.
    if (item.enabled) tags.push_back(item.tag);
  }
  Record("SetMenuItems", details);
  std::lock_guard<std::mutex> guard(lock_);
  // Handler and tags are replaced together under one lock, so a menu that has tags also has an
  // entry for its handler.
  menuHandlers_[menu] = std::move(onChoose);
  menuTags_[menu] = std::move(tags);
}

// Uses up one scripted choice even when it cannot be made. If the menu is not there yet, or the
// tag is missing or disabled, "listed" is false in the journal and no handler runs.
bool ScriptedToolkit::ChooseOneMenuItem() {
  Json::Value choice;
  MenuHandler handler;
  bool listed = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (menuChoices_.empty()) return false;
    choice = menuChoices_.front();
    menuChoices_.pop_front();
    const std::string menu = choice["menu"].asString();
    const auto tags = menuTags_.find(menu);
    listed = tags != menuTags_.end() &&
             std::count(tags->second.begin(), tags->second.end(), choice["tag"].asInt()) != 0;
    if (listed) handler = menuHandlers_[menu];
  }
  Json::Value details = choice;
  details["listed"] = listed;
  Record("MenuChoice", details);
  if (handler) handler(choice["tag"].asInt());
  return true;
}

void ScriptedToolkit::SetItemEnabled(const std::string& item, bool enabled) {
  Json::Value details;
  details["item"] = item;
  details["enabled"] = enabled;
  Record("SetItemEnabled", details);
}

void ScriptedToolkit::SetClipboardText(const std::string& text) {
  Json::Value details;
  details["text"] = text;
  Record("SetClipboardText", details);
  std::lock_guard<std::mutex> guard(lock_);
  clipboard_ = text;
}

std::string ScriptedToolkit::ClipboardText() {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(lock_);
    text = clipboard_;
  }
  Json::Value details;
  details["text"] = text;
  Record("ClipboardText", details);
  return text;
}

bool ScriptedToolkit::OpenFile(const std::string& path, const std::string& app,
                               std::string* reason) {
  Json::Value details;
  details["path"] = path;
  details["app"] = app;
  return Launch("OpenFile", std::move(details), reason);
}

bool ScriptedToolkit::OpenUrl(const std::string& url, std::string* reason) {
  Json::Value details;
  details["url"] = url;
  return Launch("OpenUrl", std::move(details), reason);
}

// Starts nothing: the result is the one the script set for the launcher, for files and addresses
// alike. The reason is written only on failure, and a caller not interested in it may pass null.
bool ScriptedToolkit::Launch(const std::string& call, Json::Value details, std::string* reason) {
  bool fails = false;
  std::string why;
  {
    std::lock_guard<std::mutex> guard(lock_);
    fails = launcherFails_;
    why = launcherReason_;
  }
  details["opened"] = !fails;
  Record(call, std::move(details));
  if (fails && reason != nullptr) *reason = why;
  return !fails;
}

std::vector<BrowserInfo> ScriptedToolkit::ListBrowsers() {
  std::vector<BrowserInfo> browsers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    browsers = browsers_;
  }
  Json::Value details;
  details["count"] = static_cast<Json::UInt64>(browsers.size());
  Record("ListBrowsers", details);
  return browsers;
}

// ---- web view --------------------------------------------------------------

void ScriptedToolkit::LoadPage(const std::string& html, const std::string& baseUri) {
  Json::Value details;
  details["bytes"] = static_cast<Json::UInt64>(html.size());
  details["base_uri"] = baseUri;
  Record("LoadPage", details);
  std::lock_guard<std::mutex> guard(lock_);
  // A new load brings back a page whose process had ended, so CallPage finds its scripted answers
  // again.
  pageGone_ = false;
  // As a web view's page, it sets itself up on a later turn of the loop.
  const unsigned long load = ++pageLoads_;
  auto setUp = std::make_shared<SyncWork>();
  setUp->work = [this, load] { SetUpPage(load); };
  // Put into the queue directly, because lock_ is held here and because PostToMain would run it at
  // once on the main thread, not on a later turn.
  tasks_.push_back(setUp);
}

// Does nothing if the page has ended or another load has followed. With two loads in a row
// pageLoads_ is 2, so the set-up for load 1 stops here and only the one for load 2 sends its
// message.
void ScriptedToolkit::SetUpPage(unsigned long load) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (pageGone_ || load != pageLoads_) return;
  }
  Json::Value request(Json::objectValue);
  request["controller"] = kPageSetUpReceiver;
  request["method"] = kPageSetUpMessage;
  request["params"] = "";
  // Takes the same route as scripted requests, so it is recorded in the same way; the reply is not
  // used.
  RouteFromPage(request);
}

void ScriptedToolkit::SetPageEventHandler(PageEventHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  pageEventHandler_ = std::move(handler);
}

// The script is only recorded, not run, so anything it would bring about has to come from the test
// script.
void ScriptedToolkit::EvaluateInPage(const std::string& script) {
  Json::Value details;
  details["script"] = script;
  Record("EvaluateInPage", details);
}

bool ScriptedToolkit::ApplyOnePageEvent() {
  Json::Value event;
  PageEventHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (pageEvents_.empty()) return false;
    event = pageEvents_.front();
    pageEvents_.pop_front();
    handler = pageEventHandler_;
  }
  // checkScript has refused events of an unknown kind, so there is a value here.
  const PageEvent::Kind kind = *pageEventKind(event["kind"]);
  // A page whose process ended answers nothing until the next load.
  if (kind == PageEvent::Kind::ProcessEnded) {
    std::lock_guard<std::mutex> guard(lock_);
    // Set before the handler runs: a handler that calls the page gets no answer, and one that
    // loads a new page is not undone by this flag afterwards.
    pageGone_ = true;
  }
  Json::Value details = event;
  details["handled"] = static_cast<bool>(handler);
  Record("PageEvent", details);
  if (handler) handler(PageEvent{kind, event.get("text", "").asString()});
  return true;
}

void ScriptedToolkit::SetPageRequestHandler(PageRequestHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  pageHandler_ = std::move(handler);
}

// Passes a request to the application as the page would, with the lock released because the
// handler may call back, even into CallPage. The line is written once the reply is known, so
// whatever the handler records comes before it. Without a handler the reply is "".
std::string ScriptedToolkit::RouteFromPage(const Json::Value& request) {
  PageRequestHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    handler = pageHandler_;
  }
  const std::string argument = compact(request);
  const std::string reply = handler ? handler("messageDispatch", argument) : std::string();
  Json::Value details;
  details["method"] = "messageDispatch";
  details["argument"] = argument;
  details["reply"] = reply;
  details["handled"] = static_cast<bool>(handler);
  Record("PageRequest", details);
  return reply;
}

// Looks up the scripted entry by the request's "method" number. There is no result if the request
// is not a JSON object, its method is not an integer or not scripted, the page has ended, or the
// entry has no text in "returns".
std::optional<std::string> ScriptedToolkit::CallPage(const std::string& request) {
  Json::Value parsed;
  Json::Value entry;
  bool scripted = false;
  // isObject has to come before the member is read, as jsoncpp does not allow looking up a name in
  // a text or a number.
  if (parseJson(request, parsed) && parsed.isObject() && parsed["method"].isInt()) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pageGone_ ? pageScript_.end() : pageScript_.find(parsed["method"].asInt());
    if (found != pageScript_.end()) {
      // Copied so that the lock is free again when the nested requests run.
      entry = found->second;
      scripted = true;
    }
  }
  // The page's own requests are sent before its answer is given, so their journal lines stand
  // before that of this call.
  if (scripted)
    for (const auto& nested : entry["requests"]) RouteFromPage(nested);

  std::optional<std::string> result;
  if (scripted && entry["returns"].isString()) result = entry["returns"].asString();
  Json::Value details;
  details["request"] = request;
  // A missing result is written as null, which tells it from an empty text that the page returned.
  details["result"] = result ? Json::Value(*result) : Json::Value();
  Record("CallPage", details);
  return result;
}

}  // namespace gf::platform
