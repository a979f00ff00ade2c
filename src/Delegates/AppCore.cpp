/*
 * Builds the program's receivers from one table, wires them to a dispatcher and takes them down
 * again. Start walks the rows: a maker creates the receiver and its delete closure, the receiver
 * is attached, and its follow-up messages go out before the next row; the shared start-up messages
 * come after the table. Terminate closes the page bridge and the main queue, stops threads and
 * transfers, detaches the ids, then deletes by a list of its own that has the dispatcher's place
 * in it. A new row therefore needs a place in the order lists too.
 */
#include "Delegates/AppCore.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "Controllers/AppController.h"
#include "Controllers/LoggerController.h"
#include "Controllers/NetworkController.h"
#include "Controllers/NewProjectController.h"
#include "Controllers/ProjectController.h"
#include "Controllers/QSGController.h"
#include "Delegates/DevelopDelegate.h"
#include "Delegates/MyWebViewDelegate.h"
#include "Delegates/PreferencesDelegate.h"
#include "Delegates/PublishDelegate.h"
#include "Delegates/SettingsDelegate.h"
#include "Controllers/PreferencesController.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/Alerts.h"
#include "Interfaces/Export.h"
#include "Interfaces/FileSystem.h"
#include "Interfaces/Help.h"
#include "Interfaces/KorvoLogIn.h"
#include "Interfaces/LayoutChooser.h"
#include "Interfaces/MainWindow.h"
#include "Interfaces/OpenProject.h"
#include "Interfaces/Preferences.h"
#include "Interfaces/Preview.h"
#include "Interfaces/Publish.h"
#include "Interfaces/SaveActions.h"
#include "Interfaces/Settings.h"
#include "Interfaces/WebBrowser.h"
#include "Interfaces/WireframeChooser.h"
#include "Platform/Toolkit.h"
#include "JsonHelper.h"

// A receiver with the deleter of its own type (receivers have no virtual
// destructor in common).
struct AppCore::Owned {
  int id;
  MessageReceiver* receiver;
  std::function<void()> destroy;
  // The receiver's part of the termination, before anything is detached.
  std::function<void()> stop;
};

// Receivers are handed references or raw pointers to these, so they must be freed after the
// receivers.
struct AppCore::Windows {
  std::unique_ptr<PublishDelegate> publish;
  std::unique_ptr<SettingsDelegate> settings;
  std::unique_ptr<PreferencesDelegate> preferences;
  std::unique_ptr<DevelopDelegate> develop;
};

namespace {

// Lives on Start's stack and only refers to the core's members; a maker reads it during its call
// and must not keep it.
struct Context {
  DispatcherManager* dispatcher;
  gf::platform::Toolkit& toolkit;
  AppCore::Windows& windows;
  const std::function<void(const std::string&)>& browserMenuClick;
};

// What a row's maker hands back besides the receiver.
struct Made {
  std::function<void()> destroy;
  // Empty unless createStoppable filled it, so Terminate tests it before the call.
  std::function<void()> stop;
};

struct Row {
  int id;
  std::function<MessageReceiver*(Context&, Made&)> make;
  // Messages sent right after this receiver is attached.
  std::vector<int> followUp;
};

// Ownership passes to the caller through made.destroy, which captures the concrete T* so that the
// delete runs T's own destructor; dropping the closure uncalled would leak the receiver.
template <class T, class... Args>
MessageReceiver* create(Made& made, Args&&... args) {
  T* receiver = new T(std::forward<Args>(args)...);
  made.destroy = [receiver] { delete receiver; };
  return receiver;
}

// A receiver with threads or transfers of its own: Stop() ends them.
template <class T, class... Args>
MessageReceiver* createStoppable(Made& made, Args&&... args) {
  // create answers the base pointer; the cast back is valid as the object was just made as a T.
  T* receiver = static_cast<T*>(create<T>(made, std::forward<Args>(args)...));
  made.stop = [receiver] { receiver->Stop(); };
  return receiver;
}

// The receivers in their attach order. A receiver's constructor may send to
// the ones above it.
const std::vector<Row>& startupRows() {
  // Built on the first call and shared by Start and AttachOrder, so the listed order is the one
  // really used.
  static const std::vector<Row> rows = {
      {eInterfaceFileSystem,
       [](Context& c, Made& d) {
         return create<FileSystem>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eControllerPreferences,
       [](Context& c, Made& d) {
         // The follow-up is routed before the logger row is made, so the constructors of later
         // rows run after the settings message.
         return create<PreferencesController>(d, c.dispatcher);
       },
       {eMsgPrefsInitSettings}},
      {eControllerLogger,
       [](Context& c, Made& d) { return create<LoggerController>(d, c.dispatcher); },
       {}},
      {eInterfacePreview,
       [](Context& c, Made& d) {
         return create<Preview>(d, c.toolkit, c.browserMenuClick, c.dispatcher);
       },
       {}},
      {eControllerProject,
       [](Context& c, Made& d) { return create<ProjectController>(d, c.dispatcher); },
       {}},
      {eControllerNetwork,
       [](Context& c, Made& d) {
         return createStoppable<NetworkController>(d, c.dispatcher);
       },
       {}},
      {eControllerNewProject,
       [](Context& c, Made& d) {
         return create<NewProjectController>(d, c.dispatcher);
       },
       {}},
      {eControllerQSG,
       [](Context& c, Made& d) { return create<QSGController>(d, c.dispatcher); },
       {}},
      {eInterfaceAlerts,
       [](Context& c, Made& d) {
         return create<Alerts>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eControllerApp,
       [](Context& c, Made& d) { return create<AppController>(d, c.dispatcher); },
       {}},
      {eInterfaceWebBrowser,
       [](Context& c, Made& d) {
         return create<WebBrowser>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfaceSettings,
       [](Context& c, Made& d) {
         c.windows.settings = std::make_unique<SettingsDelegate>(c.toolkit, c.dispatcher);
         return create<Settings>(d, *c.windows.settings, c.dispatcher);
       },
       {}},
      {eInterfaceKorvoLogIn,
       [](Context& c, Made& d) {
         // Dereferences the window made by the Settings row; placed above that row it would
         // dereference null.
         return createStoppable<KorvoLogIn>(d, c.toolkit, *c.windows.settings, c.dispatcher);
       },
       {}},
      {eInterfaceMainWindow,
       [](Context& c, Made& d) {
         return create<MainWindow>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfacePreferences,
       [](Context& c, Made& d) {
         c.windows.preferences = std::make_unique<PreferencesDelegate>(c.toolkit, c.dispatcher);
         return create<Preferences>(d, c.windows.preferences.get(), c.dispatcher);
       },
       {}},
      {eInterfacePublish,
       [](Context& c, Made& d) {
         c.windows.publish = std::make_unique<PublishDelegate>(c.toolkit, c.dispatcher);
         return create<Publish>(d, c.windows.publish.get(), c.dispatcher);
       },
       {}},
      {eInterfaceSaveActions,
       [](Context& c, Made& d) {
         return create<SaveActions>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfaceExport,
       [](Context& c, Made& d) {
         return create<Export>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfaceLayoutChooser,
       [](Context& c, Made& d) {
         return create<LayoutChooser>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfaceOpenProject,
       [](Context& c, Made& d) {
         return create<OpenProject>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfaceWireframeChooser,
       [](Context& c, Made& d) {
         return create<WireframeChooser>(d, c.toolkit, c.dispatcher);
       },
       {}},
      {eInterfaceHelp,
       [](Context& c, Made& d) { return create<Help>(d, c.toolkit, c.dispatcher); },
       {}},
  };
  return rows;
}

// Sent once every receiver is attached, in this order: {receiver, message}.
const std::vector<std::pair<int, int>> kStartupMessages = {
    {eInterfacePreview, eMsgPreviewInitBrowsersInfo},
    {eInterfaceLayoutChooser, eMsgLayoutChooserInit},
    {eInterfaceWireframeChooser, eMsgWireframeChooserInit},
    {eInterfaceMainWindow, eMsgMainWindowRefreshRecentsMenu},
    {eControllerNewProject, eMsgNewProjectApply},
};

// Terminate detaches only what stands here; a new row left out stays attached until the dispatcher
// itself is deleted.
const std::vector<int> kDetachOrder = {
    eInterfaceSettings,  eInterfaceWebBrowser,    eInterfaceFileSystem,      eInterfacePreview,
    eControllerProject,  eControllerPreferences,  eControllerLogger,         eControllerNetwork,
    eControllerNewProject, eControllerQSG,        eInterfaceAlerts,          eControllerApp,
    eInterfaceKorvoLogIn, eInterfaceMainWindow,   eInterfacePreferences,     eInterfacePublish,
    eInterfaceExport,    eInterfaceSaveActions,   eInterfaceOpenProject,     eInterfaceLayoutChooser,
    eInterfaceWireframeChooser, eInterfaceHelp};

// Their stops run before anything is detached, while the log is open: the
// login thread first (it may be starting a task), then the transfers.
const std::vector<int> kStopOrder = {eInterfaceKorvoLogIn, eControllerNetwork};

// 0 stands for the dispatcher: no receiver deleted after it may use it.
const int kDispatcherSlot = 0;
// The five ids after the slot are deleted with no dispatcher left, and so is a row missing from
// this list; a receiver whose destructor routes messages needs a place before the slot.
const std::vector<int> kDeleteOrder = {
    eInterfaceSettings,    eInterfaceWebBrowser,  eInterfaceFileSystem, eInterfacePreview,
    eControllerProject,    eControllerPreferences, eControllerNewProject, eControllerQSG,
    eControllerLogger,     eControllerNetwork,    eInterfaceAlerts,     eControllerApp,
    eInterfaceKorvoLogIn,  eInterfaceMainWindow,  eInterfacePreferences, eInterfacePublish,
    eInterfaceExport,      kDispatcherSlot,       eInterfaceSaveActions, eInterfaceOpenProject,
    eInterfaceLayoutChooser, eInterfaceWireframeChooser, eInterfaceHelp};

}  // namespace

AppCore::AppCore(gf::platform::Toolkit& toolkit)
    : toolkit_(toolkit),
      dispatcher_(std::make_unique<DispatcherManager>()),
      windows_(std::make_unique<Windows>()) {}

AppCore::~AppCore() { Terminate(); }

std::vector<int> AppCore::AttachOrder() {
  std::vector<int> ids;
  for (const auto& row : startupRows()) ids.push_back(row.id);
  return ids;
}

DispatcherManager* AppCore::Dispatcher() const { return dispatcher_.get(); }

// Null in two cases: the holder is gone after Terminate, or the Publish row has not run yet.
PublishDelegate* AppCore::PublishWindow() const { return windows_ ? windows_->publish.get() : nullptr; }

void AppCore::SetBrowserMenuClick(std::function<void(const std::string& title)> click) {
  browserMenuClick_ = std::move(click);
}

PreferencesDelegate* AppCore::PreferencesWindow() const {
  return windows_ ? windows_->preferences.get() : nullptr;
}

DevelopDelegate* AppCore::DevelopWindow() const {
  return windows_ ? windows_->develop.get() : nullptr;
}

SettingsDelegate* AppCore::SettingsWindow() const { return windows_ ? windows_->settings.get() : nullptr; }

// The core keeps ownership: the pointer dangles once Terminate has run. During Start this finds
// only the rows made so far.
MessageReceiver* AppCore::Receiver(int receiverId) const {
  for (const Owned& owned : receivers_)
    if (owned.id == receiverId) return owned.receiver;
  return nullptr;
}

// The text carries the request in and the reply out. After Terminate it is left as it was, so a
// caller reads its own request back.
void AppCore::RouteMessage(int receiverId, int messageId, std::string& text) {
  if (dispatcher_) dispatcher_->RouteMessage(receiverId, messageId, text);
}

void AppCore::Start() {
  // started_ is never reset and Terminate drops the dispatcher, so a core can be started once and
  // not revived.
  if (started_ || !dispatcher_) return;
  started_ = true;
  pageBridge_ = std::make_unique<MyWebViewDelegate>(toolkit_, dispatcher_.get());
  Context context{dispatcher_.get(), toolkit_, *windows_, browserMenuClick_};
  for (const auto& row : startupRows()) {
    Made made;
    MessageReceiver* receiver = row.make(context, made);
    // Recorded before it is attached, so that Receiver already finds it while its follow-ups run.
    receivers_.push_back(Owned{row.id, receiver, std::move(made.destroy), std::move(made.stop)});
    dispatcher_->AttachReceiver(row.id, receiver);
    for (const int message : row.followUp) {
      // A fresh text for each message, since a handler may write its reply into it; the replies
      // are dropped here.
      std::string text;
      dispatcher_->RouteMessage(row.id, message, text);
    }
  }
  // The developer window has no receiver of its own.
  windows_->develop = std::make_unique<DevelopDelegate>(toolkit_, dispatcher_.get());
  // With the table done, a handler of these may route to any receiver, wherever its row stands.
  for (const auto& [receiver, message] : kStartupMessages) {
    std::string text;
    dispatcher_->RouteMessage(receiver, message, text);
  }
  std::string done = JsonHelper::WriteMember("message", "The application has been initialized correctly.");
  dispatcher_->RouteMessage(eControllerLogger, eMsgLoggerInfo, done);
}

// The steps depend on their order: the ways in are closed first, then running work is ended, then
// routes are removed, and only then are objects deleted. It also works on a core never started,
// where the lists find no receivers.
void AppCore::Terminate() {
  // The dispatcher's absence marks a finished termination, so the destructor may call this again.
  if (!dispatcher_) return;
  // A page call from now on gets "".
  pageBridge_.reset();
  // Nothing may wait on the main queue while the receivers go away.
  toolkit_.ShutdownMainQueue();
  // The stops go by kStopOrder, not by attach order, hence the search inside; a receiver without a
  // stop is passed over.
  for (const int id : kStopOrder) {
    for (const Owned& owned : receivers_)
      if (owned.id == id && owned.stop) owned.stop();
  }
  // The routes go before the first delete; otherwise a destructor's message could reach a receiver
  // already deleted.
  for (const int id : kDetachOrder) dispatcher_->DeAttachReceiver(id);
  for (const int id : kDeleteOrder) {
    if (id == kDispatcherSlot) {
      dispatcher_.reset();
      continue;
    }
    const auto found = std::find_if(receivers_.begin(), receivers_.end(),
                                    [id](const Owned& owned) { return owned.id == id; });
    // Nothing to delete for an id whose row never ran.
    if (found == receivers_.end()) continue;
    // The closure sits in the entry itself, so it has to run before the erase.
    found->destroy();
    receivers_.erase(found);
  }
  // Anything a later row adds without a place in the order goes last.
  for (auto& owned : receivers_) owned.destroy();
  receivers_.clear();
  windows_.reset();
}
