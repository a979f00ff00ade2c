#pragma once

#include <string>

#include "Interfaces/IPublish.h"

class PublishDelegate;

// Receiver 23000 on its window controller. The upload's reports come from
// transfer workers: their texts are read on the calling thread, the window
// work runs on the main thread while the worker waits.
class Publish final : public IPublish {
 public:
  Publish(PublishDelegate* delegate, DispatcherManager* router);
  Publish(const Publish&) = delete;
  Publish& operator=(const Publish&) = delete;

  std::string RefreshUploadUI(const std::string& request) override;     // 23102
  std::string SuccessUploadUI(const std::string& request) override;     // 23103
  std::string ErrorUploadUI(const std::string& request) override;       // 23104
  std::string FinishedProgressUI(const std::string& request) override;  // 23107
  void startUpload() override;
  void showKorvoSettingsDialog() override;

 private:
  PublishDelegate* delegate_;  // not owned; outlives the receiver
};
