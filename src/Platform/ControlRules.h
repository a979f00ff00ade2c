#pragma once

#include <string>

namespace gf::platform {

// Controls whose values follow their own rule on every toolkit.

// A line list: each value set becomes its new last line and "" empties it;
// its value reads as its lines joined by "\n". Appending keeps a long
// transfer's list cheap to fill and to journal.
bool isLineList(const std::string& window, const std::string& control);

// A secret (a password field): shown hidden, and never written in clear to
// a journal or a log.
bool isSecret(const std::string& window, const std::string& control);

// What a journal writes in place of a secret that is not empty.
extern const char* const kMaskedSecret;
std::string maskedIfSecret(const std::string& window, const std::string& control,
                           const std::string& value);

// The lines a line list holds after the value was set.
void applyLineListValue(std::string& lines, const std::string& value);

}  // namespace gf::platform
