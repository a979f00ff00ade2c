#pragma once

#include <mutex>
#include <optional>
#include <string>

#include <json/value.h>

#include "Dispatcher/MessageReceiver.h"
#include "Models/ProjectModel.h"

// Receiver 10000: the one open project. Keeps the model as it is now, the
// model as it was last saved, opened or created, and the project file's
// path (empty while the project has never been saved).
//
// The model is also read from transfer threads: one lock guards it, and it
// is never held while a message is dispatched.
class ProjectController final : public MessageReceiver {
 public:
  explicit ProjectController(DispatcherManager* router);
  ~ProjectController() = default;

  std::string GetProjectData(const std::string& request);            // 10100
  std::string SetProjectData(const std::string& request);            // 10101
  std::string SaveProjectData(const std::string& request);           // 10102
  std::string IsThereChangesData(const std::string& request);        // 10103
  std::string IsAlreadySavedData(const std::string& request);        // 10104
  std::string RevertProjectData(const std::string& request);         // 10105
  std::string NewProjectData(const std::string& request);            // 10106
  std::string NewProjectFromLayoutData(const std::string& request);  // 10107
  std::string OpenProjectData(const std::string& request);           // 10108
  std::string ExportProjectData(const std::string& request);         // 10109

 private:
  // The reply of most handlers: the five fields of the current model.
  std::string ProjectData() const;
  static Json::Value ProjectJson(const ProjectModel& model);

  // 10108's work: the model reset for the file the request names, the
  // path kept when keepPath. False when "path" is missing (after the error
  // line missingText); nothing changes then.
  bool ResetForFile(const std::string& request, const char* missingText, bool keepPath);
  // The page's answer to 14212 with "changes" added, or nothing when the
  // page could not answer.
  std::optional<Json::Value> AskPageForChanges() const;
  // 10102's file work: the save snapshot archived at target. "" when the
  // file is written, else why not (nothing at target changed then).
  std::string WriteProjectFile(const std::string& target) const;

  // 10109's two variants (ProjectExport.cpp).
  // "" when the preview is whole, {"success": false} when it was cut short.
  std::string ExportPreviewMode(const std::string& working, const std::string& target);
  void ExportFull(const std::string& working, const std::string& target, const std::string& layout);
  void RemoveUnusedImages(const std::string& images);

  mutable std::mutex lock_;
  ProjectModel currentModel_;
  ProjectModel savedModel_;
  std::string projectPath_;
};
