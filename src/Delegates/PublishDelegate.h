#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Toolkit.h"

class DispatcherManager;

// The publish windows on the main window: the transfer sheet "publish"
// ("progress", the line list "notifications", the spinner "running",
// buttons "cancel" and "retry"), the cancel confirmation, the success
// window "publish_success" (the link "url", buttons "copy" and "open") and
// the publish-settings sheet. Main thread only.
class PublishDelegate {
 public:
  static const char* const kTransferWindow;
  static const char* const kSuccessWindow;

  // Hidden: no transfer sheet. Running: Cancel is the default button and
  // asks first. Failed: Retry is on and the default, Cancel closes at once.
  enum class Transfer { Hidden, Running, Failed };

  PublishDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~PublishDelegate();  // answers and events that come later do nothing
  PublishDelegate(const PublishDelegate&) = delete;
  PublishDelegate& operator=(const PublishDelegate&) = delete;

  // Runs the work on the main thread and waits for it; false once the main
  // queue is shut down (the work then never runs).
  bool OnMain(std::function<void()> work);
  // Hands the work to the main thread without waiting; it does not run
  // once this window controller is gone. False once the main queue is shut
  // down.
  bool PostOnMain(std::function<void()> work);

  // Shows the transfer sheet and resets it to running. The only reset: a
  // failure reported after it stays on show.
  void startUpload();
  void showKorvoSettingsDialog();

  void setMessageProgress(const std::string& text);
  void setNotification(const std::string& line);
  void setSuccessURL(const std::string& url);
  // The spinner stops; success closes the sheet and shows the success
  // window, failure leaves the sheet open with Retry as the default.
  void finishedProgress(bool success);

  // The user's actions.
  void buttonCancelAction();
  void buttonRetryAction();
  void cancelTransfer();  // Yes in the confirmation
  void continueShowSettings();
  void cancelShowSettings();
  void copyLinkURL();
  void openPublishedLinkLocation();

  Transfer State() const { return transfer_; }
  const std::vector<std::string>& Notifications() const { return notifications_; }

  // Where a window of the given size sits centred on the main window; the
  // offsets are negative when it is the larger one.
  static gf::platform::Frame CentredOn(const gf::platform::Frame& main,
                                       const gf::platform::Frame& own);

 private:
  void OnTransferWindow(const gf::platform::WindowEvent& event);
  void OnSuccessWindow(const gf::platform::WindowEvent& event);
  void AskToCancel();
  void OnCancelAnswer(unsigned long transfer, const gf::platform::DialogAnswer& answer);
  void OnSettingsAnswer(const gf::platform::DialogAnswer& answer);
  void hideTransferWindow();
  void showSuccessWindow();
  void Send(int receiver, int message, std::string text) const;

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* router_;
  std::shared_ptr<bool> alive_;
  // Read from any thread; only alive_ changes.
  const std::weak_ptr<bool> aliveWatch_;
  Transfer transfer_ = Transfer::Hidden;
  // Counts the transfers shown: a confirmation answered late speaks for
  // its own transfer only.
  unsigned long transferCount_ = 0;
  bool confirming_ = false;
  std::vector<std::string> notifications_;
};
