#include "CustomControls/LayoutThumbnail.h"

namespace gf::controls {

CairoImage CustomizeImageForLayout(cairo_surface_t* thumbnail) {
  const int width = ImageWidth(thumbnail) + kLayoutExtraWidth;
  const int height = ImageHeight(thumbnail) + kLayoutExtraHeight;
  CairoImage picture = NewImage(width, height);
  CairoContext cr(cairo_create(picture.get()));
  if (ImageWidth(thumbnail) > 0 && ImageHeight(thumbnail) > 0) {
    // Onto a clear picture source-over is a plain copy: SOURCE skips the blend.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr.get(), kLayoutThumbnailLeft, 0, ImageWidth(thumbnail), ImageHeight(thumbnail));
    cairo_set_source_surface(cr.get(), thumbnail, kLayoutThumbnailLeft, 0);
    cairo_fill(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
  }
  // Both strokes are centred on the bottom edge, so only their upper
  // halves show: black, then grey over its lower part.
  cairo_move_to(cr.get(), 0, height);
  cairo_line_to(cr.get(), width, height);
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_set_line_width(cr.get(), 5);
  cairo_stroke_preserve(cr.get());
  cairo_move_to(cr.get(), 0, height);
  cairo_line_to(cr.get(), width, height);
  cairo_set_source_rgb(cr.get(), 0.5, 0.5, 0.5);
  cairo_set_line_width(cr.get(), 3);
  cairo_stroke(cr.get());
  return picture;
}

}  // namespace gf::controls
