#pragma once

#include "CustomControls/ChooserCellFrames.h"

namespace gf::controls {

// A layout's cell: the title at the left, just above the middle of the
// picture's area, and the selection offset up and left of the picture.
class LayoutChooserCell {
 public:
  static CellFrames Frames(const CellInput& input);
};

}  // namespace gf::controls
