#ifndef GF_FTPWORKER_LOCALFOLDER_H
#define GF_FTPWORKER_LOCALFOLDER_H

#include <vector>

#include <wx/string.h>

// A local folder read by its entries' own name bytes. wxDir reads a name
// that is not UTF-8 as ISO-8859-1 text, whose path is another file: a
// missing one, or a UTF-8 namesake that then goes out in its place.
namespace LocalFolder
{
struct Entry
{
    wxString name;
    // A folder, or a link to one.
    bool folder = false;
};

struct Listing
{
    // In the file system's order, without "." and "..".
    std::vector<Entry> entries;
    // The paths of entries whose name is not UTF-8, shown as ISO-8859-1:
    // no text names them, so they are not in entries.
    std::vector<wxString> notUtf8;
};

// Lists folder, hidden entries only when asked; false when it cannot be
// read. Each name left out is logged.
bool List(const wxString& folder, bool hidden, Listing& listing);
} // namespace LocalFolder

#endif
