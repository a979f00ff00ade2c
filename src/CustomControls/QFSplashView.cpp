/*
 * Loads a PNG into an owned cairo surface and paints it with one line of version text over it.
 */
#include "CustomControls/QFSplashView.h"

#include <utility>

const char* const QFSplashView::kFontFamily = "Helvetica";

// cairo answers a failed load with an error surface, never null, so the status decides; the early
// return frees that surface.
CairoSurface loadPng(const std::string& path) {
  CairoSurface surface(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

QFSplashView::QFSplashView(CairoSurface image, std::string appVersion, std::string appBuild)
    : image_(std::move(image)), appVersion_(std::move(appVersion)), appBuild_(std::move(appBuild)) {}

std::string QFSplashView::VersionText(const std::string& version, const std::string& build) {
  return "Version " + version + ", Build " + build;
}

int QFSplashView::Width() const { return image_ ? cairo_image_surface_get_width(image_.get()) : 0; }

int QFSplashView::Height() const { return image_ ? cairo_image_surface_get_height(image_.get()) : 0; }

void QFSplashView::Draw(cairo_t* cr) const {
  // Save and restore keep the operator, font and source set here from leaking into the caller's
  // context.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  if (image_) {
    cairo_set_source_surface(cr, image_.get(), 0, 0);
    cairo_paint(cr);
  }
  // The point names the line box's bottom: the baseline sits the font's
  // descent above it.
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_set_source_rgba(cr, kTextGrey, kTextGrey, kTextGrey, 1.0);
  // In a 400 px high picture with a descent of 3 the baseline lands at 400 - 220 - 3 = 177.
  cairo_move_to(cr, kTextLeft, Height() - kTextAboveBottom - font.descent);
  cairo_show_text(cr, VersionText(appVersion_, appBuild_).c_str());
  cairo_restore(cr);
}
