#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 30000: opens the quick start guide that ships in the resources.
class QSGController final : public MessageReceiver {
 public:
  explicit QSGController(DispatcherManager* router);
  ~QSGController() = default;

  std::string OpenQSG(const std::string& request);  // 30100
};
