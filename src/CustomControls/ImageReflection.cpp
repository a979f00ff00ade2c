#include "CustomControls/ImageReflection.h"

#include <cmath>

namespace gf::controls {

Reflected AddReflection(cairo_surface_t* image, double share) {
  // Written so that NaN fails too.
  if (!(share > 0.0 && share <= 1.0)) return {nullptr, "Please use percentage between 0 and 1"};
  const int width = ImageWidth(image);
  const int height = ImageHeight(image);
  const int total = static_cast<int>(std::floor(height * (share + 1.0)));
  CairoImage result = NewImage(width, total);
  if (width == 0 || total == 0) return {std::move(result), {}};
  CairoContext cr(cairo_create(result.get()));
  const int band = total - height;
  if (band > 0) {
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, height, 0, total);
    cairo_pattern_add_color_stop_rgba(fade, 0, 1, 1, 1, 0.3);
    cairo_pattern_add_color_stop_rgba(fade, 1, 1, 1, 1, 0);
    cairo_rectangle(cr.get(), 0, height, width, band);
    cairo_set_source(cr.get(), fade);
    cairo_fill(cr.get());
    cairo_pattern_destroy(fade);
    // The mirror keeps only as much of itself as the gradient has alpha.
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), 0, height, width, band);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), 0, 2.0 * height);
    cairo_scale(cr.get(), 1, -1);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_IN);
    cairo_set_source_surface(cr.get(), image, 0, 0);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
  }
  cairo_set_source_surface(cr.get(), image, 0, 0);
  cairo_paint(cr.get());
  return {std::move(result), {}};
}

}  // namespace gf::controls
