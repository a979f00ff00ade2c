/*
 * Keeps one picture list window per name, made on first use, and draws its entries itself.
 * SetStyle sets sizes and rebuilds the slider and buttons, AddItem appends entries, and drawCell
 * paints each with its picture scaled to the current zoom. Selections and button presses go
 * through Notify to the window's handler, while selections made by SelectItem stay silent. GTK
 * signals carry plain pointers to Chooser and Cell, so both are held by unique_ptr and keep their
 * addresses as the map and the vector change.
 */
#include "Platform/gtk/ChooserWindows.h"

#include <cmath>
#include <utility>
#include <vector>

#include "CustomControls/CairoImage.h"
#include "CustomControls/ImageFile.h"
#include "Platform/gtk/SecondaryWindow.h"
#include "Platform/gtk/SelectableChild.h"

namespace gf::platform::gtk {

// One picture of the list, drawn by its cell rules; the picture scaled to
// its frame is kept, so a redraw is one plain paint.
struct ChooserWindows::Cell {
  // Not owned: the chooser holds this cell in its own list and so outlives it.
  Chooser* chooser = nullptr;
  GtkWidget* area = nullptr;
  PendingPicture pending;
  Picture picture;  // taken from pending at the first draw
  std::string title;
  controls::CairoImage scaled;
  bool toldSelected = false;  // as a screen reader was last told
};

struct ChooserWindows::Chooser {
  std::string name;
  ChooserWindows* owner = nullptr;
  PictureListStyle style;
  GtkWidget* window = nullptr;
  GtkWidget* column = nullptr;
  GtkWidget* list = nullptr;
  GtkWidget* zoom = nullptr;
  GtkWidget* zoomRow = nullptr;  // the slider and its label
  GtkWidget* buttons = nullptr;
  // The id of the list's selection signal, kept so that SelectItem can block it.
  gulong selectionHandler = 0;
  // The zoom in use now. It starts at the style's value and follows the slider, so it may differ
  // from style.zoom.
  double zoomValue = 1;
  double titleHeight = 0;  // one title line in the style's font
  WindowEventHandler handler;
  std::vector<std::unique_ptr<Cell>> cells;
};

namespace {

// The theme's own selection look would cover the cells' drawn one.
const char* const kCellCss = "flowboxchild, flowboxchild:selected { background: none; padding: 0; }";

GtkCssProvider* cellCss() {
  // Made at the first call and kept for the whole run; every entry of every window shares it.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* made = gtk_css_provider_new();
    gtk_css_provider_load_from_data(made, kCellCss, -1, nullptr);
    return made;
  }();
  return provider;
}

int scaledSize(int size, double zoom) {
  // Rounded to the nearest pixel, halves upwards: 75 at zoom 0.5 is 37.5 and gives 38. The lower
  // bound keeps a tiny zoom from asking for a size of 0.
  return std::max(1, static_cast<int>(std::lround(size * zoom)));
}

void sizeCell(ChooserWindows::Chooser& chooser, GtkWidget* area) {
  gtk_widget_set_size_request(area, scaledSize(chooser.style.cellWidth, chooser.zoomValue),
                              scaledSize(chooser.style.cellHeight, chooser.zoomValue));
}

// The picture at the size it is shown, made once per size.
cairo_surface_t* pictureAt(ChooserWindows::Cell& cell, const controls::Rect& frame) {
  const int width = static_cast<int>(std::lround(frame.width));
  const int height = static_cast<int>(std::lround(frame.height));
  cairo_surface_t* source = cell.picture.get();
  if (width <= 0 || height <= 0 || source == nullptr) return nullptr;
  // At its own size the picture is painted directly and no scaled copy is made.
  if (width == controls::ImageWidth(source) && height == controls::ImageHeight(source))
    return source;
  if (cell.scaled && controls::ImageWidth(cell.scaled.get()) == width &&
      controls::ImageHeight(cell.scaled.get()) == height)
    return cell.scaled.get();
  // Replaces the copy for the previous size, so a cell holds at most one. The cell keeps ownership
  // of what is returned; the caller must not release it.
  cell.scaled = controls::ScaleImage(source, width, height);
  return cell.scaled.get();
}

gboolean drawCell(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto& cell = *static_cast<ChooserWindows::Cell*>(data);
  // Made away from the main thread; a cell that draws before its picture
  // is ready waits for that one.
  if (!cell.picture && cell.pending.valid()) cell.picture = cell.pending.get();
  const PictureListStyle& style = cell.chooser->style;
  controls::CellInput input;
  input.cell = {0, 0, static_cast<double>(gtk_widget_get_allocated_width(area)),
                static_cast<double>(gtk_widget_get_allocated_height(area))};
  input.imageWidth = controls::ImageWidth(cell.picture.get());
  input.imageHeight = controls::ImageHeight(cell.picture.get());
  input.titleHeight = cell.chooser->titleHeight;
  // A style may bring its own layout rule; without one the standard frames are used.
  const controls::CellFrames frames =
      style.cellFrames ? style.cellFrames(input) : controls::StandardCellFrames(input);
  GtkWidget* child = gtk_widget_get_parent(area);
  // Read from the list at each draw, so there is no second record that could disagree.
  // toldSelected is only for screen readers.
  const bool selected =
      GTK_IS_FLOW_BOX_CHILD(child) && gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(child));
  controls::DrawChooserCell(cr, frames, pictureAt(cell, frames.image), cell.title, style.look,
                            selected);
  return FALSE;
}

// A cell's accessible is asked for its state only once by a screen reader,
// which then follows the changes it is told of: each cell whose selection
// changed says so.
void tellSelection(ChooserWindows::Chooser& chooser) {
  for (auto& cell : chooser.cells) {
    GtkWidget* child = gtk_widget_get_parent(cell->area);
    const bool selected =
        GTK_IS_FLOW_BOX_CHILD(child) && gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(child));
    // One selection change usually touches two entries, the old and the new one; the rest are
    // skipped here and announce nothing.
    if (selected == cell->toldSelected) continue;
    cell->toldSelected = selected;
    atk_object_notify_state_change(gtk_widget_get_accessible(child), ATK_STATE_SELECTED, selected);
  }
}

gboolean drawBackground(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const controls::Colour& colour = static_cast<ChooserWindows::Chooser*>(data)->style.background;
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                  gtk_widget_get_allocated_height(widget));
  cairo_fill(cr);
  return FALSE;
}

}  // namespace

ChooserWindows::ChooserWindows() = default;

ChooserWindows::~ChooserWindows() {
  for (auto& [name, chooser] : choosers_) {
    g_signal_handlers_disconnect_by_data(chooser->window, chooser.get());
    // A selection change sent while the list is being destroyed would otherwise still call the
    // handler and, through it, the owner.
    if (chooser->list != nullptr) g_signal_handlers_disconnect_by_data(chooser->list, chooser.get());
    for (auto& cell : chooser->cells) g_signal_handlers_disconnect_by_data(cell->area, cell.get());
    gtk_widget_destroy(chooser->window);
  }
}

// Finds the window or makes it, still hidden. Methods that should not create a window search
// choosers_ themselves instead.
ChooserWindows::Chooser& ChooserWindows::Named(const std::string& window) {
  auto found = choosers_.find(window);
  if (found != choosers_.end()) return *found->second;
  auto made = std::make_unique<Chooser>();
  Chooser& chooser = *made;
  // Must be in the map before SetStyle runs below: that calls Named again, and without the entry
  // it would make another window without end. The reference stays valid because only the pointer
  // is moved, not the Chooser.
  choosers_[window] = std::move(made);
  chooser.name = window;
  chooser.owner = this;
  chooser.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_set_data_full(G_OBJECT(chooser.window), "gf-window", g_strdup(window.c_str()), g_free);
  // Closing only hides the window, so its entries, selection and style are there when it is shown
  // again.
  g_signal_connect(chooser.window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  // Escape is the Cancel button where there is one, else the close button.
  SecondaryWindow::CloseOnEscape(GTK_WINDOW(chooser.window), [this, window] {
    // Looked up when the key is pressed, so the buttons of the latest style count.
    const Chooser& shown = Named(window);
    for (const auto& button : shown.style.buttons)
      if (button.label == "Cancel") {
        // The same event that a click on that button sends; the window stays open unless the
        // handler hides it.
        Notify(window, "action", button.control);
        return;
      }
    gtk_window_close(GTK_WINDOW(shown.window));
  });
  chooser.column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(chooser.window), chooser.column);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // No sideways scrolling: the list gets the window's width, wraps its entries into rows and
  // scrolls only downwards.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  chooser.list = gtk_flow_box_new();
  gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(chooser.list), GTK_SELECTION_SINGLE);
  gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(chooser.list), TRUE);
  // Keeps a few rows at the top instead of stretching them over the full height.
  gtk_widget_set_valign(chooser.list, GTK_ALIGN_START);
  gtk_container_add(GTK_CONTAINER(scroller), chooser.list);
  // The background fills the whole visible list, below the cells.
  g_signal_connect(scroller, "draw", G_CALLBACK(drawBackground), &chooser);
  gtk_box_pack_start(GTK_BOX(chooser.column), scroller, TRUE, TRUE, 0);
  auto changed = [](GtkFlowBox*, gpointer data) {
    auto* self = static_cast<Chooser*>(data);
    tellSelection(*self);
    // The event does not say which entry it was; the handler can ask SelectedItem.
    self->owner->Notify(self->name, "select", "");
  };
  chooser.selectionHandler = g_signal_connect(chooser.list, "selected-children-changed",
                                              G_CALLBACK(+changed), &chooser);
  // Shows the content only. The window itself stays hidden until Show.
  gtk_widget_show_all(chooser.column);
  SetStyle(window, chooser.style);
  return chooser;
}

// Can be called at any time. Entries are kept and resized, while the slider and the buttons are
// made anew, since their number and range may have changed.
void ChooserWindows::SetStyle(const std::string& window, const PictureListStyle& style) {
  Chooser& chooser = Named(window);
  chooser.style = style;
  // A zoom the user had set on the slider is replaced by the style's.
  chooser.zoomValue = style.zoom;
  chooser.titleHeight = controls::TitleLineHeight(style.look);
  gtk_window_set_title(GTK_WINDOW(chooser.window),
                       style.title.empty() ? "Glintforge" : style.title.c_str());
  gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(chooser.list), style.spacingX);
  gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(chooser.list), style.spacingY);
  gtk_widget_set_margin_start(chooser.list, style.margin);
  gtk_widget_set_margin_end(chooser.list, style.margin);
  gtk_widget_set_margin_top(chooser.list, style.margin);
  gtk_widget_set_margin_bottom(chooser.list, style.margin);
  if (style.contentWidth > 0 && style.contentHeight > 0)
    gtk_window_set_default_size(GTK_WINDOW(chooser.window), style.contentWidth,
                                style.contentHeight);
  // The slider and its label are children of the row and go with it, so both pointers are cleared.
  if (chooser.zoomRow != nullptr) gtk_widget_destroy(chooser.zoomRow);
  chooser.zoomRow = nullptr;
  chooser.zoom = nullptr;
  // Equal limits mean a fixed zoom and no slider. The step is a twentieth of the range: 0.5 to 1.5
  // moves by 0.05.
  if (style.zoomMin < style.zoomMax) {
    chooser.zoom = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, style.zoomMin,
                                            style.zoomMax, (style.zoomMax - style.zoomMin) / 20);
    // Set before the signal is connected, so the starting value does not count as a change by the
    // user.
    gtk_range_set_value(GTK_RANGE(chooser.zoom), style.zoom);
    gtk_scale_set_draw_value(GTK_SCALE(chooser.zoom), FALSE);
    // Named by a label beside it, for the eye and for a screen reader.
    GtkWidget* label = gtk_label_new_with_mnemonic("_Zoom");
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), chooser.zoom);
    atk_object_set_name(gtk_widget_get_accessible(chooser.zoom), "Zoom");
    auto zoomed = [](GtkRange* range, gpointer data) {
      auto* self = static_cast<Chooser*>(data);
      self->zoomValue = gtk_range_get_value(range);
      // Only the requested sizes change here. The new allocation leads to a redraw, where
      // pictureAt makes the picture for the new size.
      for (auto& cell : self->cells) sizeCell(*self, cell->area);
    };
    g_signal_connect(chooser.zoom, "value-changed", G_CALLBACK(+zoomed), &chooser);
    chooser.zoomRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_start(chooser.zoomRow, 12);
    gtk_widget_set_margin_end(chooser.zoomRow, 12);
    gtk_box_pack_start(GTK_BOX(chooser.zoomRow), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(chooser.zoomRow), chooser.zoom, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(chooser.column), chooser.zoomRow, FALSE, FALSE, 4);
    gtk_widget_show_all(chooser.zoomRow);
  }
  if (chooser.buttons != nullptr) gtk_widget_destroy(chooser.buttons);
  chooser.buttons = nullptr;
  if (!style.buttons.empty()) {
    chooser.buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(chooser.buttons), 8);
    // Packing from the end puts the first packed button furthest right, so going backwards keeps
    // the style's order: for Cancel and OK, OK is packed first at the edge and Cancel to its left.
    for (auto button = style.buttons.rbegin(); button != style.buttons.rend(); ++button) {
      GtkWidget* widget = gtk_button_new_with_label(button->label.c_str());
      // The button owns a copy of its control name, which is freed with it.
      g_object_set_data_full(G_OBJECT(widget), "gf-control", g_strdup(button->control.c_str()),
                             g_free);
      auto clicked = [](GtkWidget* pressed, gpointer data) {
        auto* self = static_cast<Chooser*>(data);
        const char* control =
            static_cast<const char*>(g_object_get_data(G_OBJECT(pressed), "gf-control"));
        self->owner->Notify(self->name, "action", control);
      };
      g_signal_connect(widget, "clicked", G_CALLBACK(+clicked), &chooser);
      gtk_box_pack_end(GTK_BOX(chooser.buttons), widget, FALSE, FALSE, 0);
    }
    // Packed after the zoom row, which was also rebuilt, so the buttons stay below the slider.
    gtk_box_pack_start(GTK_BOX(chooser.column), chooser.buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(chooser.buttons);
  }
  for (auto& cell : chooser.cells) sizeCell(chooser, cell->area);
}

void ChooserWindows::Notify(const std::string& window, const std::string& kind,
                            const std::string& control) {
  // An unknown window or one without a handler drops the event; nothing is made for it.
  const auto found = choosers_.find(window);
  if (found == choosers_.end() || !found->second->handler) return;
  // A copy: the handler may replace itself.
  const WindowEventHandler handler = found->second->handler;
  handler(WindowEvent{window, kind, control});
}

void ChooserWindows::Show(const std::string& window, GtkWindow* parent) {
  Chooser& chooser = Named(window);
  // A sheet style blocks the application's other windows while it is shown. It is set at each
  // Show, so a changed style takes effect then.
  gtk_window_set_modal(GTK_WINDOW(chooser.window), chooser.style.sheet);
  // Always the style's size, never the current one plus something: a
  // window shown again does not grow.
  if (chooser.style.contentWidth > 0 && chooser.style.contentHeight > 0)
    gtk_window_resize(GTK_WINDOW(chooser.window), chooser.style.contentWidth,
                      chooser.style.contentHeight);
  // Placed at the size it shows at.
  SecondaryWindow::Place(GTK_WINDOW(chooser.window), parent);
  gtk_widget_show(chooser.window);
  // Also brings a window to the front that was already visible.
  gtk_window_present(GTK_WINDOW(chooser.window));
}

void ChooserWindows::Hide(const std::string& window) {
  const auto found = choosers_.find(window);
  if (found != choosers_.end()) gtk_widget_hide(found->second->window);
}

bool ChooserWindows::IsVisible(const std::string& window) const {
  const auto found = choosers_.find(window);
  return found != choosers_.end() && gtk_widget_get_visible(found->second->window);
}

// Lasts until the next SetStyle, which puts the style's title back.
void ChooserWindows::SetTitle(const std::string& window, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(Named(window).window), title.c_str());
}

void ChooserWindows::SetHandler(const std::string& window, WindowEventHandler handler) {
  // Clearing a handler must not create a window just to hold an empty one.
  if (!handler && !Has(window)) return;
  Named(window).handler = std::move(handler);
}

// Entries are appended, so the first one added has index 0, the number SelectItem and SelectedItem
// use.
void ChooserWindows::AddItem(const std::string& window, const WindowItem& item) {
  Chooser& chooser = Named(window);
  auto cell = std::make_unique<Cell>();
  cell->chooser = &chooser;
  cell->title = item.title;
  cell->pending = item.picture;
  if (!cell->pending.valid()) {
    // An owner that draws nothing gets the file as it is.
    controls::DecodedImage decoded = controls::DecodeImageFile(item.image);
    // release gives up the decoder's ownership, and the picture then frees the surface with
    // cairo_surface_destroy.
    cell->picture.reset(decoded.image.release(), cairo_surface_destroy);
  }
  cell->area = gtk_drawing_area_new();
  sizeCell(chooser, cell->area);
  // The signal keeps the address of the Cell. Moving the unique_ptr into cells below leaves the
  // Cell where it is.
  g_signal_connect(cell->area, "draw", G_CALLBACK(drawCell), cell.get());
  // In the list before it holds anything: its accessible asks the list.
  GtkWidget* child = NewSelectableChild();
  gtk_flow_box_insert(GTK_FLOW_BOX(chooser.list), child, -1);
  gtk_container_add(GTK_CONTAINER(child), cell->area);
  gtk_style_context_add_provider(gtk_widget_get_style_context(child),
                                 GTK_STYLE_PROVIDER(cellCss()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (!item.description.empty()) gtk_widget_set_tooltip_text(child, item.description.c_str());
  AtkObject* accessible = gtk_widget_get_accessible(child);
  atk_object_set_name(accessible, item.title.c_str());
  atk_object_set_description(accessible, item.description.c_str());
  // A focused entry would be selected as the window comes up, as if the
  // user had chosen it: entries are chosen by pointer only.
  gtk_widget_set_can_focus(child, FALSE);
  gtk_widget_show_all(child);
  chooser.cells.push_back(std::move(cell));
}

// A negative index clears the selection, and so does one past the end, for which GTK returns no
// child.
void ChooserWindows::SelectItem(const std::string& window, int index) {
  Chooser& chooser = Named(window);
  // Selecting by program is not the user's choice: no report.
  g_signal_handler_block(chooser.list, chooser.selectionHandler);
  gtk_flow_box_unselect_all(GTK_FLOW_BOX(chooser.list));
  GtkFlowBoxChild* child =
      index >= 0 ? gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(chooser.list), index) : nullptr;
  if (child != nullptr) {
    gtk_flow_box_select_child(GTK_FLOW_BOX(chooser.list), child);
    // Into view: the scrolled list follows the focus child's adjustment.
    GtkAllocation place;
    gtk_widget_get_allocation(GTK_WIDGET(child), &place);
    // A flow box cannot scroll by itself, so the scrolled window put a viewport around it; that
    // parent holds the adjustment.
    GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(
        GTK_SCROLLABLE(gtk_widget_get_parent(chooser.list)));
    // Scrolls only as far as needed: in a page 400 high at position 0, an entry from 500 to 620
    // moves it to 220. An entry not laid out yet has y = -1 and is left alone.
    if (vertical != nullptr && place.y >= 0) gtk_adjustment_clamp_page(vertical, place.y, place.y + place.height);
  }
  g_signal_handler_unblock(chooser.list, chooser.selectionHandler);
  // The blocked handler would have told screen readers, so it is done here directly.
  tellSelection(chooser);
  // The cells draw their own selected look, so they must be painted again.
  gtk_widget_queue_draw(chooser.list);
}

// Gives -1 for an unknown window as well as for no selection.
int ChooserWindows::SelectedItem(const std::string& window) const {
  const auto found = choosers_.find(window);
  if (found == choosers_.end()) return -1;
  // GTK returns a new list that the caller must free, though not the entries in it. An empty
  // selection is a null list, which g_list_free accepts.
  GList* selected = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(found->second->list));
  const int index = selected != nullptr
                        ? gtk_flow_box_child_get_index(GTK_FLOW_BOX_CHILD(selected->data))
                        : -1;
  g_list_free(selected);
  return index;
}

}  // namespace gf::platform::gtk
