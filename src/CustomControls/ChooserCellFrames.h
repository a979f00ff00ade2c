#pragma once

namespace gf::controls {

// A rectangle in a chooser's view, y pointing down.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

// Where a chooser cell draws its parts.
struct CellFrames {
  Rect image;      // the picture, fitted
  Rect container;  // the area the picture is fitted into
  Rect selection;  // filled with the selection colour when selected
  Rect title;
  Rect subtitle;   // empty: none drawn
};

// What a cell is given to lay out: its frame, its picture's size and the
// height of one title line.
struct CellInput {
  Rect cell;
  double imageWidth = 0;
  double imageHeight = 0;
  double titleHeight = 0;
};

// The picture browser's plain cell: the title along the bottom, the
// picture centred above it, scaled down to fit but never up.
CellFrames StandardCellFrames(const CellInput& input);

// A captioned picture: the picture fitted above one title line, the title
// right under the picture and as wide, and the selection around both, so
// a selected cell shows its name inside the highlight.
CellFrames CaptionedCellFrames(const CellInput& input);

// The picture's frame inside a box: scaled down to fit, never up, centred.
Rect FitInside(double width, double height, const Rect& box);

}  // namespace gf::controls
