#include "CustomControls/CustomView.h"

std::optional<int> CustomView::ClampedTop(const gf::platform::Frame& window, const gf::platform::Frame& area) {
  // No work area known: nothing to hold to.
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  if (window.y >= area.y) return std::nullopt;
  return area.y;
}
