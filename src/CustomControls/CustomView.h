#pragma once

#include <optional>

#include "Platform/Toolkit.h"

// The main window's title bar. The desktop moves the window when the bar
// is dragged; this keeps the window's top edge from going above the
// visible area of its monitor (y pointing down). Sideways and downward
// moves are free.
class CustomView {
 public:
  // The y to move the window to, or none when it stands well.
  static std::optional<int> ClampedTop(const gf::platform::Frame& window, const gf::platform::Frame& area);
};
