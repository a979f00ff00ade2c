#include <locale.h>
#include <wctype.h>

#include <string>

#include "../ISettingsFileSystem.h"

namespace {

// One code point from UTF-8; a byte that does not start a valid sequence
// stands for itself (as ISO-8859-1 would read it).
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t extra = 0;
  char32_t cp = c;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07;
  }
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return c;
  }
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// Case folding from the C.UTF-8 tables, whatever the process locale is.
char32_t Fold(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
}

}  // namespace

int Utf8CaseInsensitiveCompare(const std::string& first, const std::string& second) {
  size_t i = 0;
  size_t j = 0;
  while (i < first.size() && j < second.size()) {
    const char32_t a = Fold(NextCodePoint(first, i));
    const char32_t b = Fold(NextCodePoint(second, j));
    if (a != b) return a < b ? -1 : 1;
  }
  if (i < first.size()) return 1;
  if (j < second.size()) return -1;
  return 0;
}
