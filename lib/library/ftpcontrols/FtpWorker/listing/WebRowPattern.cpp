/*
 * Compiles a sequence of bracket sets into pieces and matches it against a row with rows of bits.
 * Matches first marks which characters belong to each set, then works from the last piece back to
 * mark the places from which the rest can match, and at last reads the spans forward from the
 * leftmost such place. These steps share the bit rows and the row length held in the object, so
 * their order matters. A row that does not match leaves the spans of the earlier match in place.
 */
#include "WebRowPattern.h"

#include <algorithm>
#include <cctype>

namespace
{
void Add(uint64_t (&ascii)[2], unsigned code)
{
    ascii[code / 64] |= uint64_t(1) << (code % 64);
}

bool Has(const uint64_t (&ascii)[2], unsigned code)
{
    return (ascii[code / 64] >> (code % 64) & 1u) != 0;
}

void AddRange(uint64_t (&ascii)[2], unsigned first, unsigned last)
{
    for (unsigned code = first; code <= last; ++code)
        Add(ascii, code);
}

// out = in moved by places toward the row's start (higher bits); in and
// out may be the same.
void MoveTowardStart(const uint64_t* in, uint64_t* out, size_t words, size_t by)
{
    const size_t whole = by / 64;
    const size_t part = by % 64;
    // Goes from the highest word down, and each word reads only itself or lower ones, which is why
    // in and out may be the same. With by = 70, whole is 1 and part is 6: word 2 takes word 1
    // shifted up by 6 and the top 6 bits of word 0.
    for (size_t w = words; w-- > 0;)
    {
        uint64_t value = 0;
        if (w >= whole)
        {
            value = in[w - whole] << part;
            // A shift by 64 is undefined, so part 0 must not get here.
            if (part != 0 && w > whole)
                value |= in[w - whole - 1] >> (64 - part);
        }
        out[w] = value;
    }
}

// The places of each run of members from which a seed is reached going on
// toward the row's end within the run: a carry from each seed runs through
// the members above it. Seeds are members.
void FillRunsFromSeeds(const uint64_t* members, const uint64_t* seeds, uint64_t* out, size_t words)
{
    uint64_t carry = 0;
    for (size_t w = 0; w < words; ++w)
    {
        // With members 01110 and seed 00100 the sum is 10010; the bits that changed, kept to the
        // members, are 01100: the seed and the member above it. The seeds are added back below,
        // because a carry arriving at a further seed can leave its bit unchanged.
        uint64_t sum = members[w] + seeds[w];
        // An unsigned sum that wrapped is smaller than what was added to. At most one of the two
        // additions can wrap, and the carry takes a run on into the next word.
        uint64_t overflow = sum < members[w] ? 1 : 0;
        sum += carry;
        overflow |= sum < carry ? 1 : 0;
        carry = overflow;
        out[w] = ((sum ^ members[w]) | seeds[w]) & members[w];
    }
}

bool IsDigit(wxUniChar c)
{
    return c >= wxS('0') && c <= wxS('9');
}

// Outside ASCII only these two fold into ASCII letters: the long s and
// the Kelvin sign.
const wxUint32 kLongS = 0x17F;
const wxUint32 kKelvin = 0x212A;

// White space other than the blank: [:space:] read as Unicode.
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
} // namespace

bool WebRowPattern::Set::operator==(const Set& other) const
{
    return ascii[0] == other.ascii[0] && ascii[1] == other.ascii[1] && space == other.space &&
           graph == other.graph;
}

bool WebRowPattern::Holds(const Set& set, wxUint32 code)
{
    if (code < 0x80)
        return Has(set.ascii, code);
    if (code == kLongS)
        return Has(set.ascii, 's');
    if (code == kKelvin)
        return Has(set.ascii, 'k');
    if (IsOtherSpace(code))
        return set.space;
    // C1 controls and lone surrogates are neither text nor space.
    if (code <= 0x9F || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    return set.graph;
}

bool WebRowPattern::ParseSet(const wxString& text, size_t& at, Set& set) const
{
    // at is just past the "[".
    bool empty = true;
    // A "]" right after the "[" is a member and not the close: "[]a]" holds "]" and "a".
    while (at < text.length() && (text[at] != wxS(']') || empty))
    {
        const bool firstItem = empty;
        empty = false;
        if (text.compare(at, 2, wxS("[:")) == 0)
        {
            const size_t close = text.find(wxS(":]"), at + 2);
            if (close == wxString::npos)
                return false;
            const wxString name = text.substr(at + 2, close - at - 2);
            if (name == wxS("space"))
            {
                AddRange(set.ascii, 0x09, 0x0D);
                Add(set.ascii, ' ');
                set.space = true;
            }
            else if (name == wxS("graph"))
            {
                AddRange(set.ascii, 0x21, 0x7E);
                set.graph = true;
            }
            else if (name == wxS("alnum"))
            {
                AddRange(set.ascii, '0', '9');
                AddRange(set.ascii, 'a', 'z');
                AddRange(set.ascii, 'A', 'Z');
                // Outside ASCII letters are not told from symbols: [:alnum:] takes there whatever
                // [:graph:] takes.
                set.graph = true;
            }
            else
            {
                return false;
            }
            at = close + 2;
            continue;
        }
        const wxUint32 first = text[at].GetValue();
        // Escapes, negated sets and plain characters outside ASCII are refused; a "^" further on
        // is an ordinary member.
        if (first >= 0x80 || first == '\\' || (first == '^' && firstItem))
            return false;
        // "0-9" is a range; a "-" before the "]" stands for itself.
        if (at + 2 < text.length() && text[at + 1] == wxS('-') && text[at + 2] != wxS(']'))
        {
            const wxUint32 last = text[at + 2].GetValue();
            if (last >= 0x80 || last < first)
                return false;
            AddRange(set.ascii, first, last);
            at += 3;
            continue;
        }
        Add(set.ascii, first);
        ++at;
    }
    if (at >= text.length() || empty)
        return false;
    ++at;
    // Caseless: each letter in both cases.
    for (unsigned code = 'a'; code <= 'z'; ++code)
    {
        const unsigned upper = static_cast<unsigned>(std::toupper(static_cast<int>(code)));
        if (Has(set.ascii, code) || Has(set.ascii, upper))
        {
            Add(set.ascii, code);
            Add(set.ascii, upper);
        }
    }
    return true;
}

bool WebRowPattern::ParseCount(const wxString& text, size_t& at, Piece& piece) const
{
    // A set at the very end has no count, and the piece keeps its default of exactly one.
    if (at >= text.length())
        return true;
    const wxUniChar c = text[at];
    if (c == wxS('+') || c == wxS('*'))
    {
        piece.run = true;
        piece.count = c == wxS('+') ? 1 : 0;
        ++at;
        // Lazy and possessive runs are not read.
        return at >= text.length() || (text[at] != wxS('?') && text[at] != wxS('+'));
    }
    if (c != wxS('{'))
        return true;
    size_t count = 0;
    size_t digits = 0;
    // At most four digits are read, so the count cannot overflow. A fifth digit, like the comma of
    // "{2,5}", stands where the "}" must be and fails the check below, as does a count of 0.
    for (++at; at < text.length() && IsDigit(text[at]) && digits < 4; ++at, ++digits)
        count = count * 10 + static_cast<size_t>(text[at].GetValue() - '0');
    if (digits == 0 || count == 0 || at >= text.length() || text[at] != wxS('}'))
        return false;
    ++at;
    piece.count = count;
    return true;
}

size_t WebRowPattern::AddSet(const Set& set)
{
    // Equal sets share one index, so the limit of 32 in Compile is on distinct sets.
    const auto found = std::find(m_sets.begin(), m_sets.end(), set);
    if (found != m_sets.end())
        return static_cast<size_t>(found - m_sets.begin());
    m_sets.push_back(set);
    return m_sets.size() - 1;
}

bool WebRowPattern::Compile(const wxString& text)
{
    m_sets.clear();
    m_pieces.clear();
    m_groups.clear();
    bool open = false;
    size_t at = 0;
    while (at < text.length())
    {
        const wxUniChar c = text[at];
        if (c == wxS('('))
        {
            if (open)
                break;
            open = true;
            // first is the index the next piece will get; last is a placeholder until the group
            // closes.
            m_groups.push_back({m_pieces.size(), 0});
            ++at;
            continue;
        }
        if (c == wxS(')'))
        {
            // An empty group has no last piece: at the start of the pattern, size() - 1 would
            // wrap.
            if (!open || m_groups.back().first == m_pieces.size())
                break;
            open = false;
            m_groups.back().last = m_pieces.size() - 1;
            ++at;
            continue;
        }
        Set set;
        Piece piece;
        ++at;
        if (c != wxS('[') || !ParseSet(text, at, set) || !ParseCount(text, at, piece))
            break;
        piece.set = AddSet(set);
        m_pieces.push_back(piece);
    }
    // A row's characters carry their sets as the bits of one word.
    if (at < text.length() || open || m_sets.size() > 32)
        m_pieces.clear();
    m_asciiSets.assign(0x80, 0);
    for (wxUint32 code = 0; code < 0x80; ++code)
    {
        for (size_t set = 0; set < m_sets.size(); ++set)
            m_asciiSets[code] |= Holds(m_sets[set], code) ? uint32_t(1) << set : 0;
    }
    // Drops the spans of an earlier pattern; until a row matches, each group reads as start 0,
    // length 0.
    m_match.assign(m_groups.size() + 1, Span());
    return IsValid();
}

void WebRowPattern::MarkMembers(const wxString& row)
{
    for (size_t place = 0; place < m_length; ++place)
    {
        const wxUint32 code = row[place].GetValue();
        uint32_t sets = 0;
        if (code < 0x80)
        {
            sets = m_asciiSets[code];
        }
        else
        {
            for (size_t set = 0; set < m_sets.size(); ++set)
                sets |= Holds(m_sets[set], code) ? uint32_t(1) << set : 0;
        }
        // The first character gets bit m_length and the last one bit 1. Bit 0 stands for the row's
        // end, where no character lies, and stays clear in the members.
        const size_t bit = m_length - place;
        // Each turn clears the lowest set bit, so the loop runs once for each set that holds the
        // character.
        for (; sets != 0; sets &= sets - 1)
            Members(static_cast<size_t>(__builtin_ctz(sets)))[bit / 64] |= uint64_t(1) << (bit % 64);
    }
}

bool WebRowPattern::MarkMatchingPlaces()
{
    // Nothing follows the last piece: the rest matches from every place.
    Bits all = Can(m_pieces.size());
    std::fill(all, all + m_words, ~uint64_t(0));
    // Clears the bits above place 0, which stand for no place: a row of 70 characters has 71
    // places, so the second word keeps 7 bits.
    all[m_words - 1] = ~uint64_t(0) >> (63 - m_length % 64);
    uint64_t* scratch = m_scratch.data();
    for (size_t k = m_pieces.size(); k-- > 0;)
    {
        const Piece& piece = m_pieces[k];
        const uint64_t* members = Members(piece.set);
        const uint64_t* rest = Can(k + 1);
        Bits can = Can(k);
        if (!piece.run)
        {
            // count members from the place on, and the rest right after.
            MoveTowardStart(rest, can, m_words, piece.count);
            // For {3} the members are moved by 0, 1 and 2, so a place stays marked only if three
            // members in a row begin there.
            for (size_t shift = 0; shift < piece.count; ++shift)
            {
                MoveTowardStart(members, scratch, m_words, shift);
                for (size_t w = 0; w < m_words; ++w)
                    can[w] &= scratch[w];
            }
        }
        else
        {
            // A run may end at a member the rest can follow.
            MoveTowardStart(rest, scratch, m_words, 1);
            for (size_t w = 0; w < m_words; ++w)
                scratch[w] &= members[w];
            FillRunsFromSeeds(members, scratch, can, m_words);
            // With * the piece may take nothing, so it can also start wherever the rest can.
            if (piece.count == 0)
            {
                for (size_t w = 0; w < m_words; ++w)
                    can[w] |= rest[w];
            }
        }
        // Once a piece has no place to start from, no earlier piece can have one either.
        if (std::none_of(can, can + m_words, [](uint64_t word) { return word != 0; }))
            return false;
    }
    return true;
}

bool WebRowPattern::Test(const uint64_t* bits, size_t place) const
{
    const size_t bit = m_length - place;
    return (bits[bit / 64] >> (bit % 64) & 1u) != 0;
}

size_t WebRowPattern::PieceEnd(size_t piece, size_t place)
{
    const Piece& p = m_pieces[piece];
    if (!p.run)
        return place + p.count;
    // A run goes on while going on still lets the rest match.
    const uint64_t* can = Can(piece);
    // For + a mark already means a member from which the run can reach a good end. The first
    // character therefore needs no test, as place is marked, and the run ends at the first place
    // without a mark.
    if (p.count == 1)
    {
        size_t end = place + 1;
        while (end < m_length && Test(can, end))
            ++end;
        return end;
    }
    // For * a mark may also mean that the piece takes nothing there, so membership is tested too,
    // and a character is taken only if the place after it is still marked.
    const uint64_t* members = Members(p.set);
    size_t end = place;
    while (end < m_length && Test(members, end) && Test(can, end + 1))
        ++end;
    return end;
}

bool WebRowPattern::Matches(const wxString& row)
{
    if (!IsValid())
        return false;
    m_length = row.length();
    // There is one place more than characters: a row of 64 needs 65 bits and so two words.
    m_words = m_length / 64 + 1;
    // Must start at zero, because MarkMembers only sets bits. The extra row is for the place past
    // the last piece.
    m_bits.assign((m_sets.size() + m_pieces.size() + 1) * m_words, 0);
    m_scratch.assign(m_words, 0);
    MarkMembers(row);
    if (!MarkMatchingPlaces())
        return false;
    // The leftmost start: the highest bit.
    const uint64_t* first = Can(0);
    // MarkMatchingPlaces succeeded, so some bit is set and the search stops at word 0 at the
    // latest.
    size_t word = m_words - 1;
    while (first[word] == 0)
        --word;
    // With 70 characters and bit 3 of word 1 the highest, clzll gives 60, the bit is 64 + 63 - 60
    // = 67, and the start is place 3.
    const size_t start = m_length - (word * 64 + 63 - static_cast<size_t>(__builtin_clzll(first[word])));
    m_pieceSpans.resize(m_pieces.size());
    // place is marked for piece k at each turn, since PieceEnd stops only where the rest can
    // match; the spans thus join without gaps.
    size_t place = start;
    for (size_t k = 0; k < m_pieces.size(); ++k)
    {
        m_pieceSpans[k].start = place;
        place = PieceEnd(k, place);
        m_pieceSpans[k].end = place;
    }
    m_match[0] = {start, place};
    for (size_t g = 0; g < m_groups.size(); ++g)
        m_match[g + 1] = {m_pieceSpans[m_groups[g].first].start, m_pieceSpans[m_groups[g].last].end};
    return true;
}

bool WebRowPattern::GetMatch(size_t* start, size_t* length, size_t index) const
{
    if (index >= m_match.size())
        return false;
    *start = m_match[index].start;
    *length = m_match[index].end - m_match[index].start;
    return true;
}
