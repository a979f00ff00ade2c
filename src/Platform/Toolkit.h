#pragma once

#include <cairo.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CustomControls/ChooserCellDrawing.h"
#include "Platform/AppPaths.h"

namespace gf::platform {

// A folder panel may check the chosen folder before it closes: decide(true)
// closes the panel with it, decide(false) keeps the panel open as it was.
// The check may ask the user first (a dialog over the panel).
using PanelCheck =
    std::function<void(const std::string& path, std::function<void(bool accept)> decide)>;

// One dialog, sheet or panel. The answer comes back by callback once the
// user has chosen, never from inside the call that showed it.
struct DialogRequest {
  enum class Kind { Alert, OpenPanel, SavePanel, FolderPanel };
  Kind kind = Kind::Alert;
  // Names the dialog for CloseDialog; "" leaves it to the user alone.
  std::string name;
  bool sheet = true;  // attached to the main window
  std::string title;
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;  // the first is the default button
  std::string icon;                  // an image file, drawn beside the texts
  int extraWidth = 0;                // pixels added to the alert's natural width
  // Optional checkbox (shown when the label is not empty).
  std::string checkboxLabel;
  bool checkboxState = false;
  // Runs at each click on the checkbox, with its new state, while the
  // dialog is open.
  std::function<void(bool)> onCheckboxToggled;
  // Panels: file types, proposed name, prompt, starting folder. A save
  // panel's file always ends in one of the types (withRequiredType); an
  // open panel also takes files of the MIME types.
  std::vector<std::string> fileTypes;
  std::vector<std::string> mimeTypes;
  std::string fileName;
  std::string prompt;
  std::string directory;
  bool canCreateFolders = false;
  PanelCheck check;  // panels only; none: any choice closes the panel
};

struct DialogAnswer {
  int button = -1;  // index into buttons; panels: 0 confirmed, 1 cancelled
  bool checkbox = false;
  std::string path;  // the chosen file or folder of a panel
};

using DialogCallback = std::function<void(const DialogAnswer&)>;

// Something the user did in a window: it became or stopped being the
// active window ("key", "resign"), a control was used ("action"), the user
// edited a text field ("change"), changed the selection of the window's
// picture list ("select", no control) or of a list control ("select" with
// the list's name), or double-clicked a list's row ("double").
struct WindowEvent {
  std::string window;
  std::string kind;
  std::string control;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

struct MenuItem {
  std::string title;
  int tag = 0;
  std::string tooltip;
  std::string icon;  // a file path, or empty
  bool enabled = true;  // a disabled item only says something; it is never chosen
};

using MenuHandler = std::function<void(int tag)>;

// The main window's menu bar: menus of items, each naming the command it
// runs. An item may instead open a menu that SetMenuItems fills ("recent",
// "browsers"). Whether an item is enabled is asked each time its menu
// opens, and again when its shortcut is pressed.
struct MenuBarItem {
  std::string title;        // empty: a separator
  std::string command;
  std::string accelerator;  // e.g. "<Control>s"; empty: no shortcut
  std::string submenu;      // a menu by name, or empty
};

struct MenuBarMenu {
  std::string title;
  std::vector<MenuBarItem> items;
};

struct MenuBarHandlers {
  std::function<bool(const std::string& command)> validate;
  std::function<void(const std::string& command)> choose;
};

// A window's frame, or a screen's work area, in screen pixels.
struct Frame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Frame& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

// An installed web browser: its display name, its icon (a theme icon name
// or an image file), its version text and the path that names it to
// OpenFile (on the desktop, its .desktop file).
struct BrowserInfo {
  std::string name;
  std::string icon;
  std::string version;
  std::string path;
};

// A drawn picture (a cairo image surface), shared with whoever shows it,
// and one that may still be in the making: get() waits for it.
using Picture = std::shared_ptr<cairo_surface_t>;
using PendingPicture = std::shared_future<Picture>;

// One entry of a window's picture list (the layout and wireframe choosers):
// a preview image file, a title, a description and the identity that the
// window's owner hands back when the entry is chosen.
struct WindowItem {
  std::string image;
  std::string title;
  std::string description;
  std::string identity;
  // Drawn by the window's owner; none (not valid): the toolkit shows the
  // image file itself.
  PendingPicture picture;
};

// How a window's picture list looks, and the size of the window's content.
struct PictureListStyle {
  struct Button {
    std::string control;  // reported as the event "action" of this control
    std::string label;
  };
  std::string title;
  bool sheet = false;  // modal to the main window
  std::vector<Button> buttons;  // below the list, the last at the right
  controls::Colour background;
  controls::CellLook look;
  std::function<controls::CellFrames(const controls::CellInput&)> cellFrames;
  int spacingX = 0;
  int spacingY = 0;
  int margin = 0;     // between the cells and the list's edges
  int cellWidth = 0;  // at zoom 1
  int cellHeight = 0;
  // A zoom slider scales the cells when zoomMin < zoomMax.
  double zoom = 1;
  double zoomMin = 1;
  double zoomMax = 1;
  int contentWidth = 0;
  int contentHeight = 0;
};

// The page's requests to the native side: a bridge method name and its
// argument text; the reply goes back to the page.
using PageRequestHandler =
    std::function<std::string(const std::string& method, const std::string& argument)>;

// The help window: a headline and a message (each hidden when empty), a
// link (hidden when its text or address is empty) and a button that closes
// it. A click on the link reaches the window handler of "help" as the
// event "action" of the control "link"; the address is not opened by the
// toolkit.
struct HelpWindowRequest {
  std::string headline;
  std::string message;
  std::string linkText;
  std::string linkUrl;
  std::string okText;
};

// What the editor's web view reports besides the page's requests.
struct PageEvent {
  enum class Kind {
    LoadStarted,      // the main frame began loading a new document
    LoadFinished,     // the main frame finished loading
    ExternalAddress,  // the page tried to go to a web address (text)
    ProjectFile,      // a project file was dropped on the page (text: its path)
    DropWithoutFiles, // a drag without file names (a text, a link) was refused
    EditCommand,      // an Edit item: "copy", "cut", "paste", "delete", "undo", "redo"
    Warning,          // text: what went wrong, for the log
    Error,
    ProcessEnded,     // the page's web process ended (text: how); the view is
                      // blank until the next load
  };
  Kind kind = Kind::LoadFinished;
  std::string text;
};

using PageEventHandler = std::function<void(const PageEvent&)>;

// The application's view of the desktop: dialogs, windows, menus,
// clipboard, launcher, main queue and the editor's web view. The product
// runs on GTK; tests and the headless driver run on a scripted toolkit.
class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Dialogs and sheets.
  virtual void ShowDialog(const DialogRequest& request, DialogCallback onAnswer) = 0;

  // Withdraws the open dialogs of that name (not ""): they close without
  // an answer, their callbacks never run.
  virtual void CloseDialog(const std::string& /*name*/) {}

  virtual void ShowHelpWindow(const HelpWindowRequest& /*request*/) {}

  // Windows, known by a name; their controls by name, values as text
  // ("1"/"0" for checkboxes, for a button whether it is enabled, for an
  // activity indicator whether it turns). Line lists and secrets follow
  // the rules of Platform/ControlRules.h.
  virtual void ShowWindow(const std::string& window) = 0;
  virtual void HideWindow(const std::string& window) = 0;
  virtual void SetWindowTitle(const std::string& window, const std::string& title) = 0;
  virtual void SetControlValue(const std::string& window, const std::string& control,
                               const std::string& value) = 0;
  virtual std::string ControlValue(const std::string& window, const std::string& control) = 0;
  virtual void SetWindowHandler(const std::string& window, WindowEventHandler handler) = 0;

  // A list control (one line a row, filled as a line list). Selecting by
  // program reports nothing and replaces the selection; -1 clears it. The
  // selected row, -1 when none is.
  virtual void SelectListRow(const std::string& /*window*/, const std::string& /*control*/,
                             int /*row*/) {}
  virtual int SelectedListRow(const std::string& /*window*/, const std::string& /*control*/) {
    return -1;
  }
  // The button that Return presses in the window, drawn as the default
  // one; "" leaves the window without one.
  virtual void SetDefaultControl(const std::string& /*window*/, const std::string& /*control*/) {}

  // A window's picture list: entries are only ever appended. Selecting by
  // program reports nothing (index -1 clears the selection); the user's
  // selection is reported to the window's handler as the event "select".
  virtual void AddWindowItem(const std::string& /*window*/, const WindowItem& /*item*/) {}
  virtual void SelectWindowItem(const std::string& /*window*/, int /*index*/) {}
  // The first selected entry, -1 when none is.
  virtual int SelectedWindowItem(const std::string& /*window*/) { return -1; }
  virtual void SetPictureListStyle(const std::string& /*window*/,
                                   const PictureListStyle& /*style*/) {}

  // The application's main window. A quit the application held back (to
  // save first) is answered later: terminate, or keep running.
  virtual void AnswerPendingQuit(bool /*terminate*/) {}
  // Closes the main window as its close button does, close check included.
  virtual void CloseMainWindow() {}
  // Shown at all, and the window that has the keyboard focus.
  virtual bool IsWindowVisible(const std::string& /*window*/) { return false; }
  virtual bool IsWindowActive(const std::string& /*window*/) { return false; }
  virtual void MinimiseWindow(const std::string& /*window*/) {}
  virtual Frame WindowFrame(const std::string& /*window*/) { return {}; }
  // Sizes at once; the position is a request the window manager may adjust.
  virtual void SetWindowFrame(const std::string& /*window*/, const Frame& /*frame*/) {}
  // The work area (without panels) of the monitor that shows the window.
  virtual Frame WorkArea(const std::string& /*window*/) { return {}; }

  // Menus and toolbar items.
  virtual void SetMenuItems(const std::string& menu, const std::vector<MenuItem>& items,
                            MenuHandler onChoose) = 0;
  virtual void SetItemEnabled(const std::string& item, bool enabled) = 0;
  virtual void SetMenuBar(const std::vector<MenuBarMenu>& /*menus*/,
                          MenuBarHandlers /*handlers*/) {}

  // Clipboard.
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string ClipboardText() = 0;

  // Launcher: with an empty app the user's default application. False when
  // nothing could be started; then reason, when given, says why in the
  // desktop's words.
  virtual bool OpenFile(const std::string& path, const std::string& app,
                        std::string* reason = nullptr) = 0;
  virtual bool OpenUrl(const std::string& url, std::string* reason = nullptr) = 0;
  // The installed web browsers in the desktop's order; none is no failure.
  virtual std::vector<BrowserInfo> ListBrowsers() { return {}; }
  // The user's documents folder as the desktop names it; the home folder
  // where it names none.
  virtual std::string DocumentsFolder() { return homeDir(); }

  // Main queue. RunOnMain runs the work on the main thread and waits for it
  // (at once when called there); false when the queue was shut down first.
  virtual bool IsMainThread() const = 0;
  virtual bool RunOnMain(std::function<void()> work) = 0;
  // Hands the work to the main thread without waiting for it: a burst of
  // posts runs in one turn of the loop, in the order posted and before any
  // later RunOnMain's work. False when the queue was shut down (the work
  // then never runs); work still waiting at shutdown is dropped.
  virtual bool PostToMain(std::function<void()> work) { return RunOnMain(std::move(work)); }
  virtual void RunLater(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // Ends the queue: a caller whose work has not started returns false and
  // the work is dropped, as is later work; a caller whose work runs waits
  // for its end (the work may use the caller's data).
  virtual void ShutdownMainQueue() = 0;

  // The editor's web view.
  virtual void LoadPage(const std::string& html, const std::string& baseUri) = 0;
  // Calls the page's messageReceiver with the request text: its string
  // result, or nothing when there is no page or function or the result is
  // not a string.
  virtual std::optional<std::string> CallPage(const std::string& request) = 0;
  virtual void SetPageRequestHandler(PageRequestHandler handler) = 0;
  // Web views that report events or run scripts override these.
  virtual void SetPageEventHandler(PageEventHandler /*handler*/) {}
  // Runs a script in the page without waiting for it.
  virtual void EvaluateInPage(const std::string& /*script*/) {}
  // The web view's own editing command ("Copy", "Cut", "Paste", "Delete",
  // "Undo", "Redo") on the page's selection.
  virtual void RunPageEditingCommand(const std::string& /*command*/) {}
};

}  // namespace gf::platform
