#pragma once

#include "CustomControls/ChooserCellFrames.h"

namespace gf::controls {

// A wireframe's cell: the name under its picture, inside the selection.
class WireframeChooserCell {
 public:
  static CellFrames Frames(const CellInput& input);
};

}  // namespace gf::controls
