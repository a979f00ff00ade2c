/*
 * Helpers that turn raw pieces of listing rows into names, link targets and sizes. They keep no
 * state between calls: text goes in, a value comes out, and unreadable input falls back to the
 * original text or to 0 instead of raising an error. A web link passes through two decoders in
 * turn, first the HTML character references and then the percent escapes. Sizes that do not fit 64
 * bits are held at the maximum, so they never wrap to a small number.
 */
#include "ListingText.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "FtpTextBytes.h"

namespace
{
const wxString kLinkArrow = wxS(" -> ");

struct NamedEntity
{
    const wchar_t* name;  // without "&" and ";"
    wxUniChar character;
};

const NamedEntity kEntities[] = {
    {L"amp", wxS('&')}, {L"lt", wxS('<')}, {L"gt", wxS('>')}, {L"quot", wxS('"')}, {L"apos", wxS('\'')},
};

bool IsControl(wxUniChar c)
{
    const wxUint32 value = c.GetValue();
    return value < 0x20 || value == 0x7F;
}

bool IsScalarValue(unsigned long value)
{
    // Surrogates (0xD800 to 0xDFFF) are no characters of their own, and 0 would put a null into
    // the name.
    return value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// "#38", "#x26" or a known name; false for anything else.
bool DecodeReference(const wxString& body, wxUniChar* out)
{
    if (body.StartsWith(wxS("#")))
    {
        const bool hex = body.length() > 1 && (body[1] == wxS('x') || body[1] == wxS('X'));
        const wxString digits = body.substr(hex ? 2 : 1);
        unsigned long value = 0;
        // Eight digits, decimal or hex, still fit a 32-bit unsigned long, so the range check sees
        // the true value.
        if (digits.empty() || digits.length() > 8 || !digits.ToULong(&value, hex ? 16 : 10)
            || !IsScalarValue(value))
            return false;
        *out = wxUniChar(static_cast<wxUint32>(value));
        return true;
    }
    for (const NamedEntity& entity : kEntities)
    {
        if (body == entity.name)
        {
            *out = entity.character;
            return true;
        }
    }
    return false;
}

wxString DecodeReferences(const wxString& text)
{
    if (text.find(wxS('&')) == wxString::npos)
        return text;
    wxString out;
    out.reserve(text.length());
    size_t i = 0;
    while (i < text.length())
    {
        const size_t amp = text.find(wxS('&'), i);
        if (amp == wxString::npos)
        {
            out << text.substr(i);
            break;
        }
        out << text.substr(i, amp - i);
        const size_t semicolon = text.find(wxS(';'), amp + 1);
        wxUniChar decoded;
        // Reference bodies are short; a far ";" belongs to other text.
        if (semicolon != wxString::npos && semicolon - amp <= 10
            && DecodeReference(text.substr(amp + 1, semicolon - amp - 1), &decoded))
        {
            out << decoded;
            i = semicolon + 1;
        }
        else
        {
            // Only the "&" is passed over, so a reference right behind it is still found: "&&lt;"
            // gives "&<".
            out << wxS('&');
            i = amp + 1;
        }
    }
    return out;
}

int HexByte(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The percent escapes of text decoded to bytes; false when nothing was
// escaped.
bool DecodePercents(const wxString& text, std::string* bytes)
{
    if (text.find(wxS('%')) == wxString::npos)
        return false;
    const std::string source = Utf8Bytes(text);
    bytes->clear();
    bytes->reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i)
    {
        // Both digits must lie inside the text; a cut-off "%4" at the end is copied as it stands.
        const int high = i + 2 < source.size() ? HexByte(source[i + 1]) : -1;
        const int low = high >= 0 ? HexByte(source[i + 2]) : -1;
        if (source[i] == '%' && low >= 0)
        {
            bytes->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        else
        {
            bytes->push_back(source[i]);
        }
    }
    return true;
}

wxULongLong FromDouble(double value)
{
    // 2^64 as a double; anything from there on is held at the maximum.
    const double limit = 18446744073709551616.0;
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0))
        return 0;
    if (value >= limit)
        return wxULongLong(std::numeric_limits<wxUint64>::max());
    return wxULongLong(static_cast<wxUint64>(std::floor(value)));
}
} // namespace

namespace ListingText
{
bool IsUnsafeName(const wxString& name)
{
    if (name.empty() || name == wxS(".") || name == wxS(".."))
        return true;
    for (const wxUniChar c : name)
    {
        if (c == wxS('/') || IsControl(c))
            return true;
    }
    return false;
}

wxString LinkName(const wxString& name, bool isLink)
{
    if (!isLink)
        return name;
    // The first arrow decides: "a -> b -> c" gives "a".
    const size_t arrow = name.find(kLinkArrow);
    return arrow == wxString::npos ? name : name.substr(0, arrow);
}

bool RelativeLinkTarget(const wxString& name, int& ups, wxString& target)
{
    ups = 0;
    target = name;
    const size_t arrow = target.find(wxS("-> "));
    if (arrow != wxString::npos)
        target = target.substr(arrow + 3);
    if (target.StartsWith(wxS("/")))
        return false;
    target.StartsWith(wxS("./"), &target);
    while (target.StartsWith(wxS("../"), &target))
        ++ups;
    if (target.EndsWith(wxS("/")))
        target.RemoveLast();
    return true;
}

wxString DecodeWebLink(const wxString& href)
{
    // References go first because they wrap the escaped link. In the other order "a%26amp;b" would
    // become "a&b" instead of "a&amp;b".
    const wxString text = DecodeReferences(href);
    std::string bytes;
    if (!DecodePercents(text, &bytes))
        return text;
    if (bytes.empty())
        return wxString();
    const wxString decoded = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8; the link then keeps its
    // percent escapes.
    return decoded.empty() ? text : decoded;
}

wxULongLong LeadingNumber(const wxString& text)
{
    const wxUint64 max = std::numeric_limits<wxUint64>::max();
    wxUint64 value = 0;
    for (const wxUniChar c : text)
    {
        const wxUint32 code = c.GetValue();
        if (code < '0' || code > '9')
            break;
        const wxUint64 digit = code - '0';
        // Tested before multiplying, since the product could wrap. After 1844674407370955161 a
        // digit 5 just reaches the maximum, while a 6 is caught here.
        if (value > (max - digit) / 10)
            return wxULongLong(max);
        value = value * 10 + digit;
    }
    return wxULongLong(value);
}

wxULongLong WebSize(const wxString& number, wxUniChar unit)
{
    if (number == wxS("-"))
        return 0;
    double value = 0;
    // ToCDouble reads "." as the decimal point whatever the user's locale is.
    if (!number.ToCDouble(&value))
        return 0;
    static const wxString kUnits = wxS("KMGT");
    // The position gives the power of 1024: "1.5" with K is at 0, so 1.5 * 1024 = 1536. Other
    // units, lower case included, leave the number as plain bytes.
    const size_t power = kUnits.find(unit);
    if (power != wxString::npos)
        value *= std::pow(1024.0, static_cast<double>(power + 1));
    return FromDouble(value);
}
} // namespace ListingText
