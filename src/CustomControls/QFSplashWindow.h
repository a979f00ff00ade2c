#pragma once

#include <memory>
#include <string>

#include "CustomControls/QFSplashView.h"
#include "Platform/Toolkit.h"

// What the desktop does for a splash window: the window itself, its close
// button and its one timer. Positions are requests, y pointing down.
class SplashHost {
 public:
  virtual ~SplashHost() = default;
  // In front of every other window, and shown.
  virtual void Present() = 0;
  // Off the screen, kept for the next showing.
  virtual void OrderOut() = 0;
  virtual void SetCloseButtonVisible(bool visible) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // The primary monitor's area without panels.
  virtual gf::platform::Frame VisibleArea() = 0;
  // One shot: calls TimerFired on the splash after that many milliseconds;
  // starting replaces a running one.
  virtual void StartTimer(unsigned milliseconds) = 0;
  virtual void StopTimer() = 0;
};

// The splash window's rules: where it stands, when it closes, how it is
// dragged. One showing at a time for the whole program.
class QFSplashWindow {
 public:
  struct Point {
    int x = 0;
    int y = 0;
  };
  // How long the splash stays at launch before it closes by itself.
  static constexpr double kLaunchSeconds = 2;

  // Answers none while a splash is being shown, or when the picture does
  // not decode.
  static std::unique_ptr<QFSplashWindow> InitWithAppData(const std::string& imagePath,
                                                         const std::string& appVersion,
                                                         const std::string& appBuild);
  ~QFSplashWindow();
  QFSplashWindow(const QFSplashWindow&) = delete;
  QFSplashWindow& operator=(const QFSplashWindow&) = delete;

  static bool InstanceBeingShown() { return bInstanceBeingShown; }

  // The picture's size, centred on the screen's frame.
  gf::platform::Frame ContentRect(const gf::platform::Frame& screen) const;
  // The close button: 58 × 28, 94 px from the right and 42 from the bottom.
  gf::platform::Frame CloseButtonRect() const;

  void SetHost(SplashHost* host) { host_ = host; }
  const QFSplashView& View() const { return view_; }

  // seconds > 0: closes itself after that long; 0: the close button shows
  // and it stays until closed; < 0: stays, the button as it was.
  void ShowSplash(double seconds);
  bool CanBecomeKeyWindow() const { return buttonVisible_; }
  bool CloseButtonVisible() const { return buttonVisible_; }
  bool BeenDragged() const { return bBeenDragged; }

  // The close button's action and the timer's: hides, unless being dragged.
  void CustomClose();
  void TimerFired();

  // Mouse events: the press in window coordinates, the rest with the
  // pointer on the screen.
  void MouseDown(Point inWindow);
  void MouseDragged(Point onScreen);
  void MouseUp();
  // The window is going away for good.
  void WindowWillClose();

 private:
  explicit QFSplashWindow(QFSplashView view);
  void SetButtonVisible(bool visible);
  void StopTimer();

  static bool bInstanceBeingShown;

  QFSplashView view_;
  SplashHost* host_ = nullptr;
  Point initialDragLocation_;
  bool bBeenDragged = false;
  // Between a press and its release the release decides: a click closes,
  // a drag leaves it up. A timer that runs out meanwhile does nothing.
  bool mouseHeld_ = false;
  bool buttonVisible_ = false;
  bool timerRunning_ = false;
  // Not shown yet, or closed for good since.
  bool closed_ = true;
};
