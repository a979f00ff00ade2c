#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 17000: alert sheets on the main window. Reached from any
// thread; the platform class hands the window work to the main thread.
class IAlerts : public MessageReceiver {
 public:
  explicit IAlerts(DispatcherManager* router);

  virtual std::string DisplayEditorAlertDialog(const std::string& request) = 0;  // 17100
  virtual std::string DisplayWebAlert(const std::string& request) = 0;           // 17101

 protected:
  ~IAlerts() = default;
};
