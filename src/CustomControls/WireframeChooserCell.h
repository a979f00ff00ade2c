#pragma once

#include "CustomControls/ChooserCellFrames.h"

namespace gf::controls {

// A wireframe's cell: a selection a little larger than the picture and the
// title's bottom edge an eighth of the cell's height above the cell's own.
class WireframeChooserCell {
 public:
  static CellFrames Frames(const CellInput& input);
};

}  // namespace gf::controls
