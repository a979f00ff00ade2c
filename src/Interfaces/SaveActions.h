#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Interfaces/ISaveActions.h"
#include "Platform/Toolkit.h"

// The save dialogs on the toolkit, each a sheet on the main window. An
// answer arrives after the message that showed the dialog has returned and
// ends the pending action with the message its button stands for.
class SaveActions final : public ISaveActions {
 public:
  static const char* const kProposedName;
  static const char* const kProjectMimeType;

  SaveActions(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~SaveActions();  // answers that come later do nothing
  SaveActions(const SaveActions&) = delete;
  SaveActions& operator=(const SaveActions&) = delete;

  std::string ShowAskForSave(const std::string& request) override;
  std::string ShowSave(const std::string& request) override;
  std::string ShowSaveBeforeExportPublish(const std::string& request) override;
  std::string ShowAutoSaveWhenPublish(const std::string& request) override;
  std::string RevertToSavedShowDialog(const std::string& request) override;

 protected:
  void RefusePendingQuit() override;

 private:
  using Outcome = std::function<void(const gf::platform::DialogAnswer&)>;

  // Shows the dialog; the outcome runs only while this receiver lives.
  void Show(gf::platform::DialogRequest dialog, Outcome outcome);
  // Refuses a held-back quit and drops the pending action.
  void CancelAction();
  void DropAction() const;
  std::function<void(bool)> WhileAlive(std::function<void(bool)> work) const;

  gf::platform::Toolkit& toolkit_;
  std::shared_ptr<bool> alive_;
};
