#pragma once

#include <cstddef>
#include <string>

// Bytes from outside (files, paths, requests, servers) as UTF-8 text: valid
// UTF-8 stays as it is, anything else is read as ISO-8859-1, so no byte is
// lost. Valid means no overlong form, no surrogate, nothing above U+10FFFF
// and no sequence cut short. The one decoder of the settings store, the
// JSON helper and the transfer engine.
namespace Utf8Text {

bool IsUtf8(const char* data, size_t length);
inline bool IsUtf8(const std::string& bytes) { return IsUtf8(bytes.data(), bytes.size()); }

// Each byte as the character of that code point, in UTF-8.
std::string Latin1ToUtf8(const char* data, size_t length);

std::string FromBytes(std::string bytes);

}  // namespace Utf8Text
