#pragma once

#include <cairo.h>

#include <string>

#include "CustomControls/ChooserCellFrames.h"

namespace gf::controls {

struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// The choosers' selection: it stands out from their dark grounds, and
// their white titles read on it.
inline constexpr Colour kChooserSelection = {0.24, 0.47, 0.78, 1};

// How a chooser's cells look.
struct CellLook {
  Colour selection;
  Colour title;
  double titleSize = 12;       // pixels
  const char* titleFamily = "Sans";
  bool centreTitle = true;
};

// Draws one cell into cr: the selection (when selected), the picture scaled
// into its frame, and the title on one line, ellipsized at its frame's end.
void DrawChooserCell(cairo_t* cr, const CellFrames& frames, cairo_surface_t* picture,
                     const std::string& title, const CellLook& look, bool selected);

// The height of one title line in the look's font.
double TitleLineHeight(const CellLook& look);

}  // namespace gf::controls
