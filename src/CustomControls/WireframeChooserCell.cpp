/*
 * Gives wireframe cells the shared captioned layout, with no adjustment of its own.
 */
#include "CustomControls/WireframeChooserCell.h"

namespace gf::controls {

CellFrames WireframeChooserCell::Frames(const CellInput& input) { return CaptionedCellFrames(input); }

}  // namespace gf::controls
