#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 21000: the preferences window. Fills the window from the stored
// settings when it becomes the key window, stores its values when it stops
// being the key window, tells once per run that a new log level needs a
// restart, and opens the log file. The window itself is platform code.
class IPreferences : public MessageReceiver {
 public:
  explicit IPreferences(DispatcherManager* router);
  virtual ~IPreferences() = default;

  virtual std::string SetPreferences(const std::string& request);             // 21100
  virtual std::string SetPreferencesUI(const std::string& request) = 0;       // 21101
  virtual std::string GetPreferences(const std::string& request);             // 21102
  virtual std::string GetPreferencesUI(const std::string& request) = 0;       // 21103
  virtual std::string ChangeLogLevelPreferences(const std::string& request);  // 21104
  virtual std::string OpenLogFilePreferences(const std::string& request);     // 21105

 private:
  std::string LogFilePathReply() const;

  bool restartNoticeShown_ = false;
};
