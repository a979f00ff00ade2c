#pragma once

#include <cairo.h>

#include <memory>

namespace gf::controls {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// An owned cairo image surface (ARGB32 throughout the front end).
using CairoImage = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct ContextRelease {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using CairoContext = std::unique_ptr<cairo_t, ContextRelease>;

// A new, fully clear ARGB32 image; 0×0 is a valid, empty image.
CairoImage NewImage(int width, int height);

// The image scaled to width × height, averaging every source pixel however
// far it shrinks.
CairoImage ScaleImage(cairo_surface_t* image, int width, int height);

int ImageWidth(cairo_surface_t* image);
int ImageHeight(cairo_surface_t* image);

}  // namespace gf::controls
