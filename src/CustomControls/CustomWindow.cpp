/*
 * Translates key presses into commands: HandleKey asks KeyDown what a press means, then logs it
 * and passes the command on.
 */
#include "CustomControls/CustomWindow.h"

std::optional<CustomWindow::Press> CustomWindow::KeyDown(Key key, bool onlyControl) {
  if (!onlyControl) return std::nullopt;
  switch (key) {
    case Key::One:
      return Press{"conmand + 1", "Command+1"};
    case Key::Two:
      return Press{"conmand + 2", "Command+2"};
    case Key::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

bool CustomWindow::HandleKey(Key key, bool onlyControl, const std::function<void(const char*)>& log) const {
  const std::optional<Press> press = KeyDown(key, onlyControl);
  if (!press) return false;
  // Both callbacks are optional, and calling an empty std::function would throw.
  if (log) log(press->logLine);
  if (commandPress_) commandPress_(press->command);
  return true;
}
