#include "Keymap.h"

#include <cstdint>
#include <memory>
#include <vector>

// Kept apart: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace gf::test {

namespace {

// The characters beyond ASCII, as code points; a byte that starts no
// character is skipped.
std::vector<std::uint32_t> wideCharacters(const std::string& text) {
  std::vector<std::uint32_t> found;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || at + length > text.size()) {
      ++at;
      continue;
    }
    std::uint32_t point = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    found.push_back(point);
    at += length;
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
  for (const std::uint32_t point : wideCharacters(text)) {
    // Latin-1 keysyms are their code points; the rest of Unicode is offset.
    const KeySym wanted = point < 0x100 ? point : 0x01000000 | point;
    int perCode = 0;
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
    KeySym both[2] = {wanted, wanted};
    XChangeKeyboardMapping(display.get(), freeCode, 2, both, 1);
    XSync(display.get(), False);
  }
  return true;
}

}  // namespace gf::test
