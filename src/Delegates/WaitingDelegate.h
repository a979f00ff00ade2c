#pragma once

#include <memory>

#include "Platform/Toolkit.h"

// The waiting window "waiting": its spinner ("progress") starts half a
// second after Start, and the window closes half a second after CloseView.
// No flow shows it yet. Main thread only.
class WaitingDelegate {
 public:
  static const char* const kWindow;

  explicit WaitingDelegate(gf::platform::Toolkit& toolkit);
  ~WaitingDelegate();  // delayed steps that come later do nothing
  WaitingDelegate(const WaitingDelegate&) = delete;
  WaitingDelegate& operator=(const WaitingDelegate&) = delete;

  void Show();
  void Start();
  void CloseView();
  void Stop() {}

 private:
  void Later(void (WaitingDelegate::*step)());
  void StartSpinner();
  void ExitView();

  gf::platform::Toolkit& toolkit_;
  std::shared_ptr<bool> alive_;
};
