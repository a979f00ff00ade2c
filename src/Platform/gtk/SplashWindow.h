#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "CustomControls/QFSplashWindow.h"

namespace gf::platform::gtk {

// The splash on the desktop: an undecorated picture window above the
// others, without a taskbar entry, its close button and timer. The rules
// are QFSplashWindow's; this only places and shows.
class SplashWindow : public SplashHost {
 public:
  // Named for what it is at each showing: the program starting, or About.
  static const char* const kLaunchTitle;
  static const char* const kAboutTitle;

  // None while another splash is being shown or when the picture does not
  // decode.
  static std::unique_ptr<SplashWindow> Create(const std::string& resources, const std::string& version,
                                              const std::string& build);
  ~SplashWindow() override;
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  // With 0 seconds it is About, asked for from the menu; else the launch's.
  void ShowSplash(double seconds);
  // Runs once the next frame of the splash has been drawn, or after a
  // short wait when none comes (a desktop that never maps it).
  void AfterNextFrame(std::function<void()> then);
  // Runs once, the next time the splash goes off the screen.
  void OnceHidden(std::function<void()> then) { onceHidden_ = std::move(then); }
  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  const QFSplashWindow& Rules() const { return *splash_; }

  void Present() override;
  void OrderOut() override;
  void SetCloseButtonVisible(bool visible) override;
  void MoveTo(int x, int y) override;
  gf::platform::Frame VisibleArea() override;
  void StartTimer(unsigned milliseconds) override;
  void StopTimer() override;

 private:
  SplashWindow(std::unique_ptr<QFSplashWindow> splash, const std::string& closeImage);
  void FrameDrawn();
  // Where no compositor blends the picture's transparent corners, the
  // window takes the picture's shape instead.
  void ShapeToPicture();

  std::unique_ptr<QFSplashWindow> splash_;
  GtkWidget* window_ = nullptr;
  GtkWidget* button_ = nullptr;
  guint timer_ = 0;
  guint frameWait_ = 0;
  bool pressed_ = false;
  std::function<void()> afterFrame_;
  std::function<void()> onceHidden_;
};

}  // namespace gf::platform::gtk
