#pragma once

#include <string>
#include <string_view>

// The text with the values of the members "password", "userPassword" and
// "user_pass" replaced by "***", at any depth, inside strings that hold JSON
// text, and by a textual scan where the text does not parse. Used on every
// request and reply that goes into a log line.
std::string MaskPasswords(const std::string& text);

// False when MaskPasswords would return the text as it is (a quick look,
// for callers that can then skip the copy).
bool MayHoldPassword(const std::string& text);
// The same for a wide text, which a caller can look at before it converts it.
bool MayHoldPassword(std::wstring_view text);
