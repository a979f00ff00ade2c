// The splash's picture and the container's band, drawn offscreen and read
// back pixel by pixel (y pointing down).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CustomControls/CustomContainView.h"
#include "CustomControls/QFSplashView.h"

namespace {

struct Pixel {
  int a, r, g, b;
};

// Unpremultiplied ARGB of one pixel.
Pixel pixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
  const int a = static_cast<int>(v >> 24);
  auto un = [a](std::uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
  return {a, un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff)};
}

CairoSurface surface(int width, int height) {
  return CairoSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

// A splash picture: opaque white, with a clear square at its top-left
// corner, as a picture's rounded corner would be.
CairoSurface picture(int width, int height) {
  CairoSurface image = surface(width, height);
  cairo_t* cr = cairo_create(image.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, 0, 0, 10, 10);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}

// Draws the view into a target first filled with red, so that what it
// does not clear shows.
CairoSurface drawn(const QFSplashView& view) {
  CairoSurface target = surface(view.Width(), view.Height());
  cairo_t* cr = cairo_create(target.get());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  view.Draw(cr);
  cairo_destroy(cr);
  return target;
}

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int darkest = 255;
};

// Where the picture is no longer white: the text.
InkBox inkOf(cairo_surface_t* s) {
  InkBox box;
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = pixelAt(s, x, y);
      if (p.a != 255 || (p.r == 255 && p.g == 255 && p.b == 255)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      box.darkest = std::min(box.darkest, p.r);
    }
  return box;
}

TEST(QFSplashView, VersionTextNamesVersionAndBuild) {
  EXPECT_EQ("Version 1.0, Build 20261212", QFSplashView::VersionText("1.0", "20261212"));
  EXPECT_EQ("Version , Build ", QFSplashView::VersionText("", ""));
}

// Clears what lay there, keeps the picture's own transparency and puts the
// grey text's line box with its bottom-left at (170, height - 220).
TEST(QFSplashView, DrawsPictureAndTextInPlace) {
  struct Row {
    int width, height;
  };
  for (const Row row : {Row{420, 260}, Row{600, 400}}) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    const QFSplashView view(picture(row.width, row.height), "1.0", "42");
    ASSERT_EQ(row.width, view.Width());
    ASSERT_EQ(row.height, view.Height());
    CairoSurface out = drawn(view);
    // The picture's clear corner is clear, not the red beneath.
    EXPECT_EQ(0, pixelAt(out.get(), 3, 3).a);
    // Far from the text: the picture as it is.
    const Pixel plain = pixelAt(out.get(), row.width - 5, row.height - 5);
    EXPECT_EQ(255, plain.a);
    EXPECT_EQ(255, plain.r);

    const InkBox ink = inkOf(out.get());
    const int lineBottom = row.height - 220;
    ASSERT_GE(ink.right, 0) << "no text drawn";
    EXPECT_GE(ink.left, 170);
    EXPECT_LE(ink.left, 173);
    // Ink sits above the line box's bottom (descenders included) and within
    // one 11 px line of it.
    EXPECT_LE(ink.bottom, lineBottom);
    EXPECT_GE(ink.top, lineBottom - 14);
    EXPECT_GT(ink.right - ink.left, 60) << "a whole line of text";
    // Grey 60 where the ink is solid.
    EXPECT_NEAR(60, ink.darkest, 6);
  }
}

TEST(QFSplashView, NoPictureDrawsOnlyText) {
  const QFSplashView view(nullptr, "1.0", "1");
  EXPECT_EQ(0, view.Width());
  EXPECT_EQ(0, view.Height());
  CairoSurface target = surface(400, 300);
  cairo_t* cr = cairo_create(target.get());
  view.Draw(cr);  // nothing to draw on: no crash
  cairo_destroy(cr);
}

TEST(LoadPng, FilesThatDoNotDecodeGiveNothing) {
  EXPECT_EQ(nullptr, loadPng("/nonexistent/about.png"));
  EXPECT_EQ(nullptr, loadPng(std::string(GF_SOURCE_DIR) + "/tools/art/about.svg"));
  CairoSurface about = loadPng(std::string(GF_SHARE_DIR) + "/about.png");
  ASSERT_NE(nullptr, about);
  EXPECT_GT(cairo_image_surface_get_width(about.get()), 200);
}

// The container fills what it is asked to redraw moved 5 px down: its top
// 5 rows keep what was there, the rest turns white; a dirty area further
// down is filled 5 px lower too.
TEST(CustomContainView, LeavesTheTopBandUnpainted) {
  struct Row {
    gf::platform::Frame dirty;
    int firstWhite;   // first white row in column 50
    int lastWhite;    // last white row there
  };
  const Row rows[] = {
      {{0, 0, 100, 32}, 5, 31},
      {{0, 10, 100, 10}, 15, 24},
      {{0, 25, 100, 10}, 30, 31},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.dirty.y) + "+" + std::to_string(row.dirty.height));
    CairoSurface target = surface(100, 32);
    cairo_t* cr = cairo_create(target.get());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    CustomContainView::Draw(cr, row.dirty);
    cairo_destroy(cr);
    for (int y = 0; y < 32; ++y) {
      const Pixel p = pixelAt(target.get(), 50, y);
      const bool white = y >= row.firstWhite && y <= row.lastWhite;
      EXPECT_EQ(white ? 255 : 0, p.r) << "row " << y;
      EXPECT_EQ(255, p.b) << "row " << y;
    }
  }
}

}  // namespace
