/*
 * Checks the pictures the choosers show, from decoding an image file to the finished cell, by
 * drawing into offscreen cairo images and reading pixels back. A drawn test picture goes through
 * one operation (reflection, layout frame, PNG round trip, scaling or cell drawing), and single
 * pixels of the result are compared with a tolerance, since blending and rounding shift channels
 * slightly. The cell tests mostly compute frames and check how the rectangles relate; the last one
 * also draws a cell with them. Sizes are asserted before pixels are read in several tests, because
 * the pixel reader does no bounds check.
 */
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "CustomControls/ChooserCellDrawing.h"
#include "CustomControls/ImageFile.h"
#include "CustomControls/ImageReflection.h"
#include "CustomControls/LayoutChooserCell.h"
#include "CustomControls/LayoutThumbnail.h"
#include "CustomControls/WireframeChooserCell.h"
#include "TempFolder.h"

namespace gf::test {
namespace {

using controls::CairoContext;
using controls::CairoImage;

// Channels are signed ints rather than bytes, so the differences taken in near() can go negative
// before std::abs.
struct Pixel {
  int a, r, g, b;  // premultiplied, as cairo keeps them
};

// Reads one pixel of a 32-bit ARGB image. The caller must keep x and y inside the image, as
// nothing here checks them.
Pixel at(cairo_surface_t* image, int x, int y) {
  // Cairo requires a flush before its pixel memory is read directly, or pending drawing might not
  // be there yet.
  cairo_surface_flush(image);
  // The stride is in bytes and may exceed width * 4, so the row is found on a byte pointer and
  // only then indexed as 32-bit words.
  const unsigned char* row =
      cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  // Cairo keeps a pixel as a native-endian word with alpha in the top byte, so shifting the word
  // gives the same channels on either byte order.
  const uint32_t word = reinterpret_cast<const uint32_t*>(row)[x];
  return {static_cast<int>(word >> 24), static_cast<int>(word >> 16 & 255),
          static_cast<int>(word >> 8 & 255), static_cast<int>(word & 255)};
}

::testing::AssertionResult near(const Pixel& got, const Pixel& want, int slack = 2) {
  // Each channel must be within the slack on its own; a large error in one is not averaged away by
  // the others.
  const bool close = std::abs(got.a - want.a) <= slack && std::abs(got.r - want.r) <= slack &&
                     std::abs(got.g - want.g) <= slack && std::abs(got.b - want.b) <= slack;
  if (close) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got argb(" << got.a << "," << got.r << "," << got.g
                                       << "," << got.b << ") want argb(" << want.a << ","
                                       << want.r << "," << want.g << "," << want.b << ")";
}

// An opaque picture: red, with a blue top row and a green bottom row, so a
// mirror shows which way up it is.
bool Inside(const controls::Rect& inner, const controls::Rect& outer) {
  // Shared edges count as inside, so a rectangle lies inside itself.
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The rectangles sit on whole pixels, so no edge is antialiased and the rows are pure colours.
// Green is drawn last: at height 1 it covers the blue row, and banded(1, 1) is a single green
// pixel.
CairoImage banded(int width, int height) {
  CairoImage image = controls::NewImage(width, height);
  CairoContext cr(cairo_create(image.get()));
  cairo_set_source_rgb(cr.get(), 1, 0, 0);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 1);
  cairo_rectangle(cr.get(), 0, 0, width, 1);
  cairo_fill(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 1, 0);
  cairo_rectangle(cr.get(), 0, height - 1, width, 1);
  cairo_fill(cr.get());
  return image;
}

// Expected values are premultiplied as well: an opaque colour keeps its channels, and a clear
// pixel is zero in all four.
const Pixel kClear{0, 0, 0, 0};
const Pixel kRed{255, 255, 0, 0};
const Pixel kBlue{255, 0, 0, 255};
const Pixel kGreen{255, 0, 255, 0};

TEST(ReflectionTest, SizeIsWidthByWholeHeightTimesOnePlusShare) {
  const struct {
    int width, height;
    double share;
    int total;
  } cases[] = {{100, 80, 0.25, 100}, {10, 10, 1.0, 20}, {7, 3, 0.5, 4},
               {1, 1, 0.25, 1},      {0, 0, 0.25, 0},   {50, 10, 0.01, 10}};
  for (const auto& c : cases) {
    // The size is raised to at least 1 because banded() is meant to have rows to paint; the
    // zero-size case uses the empty image below instead.
    const CairoImage source = banded(std::max(c.width, 1), std::max(c.height, 1));
    const CairoImage empty = controls::NewImage(c.width, c.height);
    cairo_surface_t* input = c.width > 0 ? source.get() : empty.get();
    const auto reflected = controls::AddReflection(input, c.share);
    ASSERT_TRUE(reflected.error.empty()) << c.share;
    EXPECT_EQ(controls::ImageWidth(reflected.image.get()), c.width);
    EXPECT_EQ(controls::ImageHeight(reflected.image.get()), c.total) << c.height << " " << c.share;
  }
}

// 1.0 is still accepted by the size test above, so 1.0001 probes just past the limit. NaN compares
// false with everything, so a check written as "below 0 or above 1" would let it through.
TEST(ReflectionTest, ShareOutsideZeroToOneIsAnErrorNotACrash) {
  const CairoImage source = banded(4, 4);
  for (double share : {0.0, -0.25, 1.0001, 5.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
    const auto reflected = controls::AddReflection(source.get(), share);
    EXPECT_EQ(reflected.error, "Please use percentage between 0 and 1") << share;
    EXPECT_EQ(reflected.image, nullptr);
  }
}

TEST(ReflectionTest, ImageOnTopMirrorFadesBelow) {
  const CairoImage source = banded(100, 80);
  // A quarter of 80 rows is 20, so the mirror fills rows 80 to 99 under the picture.
  const auto reflected = controls::AddReflection(source.get(), 0.25);
  cairo_surface_t* image = reflected.image.get();
  // The picture itself, unchanged, on top.
  EXPECT_TRUE(near(at(image, 0, 0), kBlue));
  // Middle and last row: with the blue top row they show that the upper part is neither flipped
  // nor faded.
  EXPECT_TRUE(near(at(image, 50, 40), kRed));
  EXPECT_TRUE(near(at(image, 99, 79), kGreen));
  // Below: the bottom row first (the mirror), alpha from 0.3 down to clear.
  const Pixel first = at(image, 50, 80);
  // Row 80 mirrors row 79, the green one, so it has green and no red. An unflipped copy would
  // start with blue here.
  EXPECT_GT(first.g, 0);
  EXPECT_EQ(first.r, 0);
  // 0.3 * 255 is 76.5. The centre of the first row is already slightly faded, to about 74.6, which
  // the tolerance of 6 allows.
  EXPECT_NEAR(first.a, 0.3 * 255, 6);
  // Above any possible alpha, so the first row passes the strictly decreasing check.
  int previous = 256;
  for (int y = 80; y < 100; ++y) {
    const Pixel row = at(image, 10, y);
    EXPECT_LT(row.a, previous) << "row " << y;
    EXPECT_EQ(row.a, at(image, 90, y).a) << "the fade is the same across a row";
    // The fade is linear over 20 rows and sampled at the pixel centre, hence the 0.5. Row 80
    // expects 76.5 * 0.975 = 74.6 and row 99 expects 76.5 * 0.025 = 1.9. Rows differ by about 3.8,
    // enough for a strict decrease to survive rounding.
    const double expected = 0.3 * 255 * (1 - (y - 80 + 0.5) / 20.0);
    EXPECT_NEAR(row.a, expected, 3) << "row " << y;
    previous = row.a;
  }
  EXPECT_LE(at(image, 50, 99).a, 5);
  // Mirrored rows are red (second bottom row of the picture onwards).
  EXPECT_GT(at(image, 50, 81).r, 0);
  // Row 81 mirrors row 78 of the source, the first red row above the green one.
  EXPECT_EQ(at(image, 50, 81).g, 0);
}

// A 400 x 300 thumbnail grows to 700 x 350: 200 clear columns to its left, 100 to its right and 50
// rows below, the last of which carry the rule. The cases sample both sides of each border, so a
// shift of one pixel shows.
TEST(LayoutThumbnailTest, FramesTheThumbnailWithABandAndABottomRule) {
  const CairoImage source = banded(400, 300);
  const CairoImage picture = controls::CustomizeImageForLayout(source.get());
  cairo_surface_t* image = picture.get();
  // Asserted, not expected: the reads below go as far as column 699 and row 349 and would leave a
  // smaller image.
  ASSERT_EQ(controls::ImageWidth(image), 700);
  ASSERT_EQ(controls::ImageHeight(image), 350);
  const struct {
    int x, y;
    Pixel want;
    const char* what;
  } cases[] = {
      {200, 0, kBlue, "thumbnail's top left corner"},
      {599, 0, kBlue, "thumbnail's top right corner"},
      {400, 150, kRed, "thumbnail's middle"},
      {200, 299, kGreen, "thumbnail's bottom row"},
      {0, 0, kClear, "left band"},
      {199, 150, kClear, "left band by the thumbnail"},
      {600, 150, kClear, "right of the thumbnail"},
      {699, 0, kClear, "top right corner"},
      {400, 300, kClear, "under the thumbnail"},
      {400, 346, kClear, "above the rule"},
      {400, 347, {128, 0, 0, 0}, "rule: black, half covered"},
      {400, 348, {255, 64, 64, 64}, "rule: grey half over black"},
      {0, 349, {255, 128, 128, 128}, "rule: grey, left end"},
      {699, 349, {255, 128, 128, 128}, "rule: grey, right end"},
  };
  // The rule's rows come from partial coverage: half-covered black has alpha 128, and grey 128 at
  // half strength over black gives 64. A slack of 3 absorbs the rounding of such blends.
  for (const auto& c : cases) EXPECT_TRUE(near(at(image, c.x, c.y), c.want, 3)) << c.what;
}

// With a 0 x 0 thumbnail only the additions remain, 300 x 50, and the rule still lies on the last
// row, 49.
TEST(LayoutThumbnailTest, AnEmptyThumbnailGivesTheBareFrame) {
  const CairoImage empty = controls::NewImage(0, 0);
  const CairoImage picture = controls::CustomizeImageForLayout(empty.get());
  EXPECT_EQ(controls::ImageWidth(picture.get()), 300);
  EXPECT_EQ(controls::ImageHeight(picture.get()), 50);
  EXPECT_TRUE(near(at(picture.get(), 150, 49), {255, 128, 128, 128}, 3));
}

TEST(ImageFileTest, UnreadableFilesAreEmptyImagesWithAReason) {
  TempFolder folder("gf-chooser-pictures");
  const CairoImage sample = banded(64, 64);
  const std::string whole = folder / "whole.png";
  ASSERT_EQ(cairo_surface_write_to_png(sample.get(), whole.c_str()), CAIRO_STATUS_SUCCESS);
  // The bytes of a valid PNG, cut in half below to make a file that starts correctly but cannot be
  // decoded whole.
  const std::string bytes = ReadFileBytes(whole);
  const struct {
    std::string path;
    bool decodes;
    int width, height;
  } cases[] = {
      {folder.write("empty.png", ""), false, 0, 0},
      {folder.write("truncated.png", bytes.substr(0, bytes.size() / 2)), false, 0, 0},
      {folder.write("text.png", "not a picture"), false, 0, 0},
      {folder / "missing.png", false, 0, 0},
      {folder.path(), false, 0, 0},
      {whole, true, 64, 64},
  };
  // The cases cover an empty file, a cut one, plain text, a missing path and a directory; the
  // intact file proves the failures are not caused by the folder or the sample.
  for (const auto& c : cases) {
    const auto decoded = controls::DecodeImageFile(c.path);
    EXPECT_EQ(decoded.error.empty(), c.decodes) << c.path << ": " << decoded.error;
    // A failed decode still returns an image, of size 0 x 0, so callers can measure it without a
    // null check. It is asserted because the size calls below use it.
    ASSERT_NE(decoded.image, nullptr) << c.path;
    EXPECT_EQ(controls::ImageWidth(decoded.image.get()), c.width) << c.path;
    EXPECT_EQ(controls::ImageHeight(decoded.image.get()), c.height) << c.path;
  }
}

TEST(ImageFileTest, PixelsArriveUnchangedWithTheirAlpha) {
  TempFolder folder("gf-chooser-pictures");
  CairoImage tiny = controls::NewImage(2, 1);
  {
    // The context lives only in this block, so drawing has ended before the surface is written
    // out.
    CairoContext cr(cairo_create(tiny.get()));
    cairo_set_source_rgba(cr.get(), 0, 0, 1, 1);
    cairo_rectangle(cr.get(), 0, 0, 1, 1);
    cairo_fill(cr.get());
    // Half-transparent red is kept premultiplied as (128, 128, 0, 0), but PNG stores colour
    // unmultiplied. The decoder has to multiply again, or red would come back as 255.
    cairo_set_source_rgba(cr.get(), 1, 0, 0, 0.5);
    cairo_rectangle(cr.get(), 1, 0, 1, 1);
    cairo_fill(cr.get());
  }
  const std::string file = folder / "tiny.png";
  ASSERT_EQ(cairo_surface_write_to_png(tiny.get(), file.c_str()), CAIRO_STATUS_SUCCESS);
  const auto decoded = controls::DecodeImageFile(file);
  ASSERT_TRUE(decoded.error.empty()) << decoded.error;
  // The slack is 1 here, tighter than the default, as nothing is blended and only the alpha
  // conversion may round.
  EXPECT_TRUE(near(at(decoded.image.get(), 0, 0), kBlue, 1));
  EXPECT_TRUE(near(at(decoded.image.get(), 1, 0), {128, 128, 0, 0}, 1));

  CairoImage one = controls::NewImage(1, 1);
  const std::string single = folder / "one.png";
  // The temporary image lives until the end of the whole statement, so its surface stays valid
  // during the write.
  ASSERT_EQ(cairo_surface_write_to_png(banded(1, 1).get(), single.c_str()), CAIRO_STATUS_SUCCESS);
  const auto dot = controls::DecodeImageFile(single);
  EXPECT_EQ(controls::ImageWidth(dot.image.get()), 1);
  EXPECT_EQ(controls::ImageHeight(dot.image.get()), 1);
}

// One-pixel stripes shrunk far: every pixel of the result is their average,
// which sampling only some source pixels would miss.
TEST(ScaleImageTest, ShrinkingAveragesEverySourcePixel) {
  CairoImage stripes = controls::NewImage(1600, 800);
  {
    CairoContext cr(cairo_create(stripes.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // Even columns become black and odd ones stay white, so the average is 127.5. The stripes are
    // gathered into one path and filled once.
    for (int x = 0; x < 1600; x += 2) cairo_rectangle(cr.get(), x, 0, 1, 800);
    cairo_fill(cr.get());
  }
  // The factors range from a whole 16 to 1, through uneven ones such as 1600 / 375 = 4.27, down to
  // a single pixel for the full picture. Uneven factors put slightly more black or white into a
  // pixel, hence the slack of 12.
  const struct {
    int width, height;
  } sizes[] = {{100, 50}, {375, 212}, {799, 400}, {1, 1}};
  for (const auto& size : sizes) {
    const CairoImage scaled = controls::ScaleImage(stripes.get(), size.width, size.height);
    ASSERT_EQ(controls::ImageWidth(scaled.get()), size.width);
    ASSERT_EQ(controls::ImageHeight(scaled.get()), size.height);
    // First, middle and last column, where edge handling could differ; at width 1 all three are
    // column 0.
    for (int x : {0, size.width / 2, size.width - 1})
      EXPECT_TRUE(near(at(scaled.get(), x, size.height / 2), {255, 128, 128, 128}, 12))
          << size.width << " at " << x;
  }
}

// The wireframe chooser captions its pictures: the name right under its
// picture, as wide, and inside the selection with the picture; all inside
// the cell.
TEST(ChooserCellTest, EachWireframesNameSitsUnderItsPictureInsideTheSelection) {
  const struct {
    controls::Rect cell;
    double imageWidth, imageHeight;
  } cases[] = {
      {{0, 0, 300, 300}, 200, 250},
      {{330, 0, 70, 70}, 200, 250},  // zoomed out
  };
  for (const auto& c : cases) {
    // Frames() works from sizes alone, so no picture has to be drawn for this test.
    controls::CellInput input;
    input.cell = c.cell;
    input.imageWidth = c.imageWidth;
    input.imageHeight = c.imageHeight;
    input.titleHeight = 15;
    const controls::CellFrames frames = controls::WireframeChooserCell::Frames(input);
    const std::string where = "at " + std::to_string(c.cell.x);
    EXPECT_LE(frames.image.width, c.imageWidth) << where << ": never drawn larger";
    // Width to height must stay 0.8 when the picture shrinks into the 70 x 70 cell; the tolerance
    // leaves room for frames on whole pixels.
    EXPECT_NEAR(frames.image.width / frames.image.height, c.imageWidth / c.imageHeight, 0.05) << where;
    EXPECT_GE(frames.title.y, frames.image.y + frames.image.height) << where << ": under the picture";
    EXPECT_LE(frames.title.y - (frames.image.y + frames.image.height), 8) << where << ": right under it";
    EXPECT_EQ(frames.title.x, frames.image.x) << where;
    EXPECT_EQ(frames.title.width, frames.image.width) << where;
    EXPECT_TRUE(Inside(frames.image, frames.selection)) << where;
    EXPECT_TRUE(Inside(frames.title, frames.selection)) << where;
    EXPECT_TRUE(Inside(frames.selection, c.cell)) << where;
    // Wireframes show a name only, so the subtitle frame stays an empty rectangle.
    EXPECT_EQ(frames.subtitle, controls::Rect{}) << where;
  }
}

// A layout's picture closes with a rule along its foot: its name stands
// in the picture's empty left band, beside its thumbnail and above that
// rule, never under the rule where it would head the next picture.
TEST(ChooserCellTest, ALayoutsNameStandsBesideItsThumbnailAboveItsRule) {
  const struct {
    controls::Rect cell;
    double thumbnailWidth, thumbnailHeight;
    double room;  // the least width the name gets
  } cases[] = {
      {{0, 0, 750, 240}, 240, 160, 150},  // as the shipped layouts have them
      {{0, 480, 750, 240}, 300, 60, 150},  // in a lower row
      {{0, 240, 750, 240}, 1500, 850, 0},  // scaled down
  };
  for (const auto& c : cases) {
    controls::CellInput input;
    input.cell = c.cell;
    // The picture in the cell is the framed one, so its size is the thumbnail plus the margins the
    // layout frame adds.
    input.imageWidth = c.thumbnailWidth + controls::kLayoutExtraWidth;
    input.imageHeight = c.thumbnailHeight + controls::kLayoutExtraHeight;
    input.titleHeight = 15;
    const controls::CellFrames frames = controls::LayoutChooserCell::Frames(input);
    const std::string where = std::to_string(c.thumbnailWidth) + " at " + std::to_string(c.cell.y);
    const controls::Rect& image = frames.image;
    // The whole framed picture shrinks as one, so the thumbnail's left edge and the rule's band
    // are scaled by this factor before the title is compared with them.
    const double scale = image.width / input.imageWidth;
    EXPECT_LE(scale, 1) << where << ": never drawn larger";
    EXPECT_GE(frames.title.x, image.x) << where;
    EXPECT_LE(frames.title.x + frames.title.width, image.x + controls::kLayoutThumbnailLeft * scale)
        << where << ": left of its thumbnail";
    // In the scaled-down case the room is 0: the band shrinks with the picture and no least width
    // is promised.
    EXPECT_GE(frames.title.width, c.room) << where << ": room for a name";
    EXPECT_GE(frames.title.y, image.y) << where;
    EXPECT_LE(frames.title.y + frames.title.height, image.y + image.height - controls::kLayoutExtraHeight * scale)
        << where << ": above the rule's band";
    EXPECT_TRUE(Inside(frames.image, frames.selection)) << where;
    EXPECT_TRUE(Inside(frames.title, frames.selection)) << where;
    EXPECT_TRUE(Inside(frames.selection, c.cell)) << where;
  }
}

// A cell drawn offscreen: the picture in its frame, the selection around it
// only when selected, the title inside its own frame.
TEST(ChooserCellTest, DrawingPutsEachPartInItsFrame) {
  const CairoImage picture = banded(100, 50);
  controls::CellInput input;
  input.cell = {0, 0, 300, 300};
  input.imageWidth = 100;
  input.imageHeight = 50;
  controls::CellLook look;
  look.selection = {0.2, 0.2, 0.2, 1};
  look.title = {1, 1, 1, 1};
  // The title height is measured from the look, so the frames match the text that is really drawn;
  // it must be set before the frames are computed.
  input.titleHeight = controls::TitleLineHeight(look);
  ASSERT_GT(input.titleHeight, 0);
  const controls::CellFrames frames = controls::StandardCellFrames(input);
  // The selection colour as a pixel: 0.2 * 255 = 51.
  const Pixel grey{255, 51, 51, 51};
  for (bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selected" : "not selected");
    // A new image for each pass, so the selection drawn in the first cannot show in the second.
    CairoImage cell = controls::NewImage(300, 300);
    {
      CairoContext cr(cairo_create(cell.get()));
      controls::DrawChooserCell(cr.get(), frames, picture.get(), "Portfolio", look, selected);
    }
    const int imageX = static_cast<int>(frames.image.x);
    const int imageY = static_cast<int>(frames.image.y);
    // The 100 x 50 picture fits the cell at its own size, so offsets from the frame's corner are
    // source pixels: (50, 25) is red and (50, 0) lies on the blue row.
    EXPECT_TRUE(near(at(cell.get(), imageX + 50, imageY + 25), kRed));
    EXPECT_TRUE(near(at(cell.get(), imageX + 50, imageY), kBlue));
    // Two pixels left of the picture is within the selection's margin and six is beyond it, so
    // together they bound the margin's width.
    EXPECT_TRUE(near(at(cell.get(), imageX - 2, imageY + 25), selected ? grey : kClear));
    EXPECT_TRUE(near(at(cell.get(), imageX - 6, imageY + 25), kClear)) << "outside the selection";
    // Counts pixels with any coverage in the title's rows. Glyph shapes depend on the installed
    // fonts, so only a modest amount of ink is required, not exact pixels.
    int inked = 0;
    for (int y = static_cast<int>(frames.title.y); y < frames.title.y + frames.title.height; ++y)
      for (int x = 0; x < 300; ++x) inked += at(cell.get(), x, y).a > 0;
    EXPECT_GT(inked, 20) << "the title shows";
    EXPECT_TRUE(near(at(cell.get(), 5, 5), kClear));
  }
}

}  // namespace
}  // namespace gf::test
