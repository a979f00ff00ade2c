#ifndef GF_FTPWORKER_WEBROWPATTERN_H
#define GF_FTPWORKER_WEBROWPATTERN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

// A web style's row pattern, matched in time linear in the row.
//
// The patterns of the web styles are sequences of bracket sets, each taken
// once, a fixed number of times ({n}), one or more times (+) or any number
// of times (*), with capture groups around runs of sets. A backtracking
// engine crosses a row's long runs back and forth: a name padded by a few
// hundred blanks cost it more steps than any sane bound allows. Here the
// places from which the rest of the pattern can match are marked first,
// from the last set back, for 64 places at a time; the match is then read
// forward: the leftmost start, each run as long as the rest still matches,
// which is the match a backtracking engine gives, with the same groups.
//
// Sets are caseless and read as Unicode: [:space:], [:graph:] and [:alnum:]
// take characters outside ASCII too.
class WebRowPattern
{
public:
    // False when the text holds anything beyond bracket sets, the counts
    // above and groups that do not nest.
    bool Compile(const wxString& text);
    bool IsValid() const { return !m_pieces.empty(); }

    // Whether the pattern matches somewhere in the row; the groups of the
    // match are then kept for GetMatch.
    bool Matches(const wxString& row);
    // Where a group of the last match begins and how long it is (group 0:
    // the whole match); false for a group that does not exist.
    bool GetMatch(size_t* start, size_t* length, size_t index) const;

private:
    // A bracket set.
    struct Set
    {
        uint64_t ascii[2] = {0, 0};  // members below 0x80, in both cases
        bool space = false;          // [:space:] beyond ASCII
        bool graph = false;          // [:graph:] or [:alnum:] beyond ASCII

        bool operator==(const Set& other) const;
    };
    // One set of the pattern and its count.
    struct Piece
    {
        size_t set = 0;     // in m_sets
        size_t count = 1;   // the fixed count, or the least of a run
        bool run = false;   // + or *: as many as the rest allows
    };
    struct Group
    {
        size_t first;  // its first piece
        size_t last;   // its last piece
    };
    struct Span
    {
        size_t start = 0;
        size_t end = 0;
    };
    // Places 0 (before the row's first character) to the row's length, one
    // bit each, the last place in bit 0: a run of places toward the row's
    // start then runs toward the higher bits, the way a carry runs.
    using Bits = uint64_t*;

    static bool Holds(const Set& set, wxUint32 code);
    bool ParseSet(const wxString& text, size_t& at, Set& set) const;
    bool ParseCount(const wxString& text, size_t& at, Piece& piece) const;
    size_t AddSet(const Set& set);
    // Which characters of the row each set holds.
    void MarkMembers(const wxString& row);
    // Marks, for every piece and place, whether the pattern from that
    // piece on can match from that place; false when it cannot anywhere.
    bool MarkMatchingPlaces();
    Bits Members(size_t set) { return &m_bits[set * m_words]; }
    Bits Can(size_t piece) { return &m_bits[(m_sets.size() + piece) * m_words]; }
    bool Test(const uint64_t* bits, size_t place) const;
    // The end of the piece that starts at place, as far as the rest allows.
    size_t PieceEnd(size_t piece, size_t place);

    std::vector<Set> m_sets;
    std::vector<uint32_t> m_asciiSets;  // for each ASCII character, its sets
    std::vector<Piece> m_pieces;
    std::vector<Group> m_groups;
    size_t m_length = 0;  // of the row being matched
    size_t m_words = 0;   // per row of bits
    std::vector<uint64_t> m_bits;  // each set's members, then each piece's places
    std::vector<uint64_t> m_scratch;
    std::vector<Span> m_pieceSpans;  // where each piece of the last match lies
    std::vector<Span> m_match;       // the whole match, then each group
};

#endif
