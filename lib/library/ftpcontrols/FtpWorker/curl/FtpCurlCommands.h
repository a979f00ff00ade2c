#ifndef GF_FTPWORKER_FTPCURLCOMMANDS_H
#define GF_FTPWORKER_FTPCURLCOMMANDS_H

#include <wx/string.h>

// The command-line-like switches of a job ("--digest --insecure").
class FtpCurlCommands
{
public:
    FtpCurlCommands() = default;

    void SetCmd(const wxString& switches) { m_switches = switches; }
    const wxString& GetCmd() const { return m_switches; }
    // A plain substring test: "--head" is also found in "--header". The
    // value argument is not filled.
    bool HasSwitch(const wxString& sw, wxString* value = nullptr) const;

private:
    wxString m_switches;
};

#endif
