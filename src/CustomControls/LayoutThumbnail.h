#pragma once

#include "CustomControls/CairoImage.h"

namespace gf::controls {

// Where a layout's thumbnail sits in its chooser picture.
constexpr int kLayoutThumbnailLeft = 200;
constexpr int kLayoutExtraWidth = 300;
constexpr int kLayoutExtraHeight = 50;

// A layout's chooser picture: (w + 300) × (h + 50), the thumbnail at
// (200, 0), and a black rule with a grey core along the bottom edge.
CairoImage CustomizeImageForLayout(cairo_surface_t* thumbnail);

}  // namespace gf::controls
