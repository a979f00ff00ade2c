#ifndef GF_FTPWORKER_LISTINGTEXT_H
#define GF_FTPWORKER_LISTINGTEXT_H

#include <wx/longlong.h>
#include <wx/string.h>

// Text rules shared by the listing parsers. Names come from servers, so
// every rule here errs on the side of refusing.
namespace ListingText
{
// A name a client must never join to a path: empty, "." or "..", or
// holding "/", NUL or another control character.
bool IsUnsafeName(const wxString& name);

// The name part of a Unix link entry ("www -> public_html" gives "www");
// any other name as it stands.
wxString LinkName(const wxString& name, bool isLink);

// The target of a link entry's name ("x -> ../docs/" gives "docs" with
// ups 2): one leading "./" and a trailing "/" go, each leading "../" is
// counted. False, with the target as it stands, when it is absolute.
bool RelativeLinkTarget(const wxString& name, int& ups, wxString& target);

// An href as the file name it stands for: HTML character references
// decoded, then percent escapes decoded as UTF-8. When the escapes do not
// give UTF-8 the text stays as the references gave it.
wxString DecodeWebLink(const wxString& href);

// The value of the leading ASCII digits (0 for none), held at the largest
// 64-bit value.
wxULongLong LeadingNumber(const wxString& text);

// A web index size: "-" and unreadable texts are 0; no unit is bytes, the
// unit letters K, M, G and T multiply by powers of 1024.
wxULongLong WebSize(const wxString& number, wxUniChar unit);
} // namespace ListingText

#endif
