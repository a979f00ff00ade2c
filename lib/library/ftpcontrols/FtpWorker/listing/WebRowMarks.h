#ifndef GF_FTPWORKER_WEBROWMARKS_H
#define GF_FTPWORKER_WEBROWMARKS_H

#include <wx/string.h>

// What one row of a web index page holds of the markup the web styles'
// patterns need, read in one pass before any pattern is tried: a style
// whose pattern cannot match the row is not tried, and a plain link row
// that leaves its pattern only one way to match takes the quick form of
// that pattern.
class WebRowMarks
{
public:
    explicit WebRowMarks(const wxString& row);

    // A run of four characters of "[<img]": the icon styles need one.
    bool MayHoldIcon() const { return m_iconRuns > 0; }
    // A run of ten characters of "[</tdr>]", which closes a lighttpd row.
    bool MayHoldLighttpdCells() const { return m_cellRuns > 0; }
    // At most one place where "[\">]{2}" and one where "[</a>]{4}" fit,
    // and no white space but blanks (a carriage return may end the row):
    // the greedy runs of the plain-link pattern then end at the only place
    // they can, and a lazy run finds it without backtracking.
    bool HasOnePlainLinkForm() const
    {
        return m_quoteEnds <= 1 && m_linkEnds <= 1 && m_otherSpaces == 0;
    }

private:
    size_t m_iconRuns = 0;
    size_t m_cellRuns = 0;
    size_t m_quoteEnds = 0;
    size_t m_linkEnds = 0;
    size_t m_otherSpaces = 0;
};

#endif
