#include "CustomControls/CairoImage.h"

#include <algorithm>

namespace gf::controls {

CairoImage NewImage(int width, int height) {
  return CairoImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(0, width),
                                               std::max(0, height)));
}

namespace {

CairoImage Resample(cairo_surface_t* image, int width, int height) {
  CairoImage scaled = NewImage(width, height);
  CairoContext cr(cairo_create(scaled.get()));
  cairo_scale(cr.get(), static_cast<double>(width) / ImageWidth(image),
              static_cast<double>(height) / ImageHeight(image));
  cairo_set_source_surface(cr.get(), image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BILINEAR);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  return scaled;
}

}  // namespace

// Bilinear sampling at half size averages each 2 × 2 block: halving until
// the rest is less than half keeps every pixel in the average at a fraction
// of the cost of a general filter.
CairoImage ScaleImage(cairo_surface_t* image, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (ImageWidth(image) == 0 || ImageHeight(image) == 0) return NewImage(width, height);
  CairoImage step;
  cairo_surface_t* current = image;
  while (ImageWidth(current) >= 2 * width && ImageHeight(current) >= 2 * height) {
    step = Resample(current, ImageWidth(current) / 2, ImageHeight(current) / 2);
    current = step.get();
  }
  return Resample(current, width, height);
}

int ImageWidth(cairo_surface_t* image) {
  return image != nullptr ? cairo_image_surface_get_width(image) : 0;
}

int ImageHeight(cairo_surface_t* image) {
  return image != nullptr ? cairo_image_surface_get_height(image) : 0;
}

}  // namespace gf::controls
