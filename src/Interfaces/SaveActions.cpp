/*
 * Asks the user about saving or reverting in sheets and turns each answer into a message that
 * carries the pending action on or drops it. The methods return as soon as their sheet is
 * requested; the answer reaches a callback later, through Show, which checks alive_ before running
 * it. Nothing about the choice is kept here between the two, so each callback has to end the
 * action itself or hand it to a further step, or it would stay pending.
 */
#include "Interfaces/SaveActions.h"

#include <utility>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ChosenPath.h"
#include "Interfaces/MainWindow.h"
#include "JsonHelper.h"

namespace {

using gf::platform::DialogAnswer;
using gf::platform::DialogRequest;

// Buttons in the order they are shown, the first the default.
enum AskForSaveButton { kSaveFirst = 0, kDontSave = 1 };
// Also the confirming button of the save panel; the callbacks that test for it treat every other
// number as a cancel.
enum TwoButtons { kConfirm = 0 };

// The place of a text in the list is the number its answer carries, so reordering buttons means
// changing the enums above too.
DialogRequest alert(const std::string& message, const std::string& informative,
                    std::vector<std::string> buttons) {
  DialogRequest dialog;
  dialog.kind = DialogRequest::Kind::Alert;
  dialog.sheet = true;
  dialog.message = message;
  dialog.informative = informative;
  dialog.buttons = std::move(buttons);
  return dialog;
}

// A panel confirmed without a path counts as cancelled, so no save is requested for an empty path.
bool confirmedPanel(const DialogAnswer& answer) {
  return answer.button == kConfirm && !answer.path.empty();
}

}  // namespace

const char* const SaveActions::kProposedName = "new_button";
const char* const SaveActions::kProjectMimeType = "application/x-glintforge";

SaveActions::SaveActions(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : ISaveActions(router), toolkit_(toolkit), alive_(std::make_shared<bool>(true)) {}

SaveActions::~SaveActions() { alive_.reset(); }

// The callback takes a weak copy of alive_, never the shared one: a shared copy held by the open
// dialog would keep the flag alive past the destructor, and the outcome would then run on a
// receiver that is gone.
void SaveActions::Show(DialogRequest dialog, Outcome outcome) {
  std::weak_ptr<bool> alive = alive_;
  toolkit_.ShowDialog(dialog, [alive, outcome = std::move(outcome)](const DialogAnswer& answer) {
    if (!alive.expired()) outcome(answer);
  });
}

// The same guard as in Show, for a handler that runs on checkbox clicks and so apart from the
// dialog's answer.
std::function<void(bool)> SaveActions::WhileAlive(std::function<void(bool)> work) const {
  std::weak_ptr<bool> alive = alive_;
  return [alive, work = std::move(work)](bool state) {
    if (!alive.expired()) work(state);
  };
}

void SaveActions::RefusePendingQuit() { toolkit_.AnswerPendingQuit(false); }

void SaveActions::DropAction() const { Send(eControllerApp, eMsgAppDoFinishProjectAction, ""); }

// For the paths where a quit may be waiting on the save: the quit gets its refusal as well as the
// action being dropped. Sheets that ask only about publishing, exporting or reverting use
// DropAction alone.
void SaveActions::CancelAction() {
  RefusePendingQuit();
  DropAction();
}

// A quit may ask while the main window is hidden.
std::string SaveActions::ShowAskForSave(const std::string&) {
  toolkit_.ShowWindow(MainWindow::kWindow);
  Show(alert("Do you want to save the current project",
             "Changes to the project will be lost if you don't save",
             {"Save...", "Don't Save", "Cancel"}),
       [this](const DialogAnswer& answer) {
         // Cancel is button 2 and has no name in the enum: it falls to the last branch, as does
         // any other number.
         if (answer.button == kSaveFirst)
           Send(eInterfaceSaveActions, eMsgSaveActionsSaveDialog, "");
         else if (answer.button == kDontSave)
           Send(eControllerApp, eMsgAppDoContinueProjectAction, "");
         else
           CancelAction();
       });
  return "{}";
}

// The chosen path goes on as the panel gave it, byte for byte.
std::string SaveActions::ShowSave(const std::string&) {
  DialogRequest panel;
  panel.kind = DialogRequest::Kind::SavePanel;
  panel.sheet = true;
  panel.title = "Save Project";
  // Beside the project's file, else where the last project was saved.
  panel.directory = StartFolder(
      toolkit_, {ProjectFolder(Send(eControllerProject, eMsgProjectIsAlreadySaved, "")),
                 StoredFolder(Send(eControllerPreferences, eMsgPrefsGetLastSaveLocation, ""),
                              "last_save_path")});
  panel.fileTypes = {"gf"};
  panel.mimeTypes = {kProjectMimeType};
  panel.fileName = kProposedName;
  Show(panel, [this](const DialogAnswer& answer) {
    // The order matters: the path is checked for UTF-8 only after a confirmed choice, and before
    // it is written into JSON. A refused path ends like a cancel; the panel is not shown again.
    if (!confirmedPanel(answer) || RefuseNonUtf8Path(toolkit_, answer.path)) {
      CancelAction();
      return;
    }
    Send(eInterfaceSaveActions, eMsgSaveActionsSaveProject,
         JsonHelper::WriteMember("path", answer.path));
  });
  return "{}";
}

std::string SaveActions::ShowSaveBeforeExportPublish(const std::string&) {
  Show(alert("Your button needs to be saved!",
             "Please save your button before exporting/publishing.", {"Save...", "Cancel"}),
       [this](const DialogAnswer& answer) {
         // The action stays pending while the save panel follows; that panel's own callback then
         // saves or cancels.
         if (answer.button == kConfirm)
           ShowSave("");
         else
           DropAction();
       });
  return "{}";
}

// The checkbox is stored at each click (0 while ticked): a ticked box
// saves without this sheet on later publishes and exports.
std::string SaveActions::ShowAutoSaveWhenPublish(const std::string&) {
  DialogRequest sheet =
      alert("The project has unsaved changes",
            "They are saved to the project's file before it is published or exported.",
            {"Save", "Cancel"});
  sheet.checkboxLabel = "Always save without asking";
  sheet.checkboxState = false;
  // A click is sent on at once, apart from the buttons: ticking the box and then pressing Cancel
  // drops the action, but the 0 has already been sent.
  sheet.onCheckboxToggled = WhileAlive([this](bool ticked) {
    Send(eControllerPreferences, eMsgPrefsSetShowSaveAlert,
         JsonHelper::WriteMember("show_save_alert", ticked ? 0 : 1));
  });
  Show(sheet, [this](const DialogAnswer& answer) {
    if (answer.button == kConfirm)
      Send(eInterfaceSaveActions, eMsgSaveActionsSaveDialog, "");
    else
      DropAction();
  });
  return {};
}

// "Cancel" drops the revert: left pending, a later 11109 from any window
// would revert without asking.
std::string SaveActions::RevertToSavedShowDialog(const std::string&) {
  Show(alert("Revert to saved file",
             "This will revert the form back to its last saved state. Are you sure you want to do "
             "this?",
             {"Revert", "Cancel"}),
       [this](const DialogAnswer& answer) {
         if (answer.button == kConfirm)
           Send(eInterfaceSaveActions, eMsgSaveActionsRevertApply, "");
         else
           DropAction();
       });
  return {};
}
