#ifndef GF_FTPWORKER_WEBROWMARKS_H
#define GF_FTPWORKER_WEBROWMARKS_H

#include <wx/string.h>

// What one row of a web index page holds of the markup the web styles'
// patterns need, read in one pass before any pattern is tried: a style
// whose pattern cannot match the row is not tried.
class WebRowMarks
{
public:
    explicit WebRowMarks(const wxString& row);

    // A run of four characters of "[<img]": the icon styles need one.
    bool MayHoldIcon() const { return m_iconRuns > 0; }
    // A run of ten characters of "[</tdr>]", which closes a lighttpd row.
    bool MayHoldLighttpdCells() const { return m_cellRuns > 0; }

private:
    size_t m_iconRuns = 0;
    size_t m_cellRuns = 0;
};

#endif
