/*
 * Turns pointer movement into a new window size. MouseDown has to come first, since the first drag
 * is measured from the position it stores.
 */
#include "CustomControls/CustomResizeView.h"

const char* const CustomResizeView::kImageName = "horizontal.png";

void CustomResizeView::MouseDown(int screenX, int screenY) {
  lastX_ = screenX;
  lastY_ = screenY;
}

gf::platform::Frame CustomResizeView::MouseDragged(int screenX, int screenY,
                                                   const gf::platform::Frame& window, Size minimum,
                                                   const gf::platform::Frame& limit) {
  gf::platform::Frame next = window;
  const int width = window.width + (screenX - lastX_);
  const int height = window.height + (screenY - lastY_);
  if (width >= minimum.width && width <= limit.width) next.width = width;
  if (height >= minimum.height && height <= limit.height) next.height = height;
  // Each step is added to the frame passed in, so without this earlier movement would count again.
  lastX_ = screenX;
  lastY_ = screenY;
  return next;
}
