#include "Controllers/NewProjectController.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IMainWindow.h"
#include "JsonHelper.h"

NewProjectController::NewProjectController(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgNewProject, &NewProjectController::NewProject);
  RegisterHandler(eMsgNewProjectApply, &NewProjectController::NewProjectApply);
}

// Unsaved changes ask the user first; otherwise the pending action goes on.
std::string NewProjectController::NewProject(const std::string&) {
  const Json::Value changes = JsonHelper::GetMember(
      JsonHelper::ReadStringToJson(Send(eControllerProject, eMsgProjectIsThereChanges, "")),
      "changes");
  if (changes.isBool() && changes.asBool()) {
    Send(eInterfaceSaveActions, eMsgSaveActionsShowAskForSave, "");
  } else {
    Send(eControllerApp, eMsgAppDoContinueProjectAction, "");
  }
  return {};
}

// Every step is sent whatever the earlier ones answered; the saved styles go
// before the template is applied, and the action ends only after it.
std::string NewProjectController::NewProjectApply(const std::string&) {
  Send(eControllerApp, eMsgAppDeleteFileSaveCSS, "");
  const std::string project = Send(eControllerProject, eMsgProjectNewData, "");
  Send(eControllerApp, eMsgAppApplyProject, project);
  Send(eInterfaceMainWindow, eMsgMainWindowUpdateWindowTitle,
       JsonHelper::WriteMember("title", "new_button.gf"));
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
  Send(eInterfaceMainWindow, eMsgMainWindowDisableAction, IMainWindow::DisableSaveRequest());
  return {};
}
