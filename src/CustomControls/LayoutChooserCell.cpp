#include "CustomControls/LayoutChooserCell.h"

namespace gf::controls {

CellFrames LayoutChooserCell::Frames(const CellInput& input) { return CaptionedCellFrames(input); }

}  // namespace gf::controls
