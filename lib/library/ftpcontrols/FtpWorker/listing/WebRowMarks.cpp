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
    kEvery = kIcon | kCells
};

// Which sets each ASCII character belongs to, in either case.
std::array<unsigned, 128> MakeTable()
{
    std::array<unsigned, 128> table{};
    const struct
    {
        const char* members;
        unsigned set;
    } sets[] = {{"<img", kIcon}, {"</tdr>", kCells}};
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
    for (size_t i = 0; i < row.length(); ++i)
    {
        const unsigned sets = SetsOf(row[i].GetValue());
        icon.Add(sets);
        cells.Add(sets);
    }
    m_iconRuns = icon.Places();
    m_cellRuns = cells.Places();
}
