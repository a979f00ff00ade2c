#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Dispatcher/MessageReceiver.h"

class MyCommTasker;

// Receiver 12000: the application's one way into the Korvo hosting service.
// Turns a login into an account query and stores what the service answers,
// starts and cancels the publish upload, and turns the upload's reports
// into messages for the publish window, the login panel, the alerts and the
// log. The transfers run in its task-queue client, which calls the report
// operations below from the transfer workers.
class NetworkController final : public MessageReceiver {
 public:
  static const char* const kLoginFailedMessage;
  static const char* const kUploadFailedProgress;
  static const char* const kApiBaseFile;  // below the resources folder

  explicit NetworkController(DispatcherManager* router);
  ~NetworkController();

  std::string KorvoStartGetAccountInfo(const std::string& request);  // 12100
  std::string ApplyKorvoAccountInfo(const std::string& request);     // 12101
  std::string ErrorKorvoAccountInfo(const std::string& request);     // 12102
  std::string UploadToKorvo(const std::string& request);             // 12103
  std::string CancelTransfer(const std::string& request);            // 12107

  // Reports of the task-queue client (any thread).
  std::string RefreshUploadWithMessage(const std::string& request);
  std::string ErrorUpload(const std::string& request);
  std::string SuccessUpload(const std::string& request);
  // A login that reached no service: the alert says so and why (reason,
  // a phrase such as "its address does not resolve"); the credentials
  // were never checked, so it does not ask the user to check them.
  void KorvoServiceUnreached(const std::string& reason);
  // The task queue's messages become alerts through it.
  using MessageReceiver::ShowAlert;

  // The termination step: cancels every task, waits for the reports that
  // run, ends the hosting-service client and joins the transfer workers, so
  // nothing writes to the log after it is closed. Later requests fail.
  void Stop();

 private:
  // The service's API address from the resources, read once it is first
  // needed; nothing after an error line naming the file (given in file).
  std::optional<std::string> ApiBase(std::string& file);
  // ErrorUpload with {"message": message}.
  void FailUpload(const std::string& message);

  std::mutex baseLock_;
  std::optional<std::string> apiBase_;
  std::unique_ptr<MyCommTasker> tasker_;
};
