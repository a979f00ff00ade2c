#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "Dispatcher/MessageReceiver.h"
#include "Utils/StagingFolder.h"

// Receiver 11000: runs new, open, save, revert, export, publish and quit as
// one pending action. A menu command records the action and starts its
// check; the check or dialog continues it (11109) or drops it (11108). Also
// switches the template's orientation and takes the user's images into the
// edited template. Main thread only; all file work goes to 13000.
class AppController final : public MessageReceiver {
 public:
  explicit AppController(DispatcherManager* router);
  ~AppController() = default;

  // Pending action.
  std::string SaveProjectAction(const std::string& request);         // 11100
  std::string SaveAsProjectAction(const std::string& request);       // 11101
  std::string NewProjectAction(const std::string& request);          // 11102
  std::string OpenProjectAction(const std::string& request);         // 11103
  std::string OpenLayoutProjectAction(const std::string& request);   // 11112
  std::string RevertProjectAction(const std::string& request);       // 11105
  std::string PublishToKorvoAction(const std::string& request);      // 11106
  std::string ExportAction(const std::string& request);              // 11107
  std::string DoFinishProjectAction(const std::string& request);     // 11108
  std::string DoContinueProjectAction(const std::string& request);   // 11109
  std::string UpdateProjectAction(const std::string& request);       // 11110
  std::string GetCurrentAction(const std::string& request);          // 11120
  // With "project_file" (a layout's project file) the edited template
  // comes from that file instead of the pristine templates.
  std::string ApplyProjectAction(const std::string& request);        // 11111
  std::string OpenRecentProjectAction(const std::string& request);   // 11104
  std::string SaveProjectAndExitAction(const std::string& request);  // 11113
  std::string SaveProjectAndDockAction(const std::string& request);  // 11114
  std::string OpenFinderProjectAction(const std::string& request);   // 11115

  // Template, uploads and files.
  std::string UploadFileAction(const std::string& request);        // 11117
  std::string DeleteFileAction(const std::string& request);        // 11116
  std::string ApplyTemplateAction(const std::string& request);     // 11118
  std::string RemoveUploadFolder(const std::string& request);      // 11119
  std::string GetCurrentTemplate(const std::string& request);      // 11121
  std::string RestoreDefaultTemplate(const std::string& request);  // 11122
  std::string DeleteFileSaveCSS(const std::string& request);       // 11123

 private:
  // Records the action, then sends the message that checks or asks.
  std::string Begin(int action, int receiver, int message, const std::string& text);
  std::string RefreshAndBegin(int action, int receiver, int message, const std::string& text);

  // W, or nothing when the file system gives no folder that file work may
  // be built on.
  std::optional<std::string> UsableFolder(int pathId) const;
  std::optional<std::string> WorkingFolder() const;
  std::optional<std::string> ResourcesFolder() const;

  bool Exists(const std::string& path) const;
  // The first name of Target (and of its relative twin) that is not taken:
  // Target itself, then "(2)", "(3)", ... before the name's extension.
  std::optional<std::string> FreeName(const std::string& folder, const std::string& name) const;
  void CopyFolder(const std::string& source, const std::string& target) const;
  // False when the file system did not report the copy done.
  bool CopyFile(const std::string& source, const std::string& target) const;
  // Logs and alerts the user that the chosen picture was not taken.
  void ReportUploadFailed(const std::string& source) const;
  void CopyEditorSettings(const std::string& resources, const std::string& working,
                          const char* fileName) const;
  // The edited template from a project file, read as opening it reads it;
  // false (logged, and the old template cleared) when it cannot be used.
  bool InstallProjectFile(const std::string& path, const std::string& working) const;
  void InstallPristineTemplates(const std::string& working) const;
  // A copy of the uploads folder in a staging folder of its own; nothing
  // when it cannot be made in full.
  std::optional<gf::StagingFolder> SetUploadsAside(const std::string& working) const;

  std::atomic<int> currentAction_;
  std::string currentTemplate_;
};
