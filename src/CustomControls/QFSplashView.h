#pragma once

#include <cairo.h>

#include <memory>
#include <string>

// An owned cairo image surface.
struct CairoSurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;

// The splash's content: its picture with the version and build drawn on
// it, y pointing down.
class QFSplashView {
 public:
  // Where the bottom-left corner of the text's line box stands: 170 px
  // from the left and 220 px above the picture's bottom edge.
  static constexpr double kTextLeft = 170;
  static constexpr double kTextAboveBottom = 220;
  static constexpr double kFontSize = 11;
  static constexpr double kTextGrey = 60.0 / 255.0;
  static const char* const kFontFamily;

  QFSplashView(CairoSurface image, std::string appVersion, std::string appBuild);

  // "Version 1.0, Build 7".
  static std::string VersionText(const std::string& version, const std::string& build);

  int Width() const;
  int Height() const;
  const std::string& AppVersion() const { return appVersion_; }
  const std::string& AppBuild() const { return appBuild_; }

  // Clears the target, then the picture at the top-left, then the text.
  void Draw(cairo_t* cr) const;

 private:
  CairoSurface image_;
  std::string appVersion_;
  std::string appBuild_;
};

// A PNG file as an image surface; empty when it does not decode.
CairoSurface loadPng(const std::string& path);
