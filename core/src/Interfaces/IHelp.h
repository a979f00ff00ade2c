#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 31000: the help dialog. Reached from any thread; the platform
// class hands the window work to the main thread.
class IHelp : public MessageReceiver {
 public:
  explicit IHelp(DispatcherManager* router);

  virtual std::string DisplayHelpDialog(const std::string& request) = 0;  // 31100

 protected:
  ~IHelp() = default;
};
