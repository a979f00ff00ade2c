#include "CustomControls/CairoImage.h"

#include <algorithm>

namespace gf::controls {

CairoImage NewImage(int width, int height) {
  return CairoImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(0, width),
                                               std::max(0, height)));
}

int ImageWidth(cairo_surface_t* image) {
  return image != nullptr ? cairo_image_surface_get_width(image) : 0;
}

int ImageHeight(cairo_surface_t* image) {
  return image != nullptr ? cairo_image_surface_get_height(image) : 0;
}

}  // namespace gf::controls
