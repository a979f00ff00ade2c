#ifndef GF_FTPWORKER_FTPWORKERCMDRDIR_H
#define GF_FTPWORKER_FTPWORKERCMDRDIR_H

#include <wx/string.h>

#include "ftpWorkerCmdBaseHttp.h"

// Lists one remote folder (job type 19) and delivers the raw listing text:
// into the job's result text (its UTF-8 mark then telling how that text was
// read), or into the caller's text when one is set.
// FTP and FTPS send "LIST", with "-a" for hidden files and an optional name
// filter; SFTP lists through libcurl; HTTP(S) is a plain GET of the index
// page, failed on an error status as the HTTP GET command fails it.
class ftpWorkerCmdRdir : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdRdir(FtpCurlInfo* curl);
    ~ftpWorkerCmdRdir() override;

    void SetOutputBuffer(wxString* text) { m_output = text; }
    void SetFileNameFilter(const wxString& filter) { m_filter = filter; }
    bool Exec() override;
    // After a listing: false when its bytes were not UTF-8 as a whole and
    // were read as ISO-8859-1 (RemoteListing then reads each name again).
    bool ReadAsUtf8() const { return m_readAsUtf8; }

    // "LIST ", "-a " for hidden files, then the filter. Plain "LIST "
    // leaves the command to libcurl.
    static wxString ListingCommand(bool showHidden, const wxString& filter);

private:
    bool SetListingCommand();
    // A server that answers "LIST -a" with nothing instead of an error.
    bool IsTnftpd() const;

    wxString m_filter;
    wxString* m_output = nullptr;
    bool m_readAsUtf8 = true;
};

#endif
