#pragma once

#include <json/value.h>

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 28000: the open side of the project flows, and the reader of the
// project file. Three ways in (the open panel, the recent-projects menu, a
// file handed over by the desktop), each checked for unsaved changes first
// and applied once the pending action goes on. The open panel belongs to
// the platform class.
class IOpenProject : public MessageReceiver {
 public:
  explicit IOpenProject(DispatcherManager* router);

  virtual std::string OpenProjectCheckState(const std::string& request);        // 28100
  virtual std::string OpenRecentProjectCheckState(const std::string& request);  // 28101
  virtual std::string OpenFinderProjectCheckState(const std::string& request);  // 28102
  virtual std::string OpenProjectApply(const std::string& request);             // 28103
  virtual std::string OpenRecentProjectApply(const std::string& request);       // 28104
  virtual std::string OpenFinderProjectApply(const std::string& request);       // 28105
  virtual std::string OpenProjectShowDialog(const std::string& request);        // 28106
  virtual std::string OpenFileFolder(const std::string& request);               // 28107
  virtual void showOpenProjectDialog(const std::string& path) = 0;
  virtual std::string showOpenFileDialog(std::string& type);

  // The message of the alert shown for a file that cannot be opened.
  static std::string OpenFailedMessage(const std::string& fileName);
  // The message of the alert shown for a recent project whose stored path
  // is not UTF-8.
  static std::string PathNotUtf8Message(const std::string& fileName);
  // 28103's request for a file chosen or handed over: the editor shows the
  // project's saved page.
  static std::string OpenSavedPageRequest(const std::string& path);

 protected:
  // Not virtual on purpose: the owner deletes the platform class.
  ~IOpenProject() = default;

 private:
  // Unsaved changes ask first (26103); otherwise the action goes on with
  // the text given.
  void ContinueUnlessChanged(const std::string& text);
  // The opened file's consequences: model, page, recent projects, title,
  // the pending action.
  void RecordOpenedFile(const std::string& request, const Json::Value& params);
  void ReportOpenFailed(const std::string& request, const std::string& path,
                        const std::string& why);

  int recentId_ = -1;
  std::string recentOpenPath_;
  std::string recentPath_;
  std::string finderPath_;
};
