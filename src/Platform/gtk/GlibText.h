#ifndef GF_PLATFORM_GTK_GLIBTEXT_H
#define GF_PLATFORM_GTK_GLIBTEXT_H

#include <memory>

#include <glib.h>

namespace gf::platform::gtk {

// A string GLib handed over: freed with g_free.
struct CharFree {
  void operator()(gchar* text) const { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, CharFree>;

}  // namespace gf::platform::gtk

#endif
