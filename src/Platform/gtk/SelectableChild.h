#pragma once

#include <gtk/gtk.h>

namespace gf::platform::gtk {

// A flow box entry whose accessible tells a screen reader that it can be
// selected and whether it is: GTK's own entry of a flow box tells neither,
// so a chosen picture read the same as the others.
GtkWidget* NewSelectableChild();

}  // namespace gf::platform::gtk
