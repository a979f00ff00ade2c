#pragma once

#include <cairo.h>

#include "Platform/Toolkit.h"

// A container with a white background (or the one its window's theme
// gives): what it is asked to redraw is filled 5 px lower, so a band of
// 5 px at its top stays as the window paints it.
class CustomContainView {
 public:
  static constexpr int kBandHeight = 5;
  static void Draw(cairo_t* cr, const gf::platform::Frame& dirty, double red = 1, double green = 1,
                   double blue = 1);
};
