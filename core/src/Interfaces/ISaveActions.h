#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 26000: the save side of the project flows. Decides whether a
// save needs a dialog, runs the save itself (26102) and whatever depends on
// the file name, checks before an export or a publish, and applies a
// revert. The dialogs belong to the platform class; like every dialog
// receiver it ends an action with 11109 or 11108, never runs it on.
class ISaveActions : public MessageReceiver {
 public:
  explicit ISaveActions(DispatcherManager* router);

  virtual std::string SaveDialog(const std::string& request);                       // 26100
  virtual std::string SaveAsDialog(const std::string& request);                     // 26101
  std::string SaveProject(const std::string& request);                              // 26102
  virtual std::string ShowAskForSave(const std::string& request) = 0;               // 26103
  virtual std::string ShowSave(const std::string& request) = 0;                     // 26104
  virtual std::string ShowSaveBeforeExportPublish(const std::string& request) = 0;  // 26105
  virtual std::string PublishExportSaveDialog(const std::string& request);          // 26106
  virtual std::string ShowAutoSaveWhenPublish(const std::string& request) = 0;      // 26107
  virtual std::string RevertToSavedShowDialog(const std::string& request) = 0;      // 26108
  virtual std::string RevertToSavedApply(const std::string& request);               // 26109

  // The message of the alert shown when the file could not be written.
  static std::string SaveFailedMessage(const std::string& path);
  // The message of the alert shown when the editor has no menu template
  // yet, so that there is nothing to save.
  static std::string SaveNothingYetMessage(const std::string& path);
  // The message of the alert shown when the editor page did not take the
  // save, so that no snapshot was made.
  static std::string SaveUnansweredMessage(const std::string& path);
  // The message of the alert shown when the saved file cannot be read back.
  static std::string RevertFailedMessage(const std::string& fileName);

 protected:
  // Not virtual on purpose: the owner deletes the platform class.
  ~ISaveActions() = default;

  // A quit the application held back for this save is not to go ahead.
  virtual void RefusePendingQuit() {}

 private:
  // The saved file's consequences: save folder, recent projects, layout
  // name, title, the pending action and the Save item.
  // renamed: the save gave the project another name or file.
  void RecordSavedFile(const std::string& request, const std::string& fileName, bool renamed);
  // Tells the user, refuses a held-back quit and drops the action.
  void ReportSaveFailed(const std::string& message);
  // The snapshot the editor page is asked for must be its own, fresh one.
  void RemoveOldSnapshot(const std::string& working) const;
  // The design of the last save from the saved file, with the model's saved
  // state; nothing changes when the file cannot be used.
  void RevertToSavedFile(const std::string& path);
  void ReportRevertFailed(const std::string& path, const std::string& why);
};
