#pragma once

#include "Platform/Toolkit.h"

// The resize grip in the main window's bottom corner: the window's top-left
// corner stays where it is, the right and bottom edges follow the pointer.
// Positions are on the screen, y pointing down.
class CustomResizeView {
 public:
  static const char* const kImageName;

  struct Size {
    int width = 0;
    int height = 0;
  };

  void MouseDown(int screenX, int screenY);
  // The window's next frame for the pointer at that place. Width and
  // height are refused separately: each stays as it was when it would fall
  // below the minimum or grow past the limit (the work area).
  gf::platform::Frame MouseDragged(int screenX, int screenY, const gf::platform::Frame& window,
                                   Size minimum, const gf::platform::Frame& limit);

 private:
  int lastX_ = 0;
  int lastY_ = 0;
};
