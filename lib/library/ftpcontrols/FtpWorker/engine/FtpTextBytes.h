#ifndef GF_FTPWORKER_FTPTEXTBYTES_H
#define GF_FTPWORKER_FTPTEXTBYTES_H

#include <cstddef>
#include <string>

#include <wx/string.h>

// The text of UTF-8 bytes; empty when they are not UTF-8 (Utf8Text).
// Replies and listings are mostly ASCII, which is widened byte for byte
// instead of in wx's two passes.
wxString TextOfUtf8(const char* data, size_t length);
inline wxString TextOfUtf8(const std::string& bytes)
{
    return TextOfUtf8(bytes.data(), bytes.size());
}
// The same into a string kept from one text to the next, in the block it
// already has; false (and the string empty) when the bytes are not UTF-8.
bool AssignTextOfUtf8(wxString& text, const char* data, size_t length);
inline bool AssignTextOfUtf8(wxString& text, const std::string& bytes)
{
    return AssignTextOfUtf8(text, bytes.data(), bytes.size());
}
// Bytes from a server as text: UTF-8 when they are, else ISO-8859-1, so no
// byte is ever lost.
wxString TextFromBytes(const char* data, size_t length);
inline wxString TextFromBytes(const std::string& bytes)
{
    return TextFromBytes(bytes.data(), bytes.size());
}
// The UTF-8 bytes of a text.
std::string Utf8Bytes(const wxString& text);
// The bytes of a text read as ISO-8859-1, one character a byte.
std::string Latin1Bytes(const wxString& text);

#endif
