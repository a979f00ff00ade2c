#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Interfaces/IPublish.h"
#include "Platform/Toolkit.h"

// The publish window on the toolkit: the transfer window "publish"
// ("progress", the line list "notifications", the activity indicator
// "running"; buttons "cancel" and "retry"), the success window
// "publish_success" ("url"; buttons "copy" and "open"), the
// publish-settings sheet and the cancel confirmation. The upload's reports
// come from transfer workers: their texts are read on the calling thread,
// the window work runs on the main thread.
class Publish final : public IPublish {
 public:
  static const char* const kTransferWindow;
  static const char* const kSuccessWindow;

  Publish(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Publish();
  Publish(const Publish&) = delete;
  Publish& operator=(const Publish&) = delete;

  std::string RefreshUploadUI(const std::string& request) override;     // 23102
  std::string SuccessUploadUI(const std::string& request) override;     // 23103
  std::string ErrorUploadUI(const std::string& request) override;       // 23104
  std::string FinishedProgressUI(const std::string& request) override;  // 23107
  void startUpload() override;
  void showKorvoSettingsDialog() override;

 private:
  // What the transfer window shows; read and written on the main thread.
  enum class Transfer { Idle, Running, Failed };

  void OnMain(std::function<void()> work);
  // The indicator stops; success closes the transfer window and shows the
  // address, failure leaves the window open with Retry on.
  void FinishedProgress(bool success, const std::string& url);
  void OnTransferWindow(const gf::platform::WindowEvent& event);
  void OnSuccessWindow(const gf::platform::WindowEvent& event);
  void OnCancel();
  void OnCancelAnswer(unsigned long publish, const gf::platform::DialogAnswer& answer);
  void OnSheetAnswer(const gf::platform::DialogAnswer& answer);
  void CloseTransferWindow();

  gf::platform::Toolkit& toolkit_;
  std::shared_ptr<bool> alive_;
  Transfer transfer_ = Transfer::Idle;
  // Counts the transfers shown: a confirmation answered late speaks for
  // its own transfer only.
  unsigned long publish_ = 0;
};
