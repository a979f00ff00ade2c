/*
 * Computes where a cell's picture, title and selection go, from the numbers in CellInput alone.
 * The captioned layout starts from the standard one and moves its parts, so a change to the
 * standard picture size changes both.
 */
#include "CustomControls/ChooserCellFrames.h"

#include <algorithm>
#include <cmath>

namespace gf::controls {
namespace {

constexpr double kInset = 4;
constexpr double kSelectionMargin = 4;

}  // namespace

Rect FitInside(double width, double height, const Rect& box) {
  // With nothing to fit, the result is an empty rectangle at the box's centre.
  if (width <= 0 || height <= 0 || box.width <= 0 || box.height <= 0)
    return {box.x + box.width / 2, box.y + box.height / 2, 0, 0};
  // A 200×100 picture in a 100×80 box takes min(1, 0.5, 0.8) = 0.5 and becomes 100×50.
  const double scale = std::min({1.0, box.width / width, box.height / height});
  // On whole pixels: a picture between two pixel rows would show blurred.
  const double w = std::max(1.0, std::floor(width * scale));
  // Very flat pictures would round down to nothing, so a side is at least one pixel.
  const double h = std::max(1.0, std::floor(height * scale));
  return {std::round(box.x + (box.width - w) / 2), std::round(box.y + (box.height - h) / 2), w, h};
}

CellFrames StandardCellFrames(const CellInput& in) {
  CellFrames frames;
  const Rect& cell = in.cell;
  frames.title = {cell.x + kInset, cell.y + cell.height - in.titleHeight - kInset,
                  std::max(0.0, cell.width - 2 * kInset), in.titleHeight};
  // In a cell 100 high with a title of 16, the title starts at 80 and this area runs from 4 to 76.
  frames.container = {cell.x + kInset, cell.y + kInset, std::max(0.0, cell.width - 2 * kInset),
                      std::max(0.0, frames.title.y - cell.y - 2 * kInset)};
  frames.image = FitInside(in.imageWidth, in.imageHeight, frames.container);
  frames.selection = {frames.image.x - kSelectionMargin, frames.image.y - kSelectionMargin,
                      frames.image.width + 2 * kSelectionMargin,
                      frames.image.height + 2 * kSelectionMargin};
  return frames;
}

CellFrames CaptionedCellFrames(const CellInput& in) {
  CellFrames frames = StandardCellFrames(in);
  // The picture and its title as one block, centred in the cell.
  const double block = frames.image.height + kInset + in.titleHeight;
  // A block too tall for the cell starts kInset below its top instead of above it.
  const double top = std::floor(in.cell.y + std::max(kInset, (in.cell.height - block) / 2));
  frames.image.y = top;
  frames.title = {frames.image.x, top + frames.image.height + kInset, frames.image.width,
                  in.titleHeight};
  frames.selection = {frames.image.x - kSelectionMargin, top - kSelectionMargin,
                      frames.image.width + 2 * kSelectionMargin,
                      frames.title.y + frames.title.height - top + 2 * kSelectionMargin};
  frames.subtitle = {};
  return frames;
}

}  // namespace gf::controls
