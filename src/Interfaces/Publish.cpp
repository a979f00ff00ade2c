#include "Interfaces/Publish.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ISettings.h"
#include "JsonHelper.h"

namespace {

using gf::platform::DialogAnswer;
using gf::platform::DialogRequest;
using gf::platform::WindowEvent;

// Controls of the transfer window.
const char* const kProgress = "progress";
const char* const kNotifications = "notifications";
const char* const kRunning = "running";
const char* const kCancel = "cancel";
const char* const kRetry = "retry";
// Controls of the success window.
const char* const kUrl = "url";
const char* const kCopy = "copy";
const char* const kOpen = "open";

const char* const kOn = "1";
const char* const kOff = "0";

// The sheet's first button continues; the confirmation's first button,
// the default one, lets the upload go on.
constexpr int kContinue = 0;
constexpr int kYesCancel = 1;

// A member's text when it is one.
bool textMember(const Json::Value& request, const char* key, std::string& text) {
  const Json::Value member = JsonHelper::GetMember(request, key);
  if (!member.isString()) return false;
  text = member.asString();
  return true;
}

}  // namespace

const char* const Publish::kTransferWindow = "publish";
const char* const Publish::kSuccessWindow = "publish_success";

Publish::Publish(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IPublish(router), toolkit_(toolkit), alive_(std::make_shared<bool>(true)) {
  toolkit_.SetWindowHandler(kTransferWindow, [this](const WindowEvent& event) {
    OnTransferWindow(event);
  });
  toolkit_.SetWindowHandler(kSuccessWindow, [this](const WindowEvent& event) {
    OnSuccessWindow(event);
  });
}

// The windows' handlers and any open dialog point here.
Publish::~Publish() {
  alive_.reset();
  toolkit_.SetWindowHandler(kTransferWindow, nullptr);
  toolkit_.SetWindowHandler(kSuccessWindow, nullptr);
}

// Nothing happens once the main queue is shut down.
void Publish::OnMain(std::function<void()> work) { toolkit_.RunOnMain(std::move(work)); }

std::string Publish::RefreshUploadUI(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  std::string progress;
  std::string notification;
  const bool hasProgress = textMember(value, kProgress, progress);
  // An empty line says nothing (and "" would empty the list).
  const bool hasLine = textMember(value, "notification", notification) && !notification.empty();
  if (!hasProgress && !hasLine) return {};
  OnMain([&] {
    if (hasProgress) toolkit_.SetControlValue(kTransferWindow, kProgress, progress);
    if (hasLine) toolkit_.SetControlValue(kTransferWindow, kNotifications, notification);
  });
  return {};
}

std::string Publish::SuccessUploadUI(const std::string& request) {
  std::string url;
  textMember(JsonHelper::ReadStringToJson(request), kUrl, url);
  OnMain([&] { FinishedProgress(true, url); });
  return {};
}

std::string Publish::ErrorUploadUI(const std::string&) {
  OnMain([&] { FinishedProgress(false, ""); });
  return {};
}

std::string Publish::FinishedProgressUI(const std::string&) { return {}; }

// The progress text stays: one set before the window shows is kept.
void Publish::startUpload() {
  OnMain([&] {
    ++publish_;
    transfer_ = Transfer::Running;
    toolkit_.SetControlValue(kTransferWindow, kNotifications, "");
    toolkit_.SetControlValue(kTransferWindow, kRunning, kOn);
    toolkit_.SetControlValue(kTransferWindow, kRetry, kOff);
    toolkit_.SetControlValue(kTransferWindow, kCancel, kOn);
    toolkit_.ShowWindow(kTransferWindow);
  });
}

void Publish::FinishedProgress(bool success, const std::string& url) {
  toolkit_.SetControlValue(kTransferWindow, kRunning, kOff);
  if (!success) {
    transfer_ = Transfer::Failed;
    toolkit_.SetControlValue(kTransferWindow, kRetry, kOn);
    return;
  }
  CloseTransferWindow();
  toolkit_.SetControlValue(kSuccessWindow, kUrl, url);
  toolkit_.ShowWindow(kSuccessWindow);
}

void Publish::CloseTransferWindow() {
  transfer_ = Transfer::Idle;
  toolkit_.HideWindow(kTransferWindow);
}

void Publish::OnTransferWindow(const WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kCancel) OnCancel();
  // Retry is on only after a failure.
  if (event.control == kRetry && transfer_ == Transfer::Failed)
    Send(eInterfacePublish, eMsgPublishStartUpload, "");
}

// A failed transfer closes at once; a running one asks first.
void Publish::OnCancel() {
  if (transfer_ != Transfer::Running) {
    CloseTransferWindow();
    return;
  }
  DialogRequest confirmation;
  confirmation.kind = DialogRequest::Kind::Alert;
  confirmation.sheet = true;
  confirmation.message = "Do you want to cancel the upload?";
  confirmation.buttons = {"No", "Yes"};
  std::weak_ptr<bool> alive = alive_;
  const unsigned long publish = publish_;
  toolkit_.ShowDialog(confirmation, [this, alive, publish](const DialogAnswer& answer) {
    if (!alive.expired()) OnCancelAnswer(publish, answer);
  });
}

// Yes for a transfer that has ended or was replaced since: its window is
// closed when it is still the one shown, and nothing is cancelled.
void Publish::OnCancelAnswer(unsigned long publish, const DialogAnswer& answer) {
  if (answer.button != kYesCancel || publish != publish_ || transfer_ == Transfer::Idle) return;
  if (transfer_ == Transfer::Running) {
    FinishedProgress(false, "");
    Send(eControllerNetwork, eMsgNetworkCancelTransfer, "");
  }
  CloseTransferWindow();
}

void Publish::OnSuccessWindow(const WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kCopy)
    toolkit_.SetClipboardText(toolkit_.ControlValue(kSuccessWindow, kUrl));
  else if (event.control == kOpen)
    Send(eInterfaceFileSystem, eMsgFileSystemOpenURL,
         JsonHelper::WriteMember("url", toolkit_.ControlValue(kSuccessWindow, kUrl)));
}

void Publish::showKorvoSettingsDialog() {
  DialogRequest sheet;
  sheet.kind = DialogRequest::Kind::Alert;
  sheet.sheet = true;
  sheet.message = "Choose a Korvo site";
  sheet.informative = "Log in to your Korvo account and choose the site to publish this project to.";
  sheet.buttons = {"Continue", "Cancel"};
  std::weak_ptr<bool> alive = alive_;
  OnMain([&] {
    toolkit_.ShowDialog(sheet, [this, alive](const DialogAnswer& answer) {
      if (!alive.expired()) OnSheetAnswer(answer);
    });
  });
}

// Continue opens the project settings on Publish; the pending publish goes
// on when that window is left. Cancel drops it.
void Publish::OnSheetAnswer(const DialogAnswer& answer) {
  if (answer.button == kContinue) {
    Send(eInterfaceSettings, eMsgSettingsShowWindow,
         JsonHelper::WriteMember("view", static_cast<int>(eSettingsViewPublish)));
    return;
  }
  Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
}
