#ifndef GF_FTPWORKER_FILESHELPER_H
#define GF_FTPWORKER_FILESHELPER_H

#include <functional>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "FtpFileInfo.h"

// Local folders as listing entries, and texts saved to files, for the
// local side of a file manager.
class FilesHelper
{
public:
    // Tells the user why a folder could not be listed. The library shows
    // nothing itself: without a hook the report is an error line in the
    // trace log.
    typedef std::function<void(const wxString& title, const wxString& message)> ReportHook;
    static void SetReportHook(ReportHook hook);

    FilesHelper() = default;

    // The names in folder (the working folder when empty) for the wxDIR_*
    // flags (files, folders, hidden; a link counts as what it leads to);
    // false, with a report, when it cannot be read. A name that is not
    // UTF-8 is left out with a log line: as text it names another entry.
    bool getDirListing(wxString folder, wxArrayString& names, int flags);
    // Replaces the file by text in UTF-8, through a temporary file beside
    // it: the old content stays until the new one is complete.
    bool saveBufferToFile(wxFileName file, wxString text);
    // Appends one entry per item of folder: name, "d---------" for a
    // folder, size and modification time.
    bool parseLocal(const wxString& folder, FileInfoList& list, bool includeHidden);
};

#endif
