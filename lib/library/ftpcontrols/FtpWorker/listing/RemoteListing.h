#ifndef GF_FTPWORKER_REMOTELISTING_H
#define GF_FTPWORKER_REMOTELISTING_H

#include <vector>

#include <wx/string.h>

#include "FtpFileInfo.h"

// The entries of a remote FTP or SFTP listing as every reader of one gets
// them: the folder walks, the listing job's client and the check of a
// job's target. A listing that is not UTF-8 as a whole is read as
// ISO-8859-1, which keeps every byte but gives each UTF-8 name as other
// text ("cafÃ©") and a Latin-1 name as the text of its UTF-8 namesake.
namespace RemoteListing
{
// Appends the entries of text (with hidden ones when asked) to entries;
// false when a line in the middle matched no style. When the listing was
// not read as UTF-8, each entry's name, owner and group are read again
// from their own bytes; an entry whose own name (a link's without its
// target) is not UTF-8 names nothing a request could reach, and is logged
// and left out, its path below shownFolder (shown as ISO-8859-1) added to
// notUtf8 when given.
bool Parse(const wxString& text, bool readAsUtf8, bool includeHidden, const wxString& shownFolder,
           FileInfoList& entries, std::vector<wxString>* notUtf8);
} // namespace RemoteListing

#endif
