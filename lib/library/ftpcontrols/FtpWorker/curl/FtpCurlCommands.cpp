/*
 * Looks up one switch in a job's switch text, case-sensitively.
 */
#include "FtpCurlCommands.h"

bool FtpCurlCommands::HasSwitch(const wxString& sw, wxString* /*value*/) const
{
    if (m_switches.empty())
        return false;
    return m_switches.find(sw) != wxString::npos;
}
