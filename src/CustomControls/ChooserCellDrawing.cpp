/*
 * Draws one chooser cell with cairo and Pango from frames laid out beforehand, and measures the
 * title line height such a layout needs. Both functions build their font through TitleFont, so the
 * measured height fits the title that is drawn. The layers go down in order, selection, picture,
 * then title, each over the one before.
 */
#include "CustomControls/ChooserCellDrawing.h"

#include <pango/pangocairo.h>

#include <memory>

#include "CustomControls/CairoImage.h"

namespace gf::controls {
namespace {

struct ObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct FontRelease {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

std::unique_ptr<PangoFontDescription, FontRelease> TitleFont(const CellLook& look) {
  std::unique_ptr<PangoFontDescription, FontRelease> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), look.titleFamily);
  // An absolute size is in device units times PANGO_SCALE, so 12 means 12 pixels whatever the font
  // resolution is.
  pango_font_description_set_absolute_size(font.get(), look.titleSize * PANGO_SCALE);
  return font;
}

void SetColour(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
}

}  // namespace

double TitleLineHeight(const CellLook& look) {
  // Pango takes its font settings from a cairo context, so a 1×1 image supplies one; nothing is
  // drawn on it.
  CairoImage scratch = NewImage(1, 1);
  CairoContext cr(cairo_create(scratch.get()));
  std::unique_ptr<PangoLayout, ObjectRelease> layout(pango_cairo_create_layout(cr.get()));
  auto font = TitleFont(look);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), "Ag", -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  return height;
}

void DrawChooserCell(cairo_t* cr, const CellFrames& frames, cairo_surface_t* picture,
                     const std::string& title, const CellLook& look, bool selected) {
  cairo_save(cr);
  if (selected) {
    SetColour(cr, look.selection);
    cairo_rectangle(cr, frames.selection.x, frames.selection.y, frames.selection.width,
                    frames.selection.height);
    cairo_fill(cr);
  }
  const int width = ImageWidth(picture);
  const int height = ImageHeight(picture);
  // Keeps the divisions below from dividing by zero and the scale from becoming zero, which would
  // put the context into an error state and stop the title too.
  if (width > 0 && height > 0 && frames.image.width > 0 && frames.image.height > 0) {
    cairo_save(cr);
    cairo_translate(cr, frames.image.x, frames.image.y);
    cairo_scale(cr, frames.image.width / width, frames.image.height / height);
    cairo_set_source_surface(cr, picture, 0, 0);
    // The filter belongs to the source pattern, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (!title.empty() && frames.title.width > 0) {
    std::unique_ptr<PangoLayout, ObjectRelease> layout(pango_cairo_create_layout(cr));
    auto font = TitleFont(look);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), title.c_str(), -1);
    // Ellipsizing and centring need a width to work against, given in Pango units.
    pango_layout_set_width(layout.get(), static_cast<int>(frames.title.width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout.get(), look.centreTitle ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    SetColour(cr, look.title);
    cairo_move_to(cr, frames.title.x, frames.title.y);
    pango_cairo_show_layout(cr, layout.get());
  }
  cairo_restore(cr);
}

}  // namespace gf::controls
