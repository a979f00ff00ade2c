#include "FtpTextBytes.h"

#include <algorithm>

#include "Utf8Text.h"

namespace
{
// Widens bytes below 0x80 one for one; stops at the first other byte and
// gives how many it widened.
size_t WidenAscii(const char* data, size_t length, wchar_t* out)
{
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80)
            return i;
        out[i] = static_cast<wchar_t>(c);
    }
    return length;
}

wxString NonAsciiTextOfUtf8(const char* data, size_t length)
{
    // wx reads some forms that are not UTF-8: "\xE0\x80\xAF" as "/", a
    // surrogate or a code point above U+10FFFF as a character.
    if (!Utf8Text::IsUtf8(data, length))
        return wxString();
    return wxString::FromUTF8(data, length);
}
}

wxString TextOfUtf8(const char* data, size_t length)
{
    wxString text;
    {
        // Widened into the buffer's own block, then copied into the
        // string's. Widening straight into the string's one block took
        // twice as long: with that pattern glibc handed the heap's top
        // back to the system after every reply and faulted it in again
        // for the next (8,000 brk calls and 260,000 page faults where this
        // takes 80 and 3,400).
        wxStringBufferLength buffer(text, length);
        const size_t widened = WidenAscii(data, length, buffer);
        buffer.SetLength(widened == length ? length : 0);
    }
    if (text.length() == length)
        return text;
    return NonAsciiTextOfUtf8(data, length);
}

bool AssignTextOfUtf8(wxString& text, const char* data, size_t length)
{
    // A piece at a time through a small block on the stack into the
    // string's own block, which a string kept for the next reply already
    // has: no large block is taken and given back per text.
    text.clear();
    text.reserve(length);
    wchar_t piece[4096];
    for (size_t done = 0; done < length;)
    {
        const size_t size = std::min(length - done, sizeof piece / sizeof piece[0]);
        const size_t widened = WidenAscii(data + done, size, piece);
        text.append(piece, widened);
        done += widened;
        if (widened < size)
        {
            text = NonAsciiTextOfUtf8(data, length);
            return !text.empty() || length == 0;
        }
    }
    return true;
}

wxString TextFromBytes(const char* data, size_t length)
{
    if (length == 0)
        return wxString();
    const wxString text = TextOfUtf8(data, length);
    if (!text.empty())
        return text;
    return wxString(data, wxConvISO8859_1, length);
}

std::string Utf8Bytes(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

std::string Latin1Bytes(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}
