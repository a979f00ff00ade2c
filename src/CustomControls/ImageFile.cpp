/*
 * Decodes picture files into ARGB32 cairo images. DecodeImageFile goes by the file's first bytes,
 * not its name: PNG is read by cairo, and anything else passes through gdk-pixbuf, its embedded
 * orientation and a pixel conversion. Both routes report failure as an empty image with a text.
 * DeclaredImageSize stands apart and needs no earlier decode.
 */
#include "CustomControls/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace gf::controls {
namespace {

struct PixbufRelease {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufRelease>;

// gdk-pixbuf rows are R, G, B[, A] bytes with straight alpha; cairo wants
// native-endian ARGB words with premultiplied alpha.
CairoImage ToImage(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  CairoImage image = NewImage(width, height);
  // Direct pixel access has to sit between this flush and the mark_dirty below, or cairo may work
  // with stale contents.
  cairo_surface_flush(image.get());
  unsigned char* target = cairo_image_surface_get_data(image.get());
  const int targetStride = cairo_image_surface_get_stride(image.get());
  for (int y = 0; y < height; ++y) {
    // Rows can be padded, so each start comes from the stride and not from width times channels.
    // The cast keeps the product from overflowing int in large pictures.
    const guchar* in = source + static_cast<ptrdiff_t>(y) * sourceStride;
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetStride);
    for (int x = 0; x < width; ++x, in += channels) {
      const uint32_t a = alpha ? in[3] : 255u;
      // Adding 127 rounds to nearest: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where
      // plain division would give 100. At alpha 255 a channel stays unchanged.
      auto premultiply = [a](uint32_t c) { return (c * a + 127u) / 255u; };
      out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
    }
  }
  cairo_surface_mark_dirty(image.get());
  return image;
}

bool isPng(const std::string& path) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  char head[8] = {};
  std::ifstream in(path, std::ios::binary);
  // A file that is missing or shorter than eight bytes fails the read and counts as not PNG, so
  // gdk-pixbuf gets to supply the error text.
  return in.read(head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

// cairo reads PNG straight into its own pixel layout, which saves gdk-pixbuf's
// copy and the conversion after it.
DecodedImage DecodePng(const std::string& path) {
  CairoImage image(cairo_image_surface_create_from_png(path.c_str()));
  // On failure cairo returns a surface in an error state, not null, so the status is what tells.
  const cairo_status_t status = cairo_surface_status(image.get());
  if (status != CAIRO_STATUS_SUCCESS) return {NewImage(0, 0), cairo_status_to_string(status)};
  if (cairo_image_surface_get_format(image.get()) == CAIRO_FORMAT_ARGB32) return {std::move(image), {}};
  // Opaque or grey pictures come in other formats: drawn into ARGB32.
  CairoImage argb = NewImage(ImageWidth(image.get()), ImageHeight(image.get()));
  CairoContext cr(cairo_create(argb.get()));
  cairo_set_source_surface(cr.get(), image.get(), 0, 0);
  cairo_paint(cr.get());
  return {std::move(argb), {}};
}

}  // namespace

DecodedImage DecodeImageFile(const std::string& path) {
  if (isPng(path)) return DecodePng(path);
  GError* error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    // The message is copied into the string here, before g_error_free releases it.
    DecodedImage failed{NewImage(0, 0), error != nullptr ? error->message : "unreadable image"};
    if (error != nullptr) g_error_free(error);
    return failed;
  }
  if (error != nullptr) g_error_free(error);
  // This returns a reference of its own, even when nothing needs turning, so it gets a second
  // owner.
  Pixbuf upright(gdk_pixbuf_apply_embedded_orientation(pixbuf.get()));
  // ToImage reads one byte per channel and at least three channels per pixel; other layouts must
  // stop here.
  if (gdk_pixbuf_get_bits_per_sample(upright.get()) != 8 ||
      gdk_pixbuf_get_n_channels(upright.get()) < 3)
    return DecodedImage{NewImage(0, 0), "unsupported pixel format"};
  return DecodedImage{ToImage(upright.get()), {}};
}

std::optional<std::pair<int, int>> DeclaredImageSize(const std::string& path) {
  int width = 0;
  int height = 0;
  // No orientation is applied here, so a turned photo may decode with width and height swapped.
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr) return std::nullopt;
  return std::make_pair(width, height);
}

}  // namespace gf::controls
