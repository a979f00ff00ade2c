#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 27000: the unsaved-changes check before an action that would
// discard the open project, and the new, unsaved project itself.
class NewProjectController : public MessageReceiver {
 public:
  explicit NewProjectController(DispatcherManager* router);
  virtual ~NewProjectController() = default;

  virtual std::string NewProject(const std::string& request);  // 27100
  std::string NewProjectApply(const std::string& request);     // 27101
};
