#pragma once

#include <optional>
#include <string>
#include <utility>

#include "CustomControls/CairoImage.h"

namespace gf::controls {

// A picture file read into an image. A file that cannot be read or decoded
// gives an empty (0×0) image and says why.
struct DecodedImage {
  CairoImage image;
  std::string error;  // empty when the file decoded
};

DecodedImage DecodeImageFile(const std::string& path);

// Width and height as the file's header declares them, read without
// decoding; nothing for a file that is no known picture.
std::optional<std::pair<int, int>> DeclaredImageSize(const std::string& path);

}  // namespace gf::controls
