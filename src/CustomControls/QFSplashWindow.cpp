/*
 * Runs one splash showing: ShowSplash presents the window through the host and may start its
 * timer, and the timer or a mouse release then hides it through CustomClose. A program-wide flag,
 * raised by ShowSplash and lowered by WindowWillClose, makes InitWithAppData refuse another
 * splash. The host is not owned and may be null; then only the state changes.
 */
#include "CustomControls/QFSplashWindow.h"

#include <cmath>
#include <utility>

bool QFSplashWindow::bInstanceBeingShown = false;

std::unique_ptr<QFSplashWindow> QFSplashWindow::InitWithAppData(const std::string& imagePath,
                                                                const std::string& appVersion,
                                                                const std::string& appBuild) {
  if (bInstanceBeingShown) return nullptr;
  CairoSurface image = loadPng(imagePath);
  if (!image) return nullptr;
  return std::unique_ptr<QFSplashWindow>(
      new QFSplashWindow(QFSplashView(std::move(image), appVersion, appBuild)));
}

QFSplashWindow::QFSplashWindow(QFSplashView view) : view_(std::move(view)) {}

// With a timer still running this calls the host, which must then outlive the window.
QFSplashWindow::~QFSplashWindow() { WindowWillClose(); }

gf::platform::Frame QFSplashWindow::ContentRect(const gf::platform::Frame& screen) const {
  return {screen.x + screen.width / 2 - view_.Width() / 2, screen.y + screen.height / 2 - view_.Height() / 2,
          view_.Width(), view_.Height()};
}

gf::platform::Frame QFSplashWindow::CloseButtonRect() const {
  return {view_.Width() - 80 - 14, view_.Height() - 14 - 28, 58, 28};
}

void QFSplashWindow::SetButtonVisible(bool visible) {
  buttonVisible_ = visible;
  if (host_ != nullptr) host_->SetCloseButtonVisible(visible);
}

void QFSplashWindow::StopTimer() {
  if (timerRunning_ && host_ != nullptr) host_->StopTimer();
  timerRunning_ = false;
}

void QFSplashWindow::ShowSplash(double seconds) {
  // A timer left from an earlier showing would close this one early.
  StopTimer();
  if (host_ != nullptr) host_->Present();
  bInstanceBeingShown = true;
  closed_ = false;
  mouseHeld_ = false;
  if (seconds == 0) {
    SetButtonVisible(true);
  } else if (seconds > 0) {
    SetButtonVisible(false);
    if (host_ != nullptr) {
      // The cap of one day gives 86,400,000 ms, which fits in 32 bits; 2 seconds give 2000.
      host_->StartTimer(static_cast<unsigned>(std::lround(std::fmin(seconds, 86400.0) * 1000.0)));
      timerRunning_ = true;
    }
  }
}

void QFSplashWindow::CustomClose() {
  if (bBeenDragged) return;
  StopTimer();
  if (host_ != nullptr) host_->OrderOut();
}

void QFSplashWindow::TimerFired() {
  timerRunning_ = false;
  if (mouseHeld_) return;
  CustomClose();
}

void QFSplashWindow::MouseDown(Point inWindow) {
  initialDragLocation_ = inWindow;
  mouseHeld_ = true;
}

void QFSplashWindow::MouseDragged(Point onScreen) {
  bBeenDragged = true;
  if (host_ == nullptr) return;
  // The top edge stays inside the visible area; sideways is free.
  const gf::platform::Frame area = host_->VisibleArea();
  // Pressed at (40, 20) with the pointer now at (500, 300), the window goes to (460, 280).
  const int x = onScreen.x - initialDragLocation_.x;
  int y = onScreen.y - initialDragLocation_.y;
  if (area.height > 0 && y < area.y) y = area.y;
  host_->MoveTo(x, y);
}

void QFSplashWindow::MouseUp() {
  mouseHeld_ = false;
  // CustomClose must see the drag flag before it is cleared, or a drag would end by hiding the
  // window.
  CustomClose();
  bBeenDragged = false;
}

void QFSplashWindow::WindowWillClose() {
  // A repeated call, or one for a splash never shown, must not lower the flag another splash
  // raised.
  if (closed_) return;
  closed_ = true;
  StopTimer();
  bInstanceBeingShown = false;
}
