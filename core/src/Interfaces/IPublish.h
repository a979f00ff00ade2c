#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 23000: the publish window. Stages the project for upload and
// starts it, cancels it, and decides at the two checkpoints of the pending
// publish action whether a Korvo site is chosen and whether the project
// must be saved first. The window itself is platform code; the network
// controller's reports reach it through 23102 to 23104. Every message id is
// bound to its virtual operation.
class IPublish : public MessageReceiver {
 public:
  static const char* const kNotPreparedMessage;
  static const char* const kStillChangedMessage;

  explicit IPublish(DispatcherManager* router);

  virtual std::string StartUpload(const std::string& request);                   // 23100
  virtual std::string CancelUpload(const std::string& request);                  // 23101
  virtual std::string RefreshUploadUI(const std::string& request) = 0;           // 23102
  virtual std::string SuccessUploadUI(const std::string& request) = 0;           // 23103
  virtual std::string ErrorUploadUI(const std::string& request) = 0;             // 23104
  virtual std::string FinishedProgressUI(const std::string& request) = 0;        // 23107
  virtual std::string PublishToKorvoSettingsDialog(const std::string& request);  // 23105
  virtual std::string CheckKorvoSettingsDialog(const std::string& request);      // 23106
  // Shows the transfer window running; called just before the upload starts,
  // so a failure reported while it starts stays on show.
  virtual void startUpload() = 0;
  // Shows the publish-settings sheet (no site chosen).
  virtual void showKorvoSettingsDialog() = 0;

 protected:
  // Not virtual: the platform layer deletes it through its own type.
  ~IPublish() = default;

 private:
  // The staged folder's parent (W + "/upload/layouts") once the project was
  // exported into it under layout; "" after the user was told why not.
  std::string StageProject(const std::string& layout);

  // 23106 calls nested inside 11106 (saving may come back here).
  int checkDepth_ = 0;
};
