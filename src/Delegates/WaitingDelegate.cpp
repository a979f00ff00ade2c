/*
 * Drives a waiting window whose spinner start and closing run as delayed steps on the toolkit.
 * Each step carries a weak watch on alive_, so one due after destruction is dropped.
 */
#include "Delegates/WaitingDelegate.h"

namespace {

constexpr std::chrono::milliseconds kDelay(500);
const char* const kSpinner = "progress";

}  // namespace

const char* const WaitingDelegate::kWindow = "waiting";

WaitingDelegate::WaitingDelegate(gf::platform::Toolkit& toolkit)
    : toolkit_(toolkit), alive_(std::make_shared<bool>(true)) {}

WaitingDelegate::~WaitingDelegate() { alive_.reset(); }

void WaitingDelegate::Show() { toolkit_.ShowWindow(kWindow); }

void WaitingDelegate::Start() { Later(&WaitingDelegate::StartSpinner); }

void WaitingDelegate::CloseView() { Later(&WaitingDelegate::ExitView); }

// Steps are not cancelled: with CloseView 100 ms after Start, the spinner is due at 500 ms, the
// closing at 600.
void WaitingDelegate::Later(void (WaitingDelegate::*step)()) {
  std::weak_ptr<bool> alive = alive_;
  toolkit_.RunLater(kDelay, [this, alive, step] {
    if (!alive.expired()) (this->*step)();
  });
}

void WaitingDelegate::StartSpinner() { toolkit_.SetControlValue(kWindow, kSpinner, "1"); }

void WaitingDelegate::ExitView() {
  toolkit_.SetControlValue(kWindow, kSpinner, "0");
  toolkit_.HideWindow(kWindow);
}
