#pragma once

#include <string>

#include "CustomControls/CairoImage.h"

namespace gf::controls {

struct Reflected {
  CairoImage image;   // null when error is set
  std::string error;  // "Please use percentage between 0 and 1" for a bad share
};

// The image with a fading mirror of it below: W × ⌊H(1 + share)⌋, the image
// at the top, its mirror under a gradient from white at alpha 0.3 to clear.
// The share must lie in (0, 1].
Reflected AddReflection(cairo_surface_t* image, double share);

}  // namespace gf::controls
