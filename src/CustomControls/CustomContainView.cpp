/*
 * Fills the dirty rectangle, moved down but not shortened: y 0 and height 20 paint 5 to 25.
 */
#include "CustomControls/CustomContainView.h"

void CustomContainView::Draw(cairo_t* cr, const gf::platform::Frame& dirty, double red, double green,
                             double blue) {
  cairo_save(cr);
  cairo_rectangle(cr, dirty.x, dirty.y + kBandHeight, dirty.width, dirty.height);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_fill(cr);
  cairo_restore(cr);
}
