#include "Delegates/PublishDelegate.h"

#include <algorithm>
#include <cmath>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ISettings.h"
#include "JsonHelper.h"

namespace {

using gf::platform::DialogAnswer;
using gf::platform::DialogRequest;
using gf::platform::Frame;
using gf::platform::WindowEvent;

const char* const kMainWindow = "main";

// Controls of the transfer sheet.
const char* const kProgress = "progress";
const char* const kNotifications = "notifications";
const char* const kRunning = "running";
const char* const kCancel = "cancel";
const char* const kRetry = "retry";
// Controls of the success window.
const char* const kUrl = "url";
const char* const kCopy = "copy";
const char* const kOpen = "open";

// The cancel confirmation, withdrawn when the sheet closes under it.
const char* const kCancelQuestion = "publish_cancel";

const char* const kOn = "1";
const char* const kOff = "0";

// The settings sheet's first button continues; the confirmation's first
// button, the default one, lets the upload go on.
constexpr int kContinue = 0;
constexpr int kYesCancel = 1;

// One notification is one row: a line break inside would split it.
std::string oneRow(std::string line) {
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line;
}

int centredOrigin(int mainOrigin, int mainSize, int ownSize) {
  return mainOrigin + static_cast<int>(std::floor((mainSize - ownSize) * 0.5));
}

bool hasSize(const Frame& frame) { return frame.width > 0 && frame.height > 0; }

}  // namespace

const char* const PublishDelegate::kTransferWindow = "publish";
const char* const PublishDelegate::kSuccessWindow = "publish_success";

PublishDelegate::PublishDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : toolkit_(toolkit), router_(router), alive_(std::make_shared<bool>(true)), aliveWatch_(alive_) {
  toolkit_.SetWindowHandler(kTransferWindow, [this](const WindowEvent& event) {
    OnTransferWindow(event);
  });
  toolkit_.SetWindowHandler(kSuccessWindow, [this](const WindowEvent& event) {
    OnSuccessWindow(event);
  });
}

PublishDelegate::~PublishDelegate() {
  alive_.reset();
  toolkit_.SetWindowHandler(kTransferWindow, nullptr);
  toolkit_.SetWindowHandler(kSuccessWindow, nullptr);
}

bool PublishDelegate::OnMain(std::function<void()> work) { return toolkit_.RunOnMain(std::move(work)); }

bool PublishDelegate::PostOnMain(std::function<void()> work) {
  return toolkit_.PostToMain([alive = aliveWatch_, work = std::move(work)] {
    if (!alive.expired()) work();
  });
}

void PublishDelegate::Send(int receiver, int message, std::string text) const {
  if (router_ != nullptr) router_->RouteMessage(receiver, message, text);
}

Frame PublishDelegate::CentredOn(const Frame& main, const Frame& own) {
  return Frame{centredOrigin(main.x, main.width, own.width),
               centredOrigin(main.y, main.height, own.height), own.width, own.height};
}

// ---- transfer sheet ------------------------------------------------------

// The progress text stays: one set before the sheet shows is kept.
void PublishDelegate::startUpload() {
  ++transferCount_;
  transfer_ = Transfer::Running;
  confirming_ = false;
  notifications_.clear();
  toolkit_.SetControlValue(kTransferWindow, kNotifications, "");
  toolkit_.SetControlValue(kTransferWindow, kRunning, kOn);
  toolkit_.SetControlValue(kTransferWindow, kRetry, kOff);
  toolkit_.SetControlValue(kTransferWindow, kCancel, kOn);
  toolkit_.SetDefaultControl(kTransferWindow, kCancel);
  toolkit_.ShowWindow(kTransferWindow);
}

void PublishDelegate::setMessageProgress(const std::string& text) {
  toolkit_.SetControlValue(kTransferWindow, kProgress, text);
}

void PublishDelegate::setNotification(const std::string& line) {
  // "" would empty the list: an empty line says nothing.
  if (line.empty()) return;
  notifications_.push_back(oneRow(line));
  toolkit_.SetControlValue(kTransferWindow, kNotifications, notifications_.back());
}

void PublishDelegate::setSuccessURL(const std::string& url) {
  toolkit_.SetControlValue(kSuccessWindow, kUrl, url);
}

void PublishDelegate::finishedProgress(bool success) {
  toolkit_.SetControlValue(kTransferWindow, kRunning, kOff);
  if (success) {
    hideTransferWindow();
    showSuccessWindow();
    return;
  }
  // A report for a sheet the user already closed does not bring it back.
  if (transfer_ == Transfer::Hidden) return;
  transfer_ = Transfer::Failed;
  toolkit_.SetControlValue(kTransferWindow, kRetry, kOn);
  toolkit_.SetDefaultControl(kTransferWindow, kRetry);
}

// A confirmation still open goes with the sheet: there is nothing left
// to cancel.
void PublishDelegate::hideTransferWindow() {
  transfer_ = Transfer::Hidden;
  if (confirming_) toolkit_.CloseDialog(kCancelQuestion);
  confirming_ = false;
  toolkit_.HideWindow(kTransferWindow);
}

// Centred on the main window before it shows; a window that has no size
// yet is shown first and centred once it has one.
void PublishDelegate::showSuccessWindow() {
  Frame own = toolkit_.WindowFrame(kSuccessWindow);
  if (!hasSize(own)) {
    toolkit_.ShowWindow(kSuccessWindow);
    own = toolkit_.WindowFrame(kSuccessWindow);
  }
  toolkit_.SetWindowFrame(kSuccessWindow, CentredOn(toolkit_.WindowFrame(kMainWindow), own));
  toolkit_.ShowWindow(kSuccessWindow);
}

void PublishDelegate::OnTransferWindow(const WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kCancel) buttonCancelAction();
  if (event.control == kRetry) buttonRetryAction();
}

// A failed transfer closes at once; a running one asks first.
void PublishDelegate::buttonCancelAction() {
  if (transfer_ == Transfer::Running) {
    AskToCancel();
    return;
  }
  hideTransferWindow();
}

// Retry is on only after a failure; the new upload resets the sheet
// through startUpload.
void PublishDelegate::buttonRetryAction() {
  if (transfer_ != Transfer::Failed) return;
  Send(eInterfacePublish, eMsgPublishStartUpload, "");
}

void PublishDelegate::AskToCancel() {
  if (confirming_) return;
  DialogRequest confirmation;
  confirmation.kind = DialogRequest::Kind::Alert;
  confirmation.name = kCancelQuestion;
  confirmation.sheet = true;
  confirmation.message = "Do you want to cancel the upload?";
  confirmation.buttons = {"No", "Yes"};
  confirming_ = true;
  std::weak_ptr<bool> alive = alive_;
  const unsigned long transfer = transferCount_;
  toolkit_.ShowDialog(confirmation, [this, alive, transfer](const DialogAnswer& answer) {
    if (!alive.expired()) OnCancelAnswer(transfer, answer);
  });
}

// An answer speaks for the transfer that asked, and only while its sheet
// is still the one shown.
void PublishDelegate::OnCancelAnswer(unsigned long transfer, const DialogAnswer& answer) {
  if (transfer != transferCount_) return;
  confirming_ = false;
  // No lets the upload go on.
  if (answer.button == kYesCancel) cancelTransfer();
}

// A transfer that failed meanwhile has nothing left to cancel: its sheet
// just closes.
void PublishDelegate::cancelTransfer() {
  if (transfer_ == Transfer::Hidden) return;
  if (transfer_ == Transfer::Running) {
    finishedProgress(false);
    Send(eControllerNetwork, eMsgNetworkCancelTransfer, "");
  }
  hideTransferWindow();
}

// ---- success window ------------------------------------------------------

void PublishDelegate::OnSuccessWindow(const WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kCopy) copyLinkURL();
  // The link opens the address as Open does.
  if (event.control == kOpen || event.control == kUrl) openPublishedLinkLocation();
}

void PublishDelegate::copyLinkURL() {
  toolkit_.SetClipboardText(toolkit_.ControlValue(kSuccessWindow, kUrl));
}

void PublishDelegate::openPublishedLinkLocation() {
  Send(eInterfaceFileSystem, eMsgFileSystemOpenURL,
       JsonHelper::WriteMember("url", toolkit_.ControlValue(kSuccessWindow, kUrl)));
}

// ---- publish-settings sheet ----------------------------------------------

void PublishDelegate::showKorvoSettingsDialog() {
  DialogRequest sheet;
  sheet.kind = DialogRequest::Kind::Alert;
  sheet.sheet = true;
  sheet.message = "Choose a Korvo site";
  sheet.informative = "Log in to your Korvo account and choose the site to publish this project to.";
  sheet.buttons = {"Continue", "Cancel"};
  std::weak_ptr<bool> alive = alive_;
  toolkit_.ShowDialog(sheet, [this, alive](const DialogAnswer& answer) {
    if (!alive.expired()) OnSettingsAnswer(answer);
  });
}

void PublishDelegate::OnSettingsAnswer(const DialogAnswer& answer) {
  if (answer.button == kContinue)
    continueShowSettings();
  else
    cancelShowSettings();
}

// The settings window opens on Publish; the pending publish goes on when
// the user leaves it.
void PublishDelegate::continueShowSettings() {
  Send(eInterfaceSettings, eMsgSettingsShowWindow,
       JsonHelper::WriteMember("view", static_cast<int>(eSettingsViewPublish)));
}

void PublishDelegate::cancelShowSettings() {
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
}
