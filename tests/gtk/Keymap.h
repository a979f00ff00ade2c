#pragma once

#include <string>

namespace gf::test {

// Puts each character of the UTF-8 text that the display's keyboard lacks
// on a free key of its own, for good. xdotool otherwise lends a key to such
// a character only while it types it: a busy program reads the key press
// after the loan has ended and the character is lost. False without a
// display or when no free key is left.
bool putOnKeymap(const std::string& text);

}  // namespace gf::test
