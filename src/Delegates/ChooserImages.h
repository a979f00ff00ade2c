#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "CustomControls/CairoImage.h"

class DispatcherManager;

namespace gf::frontend {

using SharedImage = std::shared_ptr<cairo_surface_t>;

// The buttons both chooser windows have.
inline constexpr char kApplyButton[] = "apply";
inline constexpr char kCancelButton[] = "cancel";

// Reads chooser images; may run on any thread (the warning goes through
// the router, which any thread may use).

SharedImage Share(controls::CairoImage image);

// A chooser's image file; one that cannot be read counts as an empty
// (0×0) image and leaves one warning line in the log.
controls::CairoImage ReadChooserImage(const std::string& path, DispatcherManager* router);

}  // namespace gf::frontend
