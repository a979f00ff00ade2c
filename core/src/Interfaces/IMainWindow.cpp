/*
 * Registers the main window's messages and carries out the two that need shared logic: rebuilding
 * the recent-projects menu and composing the title. The rebuild takes the stored list from the
 * preferences controller, asks the file system interface about each path, and then either adds a
 * menu entry through a virtual operation or has the stored entry deleted.
 */
#include "Interfaces/IMainWindow.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

const char* const IMainWindow::kTitlePrefix = "Glintforge - ";

std::string IMainWindow::DisableSaveRequest() {
  Json::Value request(Json::objectValue);
  request["params"] = "saveAction";
  request["value"] = true;
  return JsonHelper::WriteJsonToString(request);
}

IMainWindow::IMainWindow(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgMainWindowRefreshRecentsMenu, &IMainWindow::RefreshRecentsMenu);
  RegisterHandler(eMsgMainWindowUpdateWindowTitle, &IMainWindow::UpdateWindowTitle);
  RegisterHandler(eMsgMainWindowExitApp, &IMainWindow::ExitApp);
  RegisterHandler(eMsgMainWindowSendToDockApp, &IMainWindow::SendToDockApp);
  RegisterHandler(eMsgMainWindowOpenFromDrag, &IMainWindow::OpenFromDrag);
  RegisterHandler(eMsgMainWindowEnableMenuItems, &IMainWindow::EnableMenuItems);
  RegisterHandler(eMsgMainWindowDisableMenuItems, &IMainWindow::DisableMenuItems);
  RegisterHandler(eMsgMainWindowEnableWindowsAction, &IMainWindow::EnableWindowsAction);
  RegisterHandler(eMsgMainWindowDisableWindowsActions, &IMainWindow::DisableWindowsActions);
  RegisterHandler(eMsgMainWindowDoExportAction, &IMainWindow::DoExportAction);
  RegisterHandler(eMsgMainWindowDisableAction, &IMainWindow::DisableAction);
}

// The menu lists, in stored order, the projects whose file is still there;
// the others leave the stored list.
std::string IMainWindow::RefreshRecentsMenu(const std::string&) {
  // Comes before the stored list is read and checked: when the reply holds no array, the menu has
  // already been cleaned and gets no entries.
  CleanRecentProjects();
  const Json::Value stored = JsonHelper::GetMember(
      JsonHelper::ReadStringToJson(Send(eControllerPreferences, eMsgPrefsGetRecentProjects, "")),
      "recent_projects");
  if (!stored.isArray()) return "{}";
  // The loop walks a local copy of the list, so the deletions requested inside it cannot disturb
  // the iteration.
  for (const Json::Value& project : stored) {
    const int id = JsonHelper::GetInt(project, "id");
    const std::string found = Send(eInterfaceFileSystem, eMsgFileSystemFileExists,
                                   JsonHelper::WriteMember("path", JsonHelper::GetMember(project, "path")));
    Json::Value answer = JsonHelper::ReadStringToJson(found);
    const Json::Value exists = JsonHelper::GetMember(answer, "exists");
    if (exists.isBool() && exists.asBool()) {
      AddRecentProject(id, JsonHelper::GetString(project, "filename"));
      continue;
    }
    // Only a file the file system reports missing is dropped: without an
    // answer the entry stays stored, unlisted.
    if (!exists.isBool()) continue;
    // The file system's reply becomes the delete request once the id is added. It is known to be
    // an object here, since a boolean "exists" was read from it.
    answer["id"] = id;
    Send(eControllerPreferences, eMsgPrefsDeleteRecentProject, JsonHelper::WriteJsonToString(answer));
  }
  return "{}";
}

std::string IMainWindow::UpdateWindowTitle(const std::string& request) {
  const Json::Value title = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "title");
  // A missing or non-string title gives the bare prefix, trailing space included.
  UpdateWindowTitleUI(kTitlePrefix + (title.isString() ? title.asString() : std::string()));
  return "{}";
}

// These six are registered in the constructor, so their messages do arrive here; they reply with
// an empty string and do nothing unless a derived class overrides them.
std::string IMainWindow::EnableMenuItems(const std::string&) { return {}; }
std::string IMainWindow::DisableMenuItems(const std::string&) { return {}; }
std::string IMainWindow::DisableWindowsActions(const std::string&) { return {}; }
std::string IMainWindow::EnableWindowsAction(const std::string&) { return {}; }
std::string IMainWindow::DoExportAction(const std::string&) { return {}; }
std::string IMainWindow::DisableAction(const std::string&) { return {}; }
