#include "CustomControls/LayoutChooserCell.h"

namespace gf::controls {

CellFrames LayoutChooserCell::Frames(const CellInput& input) {
  CellFrames frames = StandardCellFrames(input);
  frames.container.x -= 50;
  frames.container.y += 10;
  frames.selection = {frames.image.x - 10, frames.image.y - 10, frames.image.width,
                      frames.image.height};
  // The title's bottom edge on the container's middle line.
  frames.title.x = input.cell.x + 20;
  frames.title.y = frames.container.y + frames.container.height * 0.5 - frames.title.height;
  frames.subtitle = {};
  return frames;
}

}  // namespace gf::controls
