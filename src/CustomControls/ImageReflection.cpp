#include "CustomControls/ImageReflection.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace gf::controls {

Reflected AddReflection(cairo_surface_t* image, double share) {
  // Written so that NaN fails too.
  if (!(share > 0.0 && share <= 1.0)) return {nullptr, "Please use percentage between 0 and 1"};
  const int width = ImageWidth(image);
  const int height = ImageHeight(image);
  const int total = static_cast<int>(std::floor(height * (share + 1.0)));
  CairoImage result = NewImage(width, total);
  if (width == 0 || total == 0) return {std::move(result), {}};
  cairo_surface_flush(image);
  cairo_surface_flush(result.get());
  const int sourceStride = cairo_image_surface_get_stride(image);
  const int targetStride = cairo_image_surface_get_stride(result.get());
  const unsigned char* source = cairo_image_surface_get_data(image);
  unsigned char* target = cairo_image_surface_get_data(result.get());
  for (int y = 0; y < height; ++y)
    std::memcpy(target + static_cast<ptrdiff_t>(y) * targetStride,
                source + static_cast<ptrdiff_t>(y) * sourceStride, static_cast<size_t>(width) * 4);
  // Below, the mirror drawn IN over a gradient from white at alpha 0.3 to
  // clear: each mirrored pixel keeps the gradient's alpha share of itself.
  // The gradient runs straight down, so a row has one alpha, the one at its
  // centre, as a pixel samples it.
  const int band = total - height;
  for (int y = height; y < total; ++y) {
    const double alpha = 0.3 * (1.0 - (y - height + 0.5) / band);
    const uint32_t scale = static_cast<uint32_t>(std::lround(alpha * 256));
    const auto* in = reinterpret_cast<const uint32_t*>(
        source + static_cast<ptrdiff_t>(2 * height - 1 - y) * sourceStride);
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetStride);
    // Premultiplied pixels scale channel by channel, two at a time.
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = in[x];
      out[x] = ((pixel & 0x00ff00ffu) * scale >> 8 & 0x00ff00ffu) |
               ((pixel >> 8 & 0x00ff00ffu) * scale & 0xff00ff00u);
    }
  }
  cairo_surface_mark_dirty(result.get());
  return {std::move(result), {}};
}

}  // namespace gf::controls
