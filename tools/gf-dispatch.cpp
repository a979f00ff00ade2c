// Headless driver: starts the application core as the application does, on
// the scripted toolkit, and routes JSON requests read line by line from
// standard input. Standard output carries protocol lines only.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "Delegates/AppDelegate.h"
#include "Platform/ProgramStart.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "JsonHelper.h"

namespace {

// Printed as it stands for --help, before any part of the core starts. It is a raw string, so the
// first closing parenthesis directly followed by a double quote ends it; keep that pair out of the
// text.
const char* const kHelp = R"(usage: gf-dispatch [--journal FILE]

Starts the Glintforge core (same receivers, start-up messages, folders and
resources as the application) on a scripted toolkit and reads one JSON
object per line from standard input, answering each with one JSON line on
standard output:

  {"receiver": R, "message": M, "text": "<request text>"}
      -> {"reply": "<reply text>"}
  {"script": SCRIPT}
      -> {"ok": true}
  anything else
      -> {"error": "<why>"}   (the driver goes on with the next line)

After each line the main queue is drained: queued work, dialog answers,
user events and delayed work (in virtual time) run before the next line is
read. At the end of input the application terminates in order and the
driver exits with 0; so it does once the application has been told to quit
(a held-back quit answered with "terminate", or Quit with nothing unsaved),
right after the line that led to it is answered.

SCRIPT is an object; every member is optional and scripts add up:
  "dialogs":   [{"button": int, "checkbox": bool, "path": text,
                 "clicks": int}, ...]
               answers for dialogs and panels in the order they open; a
               dialog stays open until an answer is scripted. Buttons count
               from 0 in the dialog's order; panels: 0 confirms, 1 cancels
               ("path" is the chosen file, passed on byte for byte; a save
               panel adds the extension of its first file type unless the
               name ends in one of them, in any case). A panel that
               checks its choice (the export folder chooser) stays open
               while it asks, and again when the check keeps it open
               (journal "PanelCheck"): the next answer goes to it then. A
               dialog's checkbox is clicked "clicks" times before the
               button (without "clicks": once when "checkbox" differs from
               its first state); each click is reported as it happens.
               The project dialogs: ask-for-save "Save...", "Don't Save",
               "Cancel"; needs-saving "Save...", "Cancel"; auto-save sheet
               "Save", "Cancel" with the checkbox "Always save without
               asking"; revert "Revert", "Cancel"; save and open panels
               for "gf" files.
  "page":      {"<script method code>": {"returns": value,
                                         "requests": [request, ...]}}
               how the editor page's messageReceiver answers a call with
               that "method": a string value is returned as it is, any
               other value is a non-string result. Each request
               {"controller", "method", "params"} is first sent to the
               native side as the page's messageDispatch would send it.
               A code without an entry answers like a page without the
               function.
  "events":    [{"window": name, "event": "key"|"resign"|"action"|"select",
                 "control": name, "value": text, "item": int,
                 "identity": text}, ...]
               user actions: the control takes the value (when given),
               then the window hears of the event. "key" gives the window
               the focus and "resign" takes it away; "select" first selects
               the entry of the window's picture list at index "item" (-1:
               none) or the first entry whose identity is "identity".
               Windows: "preferences" (checkboxes "log" and "save_alert",
               button "open_log"); "develop" (the pop-up "level", its
               value the index "0" (off) to "5" (debug), buttons "battery"
               and "dir_list"; opened by the develop command);
               "settings" (toolbar items "general"
               and "publish", text fields "layout_name", "user_email",
               "user_pass", checkbox "remember_korvo", buttons "log_in"
               and "change_account", link "plans", the site list "sites"
               ("select"/"double" with "row"); it takes events only once
               shown, by 18104 or the settings command);
               "publish" (the transfer sheet: buttons "cancel" and
               "retry"); "publish_success" (buttons "copy" and "open",
               the link "url");
               "layout_chooser" (entries identified by the layout's
               project path, buttons "apply" and "cancel");
               "wireframe_chooser" (entries identified by the package file
               name; selecting one applies it); "help" (the help window of
               31100: "action" on control "link" clicks its link; journal
               "ShowHelpWindow" with its headline, message, link text and
               address).
  "menu":      [{"menu": name, "tag": int}, ...]  menu items chosen
               ("browsers": the browser menus, tag = the browser's place
               in the order listed)
  "menubar":   [{"show": title} | {"choose": command} | {"key": accel}, ...]
               the main window's menu bar (titles "File", "Edit", "View",
               "Window", "Help"): "show" opens a menu and validates each
               of its items (journal "MenuShown" with each command's
               state); "choose" opens the item's menu, then runs the item
               when it is enabled; "key" presses a shortcut such as
               "<Control>s", validated as the item is, and runs it when
               enabled (journal "MenuBarCommand"). Commands: new,
               newFromLayout, open, recent, save, saveAs, revert, export,
               publish, settings, quit, undo, redo, cut, copy, paste,
               delete, preferences, elements, design, theme, wireframes,
               preview, browsers, minimise, zoom, maximise, close, guide,
               gettingStarted, develop, showSplashWindow. The main window starts
               shown and active; the "key" and "resign" events of window
               "main" and the windows shown or hidden change that.
  "screen":    {"x", "y", "width", "height"}  the work area the main
               window's monitor offers (default 0, 0, 1280, 1000; the
               main window's frame starts at 40, 40, 1200, 800)
  "launcher":  {"fails": bool, "reason": text}  whether opening files and
               addresses fails, and the reason a failure gives
  "clipboard": text             what the clipboard holds
  "browsers":  [{"name", "icon", "version", "path"}, ...]
               the installed web browsers the launcher lists (replacing
               any scripted before); the core reads them at start-up and
               whenever 15100 is sent again
  "pageEvents": [{"kind": name, "text": text}, ...]
               what the editor's web view reports, in order: "loadStarted",
               "loadFinished", "externalAddress", "projectFile" (the path),
               "editCommand" ("copy", "cut", "paste", "undo", "redo"),
               "warning", "error" (text: the log line) or "processEnded"
               (text: how the page's web process ended, e.g. "crashed");
               after "processEnded" the page answers nothing until it is
               loaded again. A loaded page sets itself up on the next turn
               of the loop: it sends {"controller": 14000, "method":
               14101} as its last start-up step, as the editor page does

Options:
  --journal FILE  append every toolkit call and every page call to FILE,
                  one JSON object per line
  --help          this text
)";

// Lets a unique_ptr own a C stream, so each return from main closes the journal. Without --journal
// the pointer stays empty and nothing is closed.
struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Owns both ends of the wake-up pipe. -1 marks an end not opened, and 0 counts as open because it
// is a valid descriptor. Keep one object per pipe: a copy would close the same numbers a second
// time.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Writes the text just as WriteJsonToString gives it, adding no line end. The flush matters when
// standard output is a pipe: the C library would otherwise hold the answer in its buffer while the
// other side waits for it.
void emit(const Json::Value& line) {
  const std::string text = JsonHelper::WriteJsonToString(line);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Json::Value error(const std::string& why) {
  Json::Value line(Json::objectValue);
  line["error"] = why;
  return line;
}

// Returns false with the reason in `why`, both when the reader reports an error and when it
// throws. `out` counts only after true.
bool parseLine(const std::string& text, Json::Value& out, std::string& why) {
  Json::CharReaderBuilder builder;
  // Without this setting the reader stops after the first value, and a line such as {"script": {}}
  // {} would pass with its second object silently dropped.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &out, &why)) return true;
  } catch (const std::exception& e) {
    // The reader throws instead of returning false when values are nested too deeply; caught here,
    // such a line gets an error answer and does not end the driver.
    why = e.what();
  }
  return false;
}

// Turns one line into exactly one answer, with each check guarding the accesses below it. "script"
// is looked at first, so a line that also has "receiver" and "message" only adds its script and
// routes nothing.
Json::Value answer(const std::string& line, AppCore& core,
                   gf::platform::ScriptedToolkit& toolkit) {
  Json::Value request;
  std::string why;
  if (!parseLine(line, request, why)) return error("not JSON: " + why);
  // Must come before the member lookups: on an array or a number such as [1], jsoncpp's isMember
  // throws.
  if (!request.isObject()) return error("a request must be a JSON object");
  if (request.isMember("script")) {
    // An empty string from AddScript means the script was accepted; other text is the reason
    // passed back to the caller.
    why = toolkit.AddScript(request["script"]);
    if (!why.empty()) return error(why);
    Json::Value ok(Json::objectValue);
    ok["ok"] = true;
    return ok;
  }
  // Indexing a missing member yields null, which is not an integer, so absent codes are refused
  // here too. So are "14000" in quotes, 1.5 and numbers beyond the int range, which keeps the
  // asInt calls below from throwing.
  if (!request["receiver"].isInt() || !request["message"].isInt())
    return error("\"receiver\" and \"message\" must be integers");
  // A missing "text" is allowed and becomes the empty string, but an explicit null is a member
  // that is not a string and is refused.
  if (request.isMember("text") && !request["text"].isString())
    return error("\"text\" must be a string");
  // One string carries the request in and the reply out: whatever it holds after RouteMessage is
  // answered. If the core leaves it untouched, the request text comes back as the reply.
  std::string text = request.get("text", "").asString();
  core.RouteMessage(request["receiver"].asInt(), request["message"].asInt(), text);
  Json::Value reply(Json::objectValue);
  reply["reply"] = JsonHelper::ToValidUtf8(text);
  return reply;
}

// True for the empty line as well. The "\r" makes an empty line with a Windows line end count as
// blank; blank lines get no answer at all.
bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Reads standard input line by line while serving the main queue whenever
// another thread wakes it.
int serve(AppCore& core, gf::platform::ScriptedToolkit& toolkit, int wakeFd,
          const bool& quitRequested) {
  // Bytes read but not yet handled. One read may end in the middle of a line or bring several, so
  // an unfinished tail waits here for the next read.
  std::string pending;
  char buffer[65536];
  bool inputOpen = true;
  while (inputOpen) {
    // Waits without a time limit for input or a wake-up byte, so the loop uses no processor time
    // while idle.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("gf-dispatch: poll");
      return 1;
    }
    if (fds[1].revents & POLLIN) {
      // The pipe is emptied before the queue is drained. A wake-up arriving during the drain then
      // leaves a new byte and poll returns again; in the other order that byte could be thrown
      // away with its work still queued. The loop ends because the pipe does not block.
      while (::read(wakeFd, buffer, sizeof buffer) > 0) {
      }
      toolkit.Drain();
      if (toolkit.TerminateRequested() || quitRequested) return 0;
    }
    // After a wake-up alone the read below would block, so it is skipped. POLLHUP must pass: a
    // closed input may report only that, and the read returning 0 is what ends the loop.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error is treated like the end of input; what is already pending is still answered
    // below.
    if (got <= 0) {
      inputOpen = false;
    } else {
      pending.append(buffer, static_cast<size_t>(got));
    }
    size_t newline;
    // Takes complete lines, and once input has ended also a last line without a newline. With
    // "A\nB" pending, A is taken and B stays; at the end of input B is taken whole and the loop
    // stops.
    while ((newline = pending.find('\n')) != std::string::npos ||
           (!inputOpen && !pending.empty())) {
      const size_t end = newline == std::string::npos ? pending.size() : newline;
      const std::string line = pending.substr(0, end);
      // Removed before the blank check, or its `continue` would find the same line again forever.
      pending.erase(0, newline == std::string::npos ? pending.size() : newline + 1);
      if (isBlank(line)) continue;
      // The answer goes out before the drain, so work the request queued runs after its reply is
      // written and before the next line is handled.
      emit(answer(line, core, toolkit));
      toolkit.Drain();
      // The application was told to quit: what follows is not read.
      if (toolkit.TerminateRequested() || quitRequested) return 0;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string journalPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // A --journal without a file name after it falls through to the unknown argument message and
    // exit code 2.
    if (arg == "--journal" && i + 1 < argc) {
      journalPath = argv[++i];
      continue;
    }
    std::fprintf(stderr, "gf-dispatch: unknown argument '%s' (see --help)\n", arg.c_str());
    return 2;
  }
  const gf::platform::ProgramStart start("gf-dispatch");
  if (!start.Ok()) return 1;

  File journal;
  if (!journalPath.empty()) {
    // Opened for appending, so lines from earlier runs stay; "e" keeps the descriptor from
    // programs started later.
    journal.reset(std::fopen(journalPath.c_str(), "ae"));
    if (!journal) {
      std::fprintf(stderr, "gf-dispatch: cannot open the journal %s: %s\n", journalPath.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }

  // The journal and this pipe are declared before the toolkit, so they are destroyed after it and
  // its callbacks never outlive what they write to.
  Pipe wake;
  int fds[2];
  // Non-blocking matters at both ends: serve reads until nothing is left, and a thread waking the
  // loop must not wait on a full pipe.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("gf-dispatch: pipe");
    return 1;
  }
  wake.read = fds[0];
  wake.write = fds[1];

  gf::platform::ScriptedToolkit toolkit;
  if (journal) {
    std::FILE* out = journal.get();
    toolkit.SetJournalSink([out](const std::string& line) {
      std::fprintf(out, "%s\n", line.c_str());
      // Flushed per line, so the journal can be followed during a run and keeps its lines if the
      // process dies.
      std::fflush(out);
    });
  }
  const int wakeWrite = wake.write;
  toolkit.SetWakeup([wakeWrite] {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
  });

  int status = 0;
  {
    // The application lives in its own block, so it is gone before the toolkit's callbacks are
    // cleared below.
    AppDelegate app(toolkit);
    bool quitRequested = false;
    app.SetQuitter([&quitRequested] { quitRequested = true; });
    app.SetWindowCloser([&toolkit] { toolkit.CloseMainWindow(); });
    app.Start();
    toolkit.Drain();
    // Start-up work may already have asked to quit; then no input is read. The status is kept, not
    // returned, so that Terminate also runs after a failed poll.
    if (!quitRequested) status = serve(app.Core(), toolkit, wake.read, quitRequested);
    toolkit.Drain();
    app.Terminate();
  }
  toolkit.SetWakeup(nullptr);
  toolkit.SetJournalSink(nullptr);
  return status;
}
