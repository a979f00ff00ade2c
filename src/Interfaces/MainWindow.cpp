#include "Interfaces/MainWindow.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

const char* const MainWindow::kWindow = "main";
const char* const MainWindow::kSaveItem = "save";
const char* const MainWindow::kRevertItem = "revert";
const char* const MainWindow::kRecentMenu = "recent";

MainWindow::MainWindow(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IMainWindow(router), toolkit_(toolkit) {}

// The menu's handler points here: it goes with the receiver.
MainWindow::~MainWindow() { toolkit_.SetMenuItems(kRecentMenu, {}, nullptr); }

// A quit held back for a save goes ahead only while save-and-quit is still
// the pending action. The reply is made first: quitting or closing runs
// once the dispatch that asked for it has returned.
std::string MainWindow::ExitApp(const std::string&) {
  const Json::Value pending = JsonHelper::ReadStringToJson(
      Send(eControllerApp, eMsgAppGetCurrentAction, ""));
  const Json::Value action = JsonHelper::GetMember(pending, "enum");
  const bool terminate = action.isInt() && action.asInt() == eActionSaveAndExit;
  gf::platform::Toolkit& toolkit = toolkit_;
  toolkit_.RunLater(std::chrono::milliseconds(0),
                    [&toolkit, terminate] { toolkit.AnswerPendingQuit(terminate); });
  return {};
}

std::string MainWindow::SendToDockApp(const std::string&) {
  gf::platform::Toolkit& toolkit = toolkit_;
  toolkit_.RunLater(std::chrono::milliseconds(0), [&toolkit] { toolkit.CloseMainWindow(); });
  return {};
}

std::string MainWindow::OpenFromDrag(const std::string& request) {
  const Json::Value path = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "path");
  Send(eControllerApp, eMsgAppOpenFinderProject,
       JsonHelper::WriteMember("path", path.isString() ? path.asString() : std::string()));
  toolkit_.ShowWindow(kWindow);
  return {};
}

void MainWindow::ShowRecentProjects() {
  toolkit_.SetMenuItems(kRecentMenu, recent_, [this](int tag) { OpenRecentProject(tag); });
}

void MainWindow::OpenRecentProject(int tag) {
  Send(eControllerApp, eMsgAppOpenRecentProject, JsonHelper::WriteMember("id", tag));
  toolkit_.ShowWindow(kWindow);
}

void MainWindow::AddRecentProject(int id, const std::string& name) {
  gf::platform::MenuItem item;
  item.title = name;
  item.tag = id;
  recent_.push_back(item);
  ShowRecentProjects();
}

void MainWindow::CleanRecentProjects() {
  recent_.clear();
  ShowRecentProjects();
}

// The title follows the project's file, and so does Revert to Saved: it
// can run only once the project has a saved file to go back to.
void MainWindow::UpdateWindowTitleUI(const std::string& title) {
  toolkit_.SetWindowTitle(kWindow, title);
  const Json::Value saved = JsonHelper::GetMember(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectIsAlreadySaved, "")), "saved");
  toolkit_.SetItemEnabled(kRevertItem, saved.isBool() && saved.asBool());
}

// The item's name in "params" is not consulted: there is one Save item.
std::string MainWindow::DisableAction(const std::string& request) {
  const Json::Value disable = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "value");
  toolkit_.SetItemEnabled(kSaveItem, !(disable.isBool() && disable.asBool()));
  return {};
}
