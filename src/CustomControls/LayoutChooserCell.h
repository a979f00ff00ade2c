#pragma once

#include "CustomControls/ChooserCellFrames.h"

namespace gf::controls {

// A layout's cell: the picture fills it, and the name stands in the
// picture's own left band beside its thumbnail, above the rule that closes
// the picture, so that it reads with its own picture; all inside the
// selection.
class LayoutChooserCell {
 public:
  static CellFrames Frames(const CellInput& input);
};

}  // namespace gf::controls
