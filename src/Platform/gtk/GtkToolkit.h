#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Toolkit.h"
#include "Platform/gtk/GioLauncher.h"
#include "Platform/gtk/MyWebView.h"

namespace gf::platform::gtk {

class FormWindows;
class ChooserWindows;
class HelpWindow;

// The toolkit on GTK 3: dialogs as message dialogs and native file
// choosers, named windows as simple forms, menus as GTK menus the shell
// places, GIO for the launcher, the GTK main loop as the main queue and
// MyWebView as the editor's web view.
class GtkToolkit final : public Toolkit {
 public:
  explicit GtkToolkit(const MyWebView::Options& webOptions = {});
  ~GtkToolkit() override;
  GtkToolkit(const GtkToolkit&) = delete;
  GtkToolkit& operator=(const GtkToolkit&) = delete;

  MyWebView& WebView() { return *webView_; }
  // The window named "main"; dialogs go on the active window, else on it.
  // The main window also takes the menu bar's shortcuts.
  void SetMainWindow(GtkWindow* window);
  GtkWindow* MainWindow() const { return mainWindow_; }
  // A new GTK menu that SetMenuItems fills for a name, as every other menu
  // made for that name (a menu has one place: the menu bar and the header
  // bar each get their own).
  GtkWidget* Menu(const std::string& name);
  // The menu bar SetMenuBar fills, for the shell to place.
  GtkWidget* MenuBarWidget();
  // A widget SetItemEnabled switches by name.
  void RegisterItem(const std::string& name, GtkWidget* widget);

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
  std::string DocumentsFolder() override;
  bool IsMainThread() const override;
  bool RunOnMain(std::function<void()> work) override;
  bool PostToMain(std::function<void()> work) override;
  void RunLater(std::chrono::milliseconds delay, std::function<void()> work) override;
  void ShutdownMainQueue() override;
  void LoadPage(const std::string& html, const std::string& baseUri) override;
  std::optional<std::string> CallPage(const std::string& request) override;
  void SetPageRequestHandler(PageRequestHandler handler) override;
  void SetPageEventHandler(PageEventHandler handler) override;
  void EvaluateInPage(const std::string& script) override;
  void RunPageEditingCommand(const std::string& command) override;
  void AnswerPendingQuit(bool terminate) override;
  void CloseMainWindow() override;

  // The shell owns quitting and the main window's close check; it hands
  // them over once it exists.
  void SetShellHooks(std::function<void()> quit, std::function<void()> closeMainWindow);

 private:
  struct Sync;
  struct MenuEntry {
    std::vector<GtkWidget*> menus;
    std::vector<MenuItem> items;
    MenuHandler onChoose;
  };

  GtkWindow* DialogParent() const;
  // The main window or a form window by name; nullptr for any other.
  GtkWindow* NamedWindow(const std::string& window);
  void FillMenu(GtkWidget* menu, const std::string& name);
  GtkWidget* MenuBarItemWidget(const MenuBarItem& item);
  void ValidateMenu(GtkWidget* menu);
  void ActivateMenuBarItem(GtkWidget* item);
  GtkAccelGroup* AccelGroup();
  void ShowAlert(const DialogRequest& request, DialogCallback onAnswer);
  void ShowPanel(const DialogRequest& request, DialogCallback onAnswer);
  // On the main thread: the posted work so far, in order.
  void RunPosted();

  const std::thread::id mainThread_;
  std::unique_ptr<MyWebView> webView_;
  std::unique_ptr<FormWindows> forms_;
  std::unique_ptr<ChooserWindows> choosers_;
  std::unique_ptr<HelpWindow> help_;
  WindowEventHandler helpHandler_;
  GioLauncher launcher_;
  GtkWindow* mainWindow_ = nullptr;
  std::map<std::string, MenuEntry> menus_;
  std::map<std::string, GtkWidget*> items_;
  GtkWidget* menuBar_ = nullptr;
  GtkAccelGroup* accelGroup_ = nullptr;
  MenuBarHandlers menuBarHandlers_;

  std::mutex lock_;  // guards the queue state below
  std::condition_variable done_;
  bool shutDown_ = false;
  std::vector<std::function<void()>> posted_;
  unsigned postedSource_ = 0;  // the idle source that runs posted_, 0 for none
  std::set<unsigned> timers_;
  std::function<void()> quit_;
  std::function<void()> closeMainWindow_;
};

}  // namespace gf::platform::gtk
