#include "FtpTextBytes.h"

wxString TextFromBytes(const char* data, size_t length)
{
    if (length == 0)
        return wxString();
    const wxString text = wxString::FromUTF8(data, length);
    if (!text.empty())
        return text;
    return wxString(data, wxConvISO8859_1, length);
}

std::string Utf8Bytes(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
