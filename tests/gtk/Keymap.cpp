/*
 * Gives characters beyond ASCII a lasting place on the X display's keyboard map. The text is first
 * reduced to its code points, then each point is looked up in the map as a keysym and, when
 * absent, bound to the first keycode that has no symbols. The display connection and the fetched
 * map are freed by their owners on every return path.
 */
#include "Keymap.h"

#include <memory>
#include <vector>

#include <glib.h>

// Kept apart: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace gf::test {

namespace {

// The characters beyond ASCII, as code points; a byte that starts no
// character is skipped.
std::vector<gunichar> wideCharacters(const std::string& text) {
  std::vector<gunichar> found;
  const gchar* at = text.c_str();
  const gchar* const end = at + text.size();
  while (at < end) {
    const gunichar point = g_utf8_get_char_validated(at, end - at);
    if (point == static_cast<gunichar>(-1) || point == static_cast<gunichar>(-2)) {
      // Only one byte is skipped, so a valid character right after a broken one is still found.
      ++at;
      continue;
    }
    if (point >= 0x80) found.push_back(point);
    at = g_utf8_next_char(at);
  }
  return found;
}

struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

struct FreeKeysyms {
  void operator()(KeySym* keysyms) const { XFree(keysyms); }
};

}  // namespace

bool putOnKeymap(const std::string& text) {
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
  if (!display) return false;
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display.get(), &first, &last);
  for (const gunichar point : wideCharacters(text)) {
    // Latin-1 keysyms are their code points; the rest of Unicode is offset.
    const KeySym wanted = point < 0x100 ? point : 0x01000000 | point;
    int perCode = 0;
    // Fetched anew for each character, so a key taken a moment ago no longer counts as free and a
    // repeated character is found in place.
    const std::unique_ptr<KeySym, FreeKeysyms> map(
        XGetKeyboardMapping(display.get(), static_cast<KeyCode>(first), last - first + 1, &perCode));
    if (!map) return false;
    int freeCode = 0;
    bool there = false;
    for (int code = first; code <= last && !there; ++code) {
      bool empty = true;
      for (int level = 0; level < perCode; ++level) {
        const KeySym symbol = map.get()[(code - first) * perCode + level];
        there = there || symbol == wanted;
        empty = empty && symbol == NoSymbol;
      }
      if (empty && freeCode == 0) freeCode = code;
    }
    if (there) continue;
    if (freeCode == 0) return false;
    // The same symbol on both levels makes the key give it with or without Shift.
    KeySym both[2] = {wanted, wanted};
    XChangeKeyboardMapping(display.get(), freeCode, 2, both, 1);
    XSync(display.get(), False);
  }
  return true;
}

}  // namespace gf::test
