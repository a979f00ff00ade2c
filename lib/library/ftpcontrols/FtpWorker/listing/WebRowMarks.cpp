#include "WebRowMarks.h"

#include <array>
#include <cctype>

namespace
{
// The bracket sets of the patterns that a row is read for, in lower case
// (the patterns are caseless).
enum MarkSet : unsigned
{
    kIcon = 1u << 0,   // "[<img]{4}"
    kCells = 1u << 1,  // "[</tdr>]{10}"
    kQuote = 1u << 2,  // "[\">]{2}"
    kLink = 1u << 3,   // "[</a>]{4}"
    kEvery = kIcon | kCells | kQuote | kLink
};

// Which sets each ASCII character belongs to, in either case.
std::array<unsigned, 128> MakeTable()
{
    std::array<unsigned, 128> table{};
    const struct
    {
        const char* members;
        unsigned set;
    } sets[] = {{"<img", kIcon}, {"</tdr>", kCells}, {"\">", kQuote}, {"</a>", kLink}};
    for (const auto& s : sets)
    {
        for (const char* c = s.members; *c != '\0'; ++c)
        {
            table[static_cast<unsigned char>(*c)] |= s.set;
            table[static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*c)))] |= s.set;
        }
    }
    return table;
}

// A character outside ASCII belongs to every set: caseless Unicode matching
// may fold it into one.
unsigned SetsOf(wxUint32 code)
{
    static const std::array<unsigned, 128> kTable = MakeTable();
    return code >= 0x80 ? kEvery : kTable[code];
}

// White space of the patterns ("[[:space:]]" with Unicode classes) other
// than the blank, which alone is also in "[ [:graph:]]".
bool IsOtherSpace(wxUint32 code)
{
    if (code >= 0x09 && code <= 0x0D)
        return true;
    if (code < 0x80)
        return false;
    return code == 0x85 || code == 0xA0 || code == 0x1680 || code == 0x180E ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
           code == 0x202F || code == 0x205F || code == 0x3000;
}

// Counts the places where `length` characters in a row belong to the set.
class RunCounter
{
public:
    RunCounter(unsigned set, size_t length) : m_set(set), m_length(length) {}

    void Add(unsigned sets)
    {
        m_run = (sets & m_set) != 0 ? m_run + 1 : 0;
        if (m_run >= m_length)
            ++m_places;
    }
    size_t Places() const { return m_places; }

private:
    unsigned m_set;
    size_t m_length;
    size_t m_run = 0;
    size_t m_places = 0;
};
} // namespace

WebRowMarks::WebRowMarks(const wxString& row)
{
    RunCounter icon(kIcon, 4);
    RunCounter cells(kCells, 10);
    RunCounter quote(kQuote, 2);
    RunCounter link(kLink, 4);
    // A carriage return ending the row comes after everything the patterns
    // read.
    const size_t end = row.EndsWith(wxS("\r")) ? row.length() - 1 : row.length();
    for (size_t i = 0; i < end; ++i)
    {
        const wxUint32 code = row[i].GetValue();
        m_otherSpaces += IsOtherSpace(code) ? 1 : 0;
        const unsigned sets = SetsOf(code);
        icon.Add(sets);
        cells.Add(sets);
        quote.Add(sets);
        link.Add(sets);
    }
    m_iconRuns = icon.Places();
    m_cellRuns = cells.Places();
    m_quoteEnds = quote.Places();
    m_linkEnds = link.Places();
}
