#pragma once

#include "CustomControls/ChooserCellFrames.h"

namespace gf::controls {

// A layout's cell: the name under its picture, inside the selection.
class LayoutChooserCell {
 public:
  static CellFrames Frames(const CellInput& input);
};

}  // namespace gf::controls
