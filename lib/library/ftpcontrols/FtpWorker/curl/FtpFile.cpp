#include "FtpFile.h"

#include <wx/log.h>

bool FtpFile::Open(const char* mode)
{
    if (m_file.IsOpened())
        return true;
    // The caller reports a failure in its own words.
    wxLogNull quiet;
    return m_file.Open(m_path, wxString::FromAscii(mode));
}

void FtpFile::Close()
{
    if (m_file.IsOpened())
        m_file.Close();
}
