#include "CustomControls/WireframeChooserCell.h"

namespace gf::controls {

CellFrames WireframeChooserCell::Frames(const CellInput& input) {
  CellFrames frames = StandardCellFrames(input);
  frames.selection = {frames.selection.x - 2.5, frames.selection.y - 2.5,
                      frames.selection.width + 5, frames.selection.height + 5};
  const Rect& cell = input.cell;
  frames.title.y = cell.y + cell.height - cell.height * 0.25 * 0.5 - frames.title.height;
  return frames;
}

}  // namespace gf::controls
