#include "CustomControls/LayoutChooserCell.h"

#include <algorithm>

#include "CustomControls/LayoutThumbnail.h"

namespace gf::controls {
namespace {

constexpr double kTitleLeft = 20;   // in the picture's own pixels
constexpr double kTitleRight = 10;  // kept clear before the thumbnail
constexpr double kAroundPicture = 4;

}  // namespace

CellFrames LayoutChooserCell::Frames(const CellInput& input) {
  // A picture not made by CustomizeImageForLayout has no band to hold it.
  if (input.imageWidth <= kLayoutExtraWidth || input.imageHeight < kLayoutExtraHeight)
    return CaptionedCellFrames(input);
  CellInput whole = input;
  whole.titleHeight = 0;
  CellFrames frames = StandardCellFrames(whole);
  const Rect& image = frames.image;
  const double scale = image.width / input.imageWidth;
  const double thumbnailHeight = (input.imageHeight - kLayoutExtraHeight) * scale;
  frames.title = {image.x + kTitleLeft * scale,
                  image.y + std::max(0.0, (thumbnailHeight - input.titleHeight) / 2),
                  std::max(0.0, (kLayoutThumbnailLeft - kTitleLeft - kTitleRight) * scale),
                  input.titleHeight};
  frames.selection = {image.x - kAroundPicture, image.y - kAroundPicture,
                      image.width + 2 * kAroundPicture, image.height + 2 * kAroundPicture};
  frames.subtitle = {};
  return frames;
}

}  // namespace gf::controls
