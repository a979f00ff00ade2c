#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <json/value.h>

#include "Platform/Toolkit.h"

namespace gf::platform {

// A deterministic toolkit without a display. Every call is journalled as
// one compact JSON line; dialogs stay open until a script answers them, and
// are answered only when the main queue is drained (after the dispatch that
// opened them has returned, as a sheet would); page calls are answered per
// script method code; delayed work runs in virtual time.
//
// Script (one JSON object, any member optional, scripts add up):
//   "dialogs":  [answer, ...]  answers for dialogs in the order they open;
//               an answer is {"button": int, "checkbox": bool, "path": text,
//               "clicks": int}; a dialog's checkbox is clicked "clicks"
//               times (or once when "checkbox" differs from its first
//               state) before the button
//   "page":     {"<code>": {"returns": value, "requests": [request, ...]}}
//               how the page's messageReceiver answers a call whose
//               "method" is code: a string value is its result, any other
//               value a non-string result; the requests (each {"controller",
//               "method", "params"}) are first sent to the native side as
//               the page's messageDispatch would; a code without an entry
//               answers like a page without the function
//   "events":   [{"window", "event", "control", "value", "item",
//               "identity", "row"}, ...]  user actions (hiding the active
//               window adds its "resign" before them): the control's value
//               is set first (when given), then the window's handler runs
//               with the event ("key", "resign", "action", "change",
//               "select", "double"); for "select" without a control the
//               picture list's selection becomes the entry at index "item"
//               (-1: none) or the first entry whose identity is "identity"
//               (none when no entry has it); for "select" and "double" of a
//               list control its selected row becomes "row" (-1: none; a
//               row the list does not have: none)
//   "menu":     [{"menu": name, "tag": int}, ...]  menu items chosen
//   "menubar":  [{"show": menu title} | {"choose": command} |
//               {"key": accelerator}, ...]  the menu bar used: a menu
//               opened (each item validated), an item chosen from its
//               opened menu (runs when enabled), a shortcut pressed
//               (validated, runs when enabled)
//   "screen":   {"x", "y", "width", "height"}  the work area of the screen
//   "launcher": {"fails": bool}  whether opening files and addresses fails
//   "browsers": [{"name", "icon", "version", "path"}, ...]  the installed
//               web browsers, replacing any scripted before
//   "clipboard": text  what the clipboard holds
//   "pageEvents": [{"kind", "text"}, ...]  what the web view reports, in
//               order: "loadStarted", "loadFinished", "externalAddress", "projectFile",
//               "editCommand", "warning", "error" or "processEnded" (the
//               page answers nothing after it until the next load)
class ScriptedToolkit final : public Toolkit {
 public:
  ScriptedToolkit();
  ~ScriptedToolkit() override;
  ScriptedToolkit(const ScriptedToolkit&) = delete;
  ScriptedToolkit& operator=(const ScriptedToolkit&) = delete;

  // Adds a script; "" when it was taken, else why not (nothing is taken).
  std::string AddScript(const Json::Value& script);

  // Main thread: runs queued work, scripted user actions, dialog answers and
  // delayed work (moving the virtual clock forward) until nothing is left
  // that can run. Bounded, so work that keeps re-arming itself ends too.
  void Drain();

  // Called from another thread whenever it queued work for the main thread.
  void SetWakeup(std::function<void()> wakeup);
  // Each journal line (compact JSON, no newline) also goes here.
  void SetJournalSink(std::function<void(const std::string&)> sink);
  std::vector<std::string> Journal() const;

  size_t OpenDialogs() const;
  // True once a held-back quit was answered with "terminate".
  bool TerminateRequested() const;
  std::chrono::milliseconds VirtualNow() const;

  // Toolkit
  void ShowDialog(const DialogRequest& request, DialogCallback onAnswer) override;
  void CloseDialog(const std::string& name) override;
  void ShowHelpWindow(const HelpWindowRequest& request) override;
  void ShowWindow(const std::string& window) override;
  void HideWindow(const std::string& window) override;
  void SetWindowTitle(const std::string& window, const std::string& title) override;
  void SetControlValue(const std::string& window, const std::string& control,
                       const std::string& value) override;
  std::string ControlValue(const std::string& window, const std::string& control) override;
  void SetWindowHandler(const std::string& window, WindowEventHandler handler) override;
  void SelectListRow(const std::string& window, const std::string& control, int row) override;
  int SelectedListRow(const std::string& window, const std::string& control) override;
  void SetDefaultControl(const std::string& window, const std::string& control) override;
  void AddWindowItem(const std::string& window, const WindowItem& item) override;
  void SelectWindowItem(const std::string& window, int index) override;
  int SelectedWindowItem(const std::string& window) override;
  void SetPictureListStyle(const std::string& window, const PictureListStyle& style) override;
  void AnswerPendingQuit(bool terminate) override;
  void CloseMainWindow() override;
  void SetMenuItems(const std::string& menu, const std::vector<MenuItem>& items,
                    MenuHandler onChoose) override;
  void SetItemEnabled(const std::string& item, bool enabled) override;
  void SetMenuBar(const std::vector<MenuBarMenu>& menus, MenuBarHandlers handlers) override;
  bool IsWindowVisible(const std::string& window) override;
  bool IsWindowActive(const std::string& window) override;
  void MinimiseWindow(const std::string& window) override;
  Frame WindowFrame(const std::string& window) override;
  void SetWindowFrame(const std::string& window, const Frame& frame) override;
  Frame WorkArea(const std::string& window) override;
  void SetClipboardText(const std::string& text) override;
  std::string ClipboardText() override;
  bool OpenFile(const std::string& path, const std::string& app,
                std::string* reason = nullptr) override;
  bool OpenUrl(const std::string& url, std::string* reason = nullptr) override;
  std::vector<BrowserInfo> ListBrowsers() override;
  bool IsMainThread() const override;
  bool RunOnMain(std::function<void()> work) override;
  // Queued for the next Drain without waiting; in order with RunOnMain's.
  bool PostToMain(std::function<void()> work) override;
  void RunLater(std::chrono::milliseconds delay, std::function<void()> work) override;
  void ShutdownMainQueue() override;
  void LoadPage(const std::string& html, const std::string& baseUri) override;
  std::optional<std::string> CallPage(const std::string& request) override;
  void SetPageRequestHandler(PageRequestHandler handler) override;
  void SetPageEventHandler(PageEventHandler handler) override;
  void EvaluateInPage(const std::string& script) override;

 private:
  struct SyncWork;
  struct OpenDialog {
    DialogRequest request;
    DialogCallback onAnswer;
  };
  struct Timer {
    std::chrono::milliseconds due;
    unsigned long sequence;
    std::function<void()> work;
  };

  void Record(const std::string& call, Json::Value details = Json::Value(Json::objectValue));
  // Journals a launch and answers it as the script says.
  bool Launch(const std::string& call, Json::Value details, std::string* reason);
  bool RunOneTask();
  bool AnswerOneDialog();
  void CheckPanelChoice(OpenDialog dialog, const DialogAnswer& answer);
  void ClickCheckbox(const DialogRequest& request, const Json::Value& script,
                     DialogAnswer& answer);
  bool ApplyOneEvent();
  bool ApplyOnePageEvent();
  // The index a scripted "select" event names in the window's list.
  int ScriptedSelection(const Json::Value& event) const;
  // The rows of a list control; the row a scripted event names in it.
  int RowCount(const std::string& window, const std::string& control) const;
  int ScriptedRow(const std::string& window, const std::string& control,
                  const Json::Value& event) const;
  bool ChooseOneMenuItem();
  bool UseMenuBarOnce();
  // Validates the menu's items and journals them; the items' states.
  std::map<std::string, bool> ShowMenuBarMenu(const std::string& title);
  // Runs the command when it is enabled; journals the use.
  void RunMenuBarCommand(const char* how, const std::string& command, bool enabled);
  bool RunOneTimer();
  std::string RouteFromPage(const Json::Value& request);
  // The loaded page's last start-up step, unless a later load or an ended
  // process came first.
  void SetUpPage(unsigned long load);

  const std::thread::id mainThread_;

  mutable std::mutex lock_;  // guards everything below; never held across a callback
  std::condition_variable syncDone_;
  bool shutdown_ = false;
  std::deque<std::shared_ptr<SyncWork>> tasks_;
  std::vector<Timer> timers_;
  unsigned long timerSequence_ = 0;
  std::chrono::milliseconds now_{0};
  std::function<void()> wakeup_;
  std::function<void(const std::string&)> journalSink_;
  std::vector<std::string> journal_;

  std::deque<OpenDialog> dialogs_;
  std::deque<Json::Value> dialogAnswers_;
  std::deque<Json::Value> events_;
  std::deque<Json::Value> menuChoices_;
  std::map<int, Json::Value> pageScript_;
  bool launcherFails_ = false;
  std::string launcherReason_;
  std::vector<BrowserInfo> browsers_;
  std::string clipboard_;
  std::map<std::string, std::map<std::string, std::string>> controls_;
  std::map<std::string, WindowEventHandler> windowHandlers_;
  std::map<std::string, std::vector<WindowItem>> windowItems_;
  std::map<std::string, int> selectedItems_;
  // window -> list control -> selected row
  std::map<std::string, std::map<std::string, int>> selectedRows_;
  std::map<std::string, MenuHandler> menuHandlers_;
  std::map<std::string, std::vector<int>> menuTags_;
  PageRequestHandler pageHandler_;
  PageEventHandler pageEventHandler_;
  std::deque<Json::Value> pageEvents_;
  bool pageGone_ = false;
  unsigned long pageLoads_ = 0;
  std::vector<MenuBarMenu> menuBar_;
  MenuBarHandlers menuBarHandlers_;
  std::deque<Json::Value> menuBarUses_;
  std::map<std::string, bool> hiddenWindows_;  // "main" starts shown
  std::string activeWindow_ = "main";
  std::map<std::string, Frame> frames_;
  Frame workArea_{0, 0, 1280, 1000};
  bool pageLoaded_ = false;
  bool terminateRequested_ = false;
};

}  // namespace gf::platform
