/*
 * Opens a transfer's local file on demand and queries it through the open stream, so Length and
 * IsFolder need a successful Open first.
 */
#include "FtpFile.h"

#include <sys/stat.h>

#include <cstdio>

#include <wx/log.h>

namespace
{
bool StatOpenFile(FILE* file, struct stat* info)
{
    return file != nullptr && fstat(fileno(file), info) == 0;
}
}

bool FtpFile::Open(const char* mode)
{
    // The mode of a repeated call is ignored.
    if (m_file.IsOpened())
        return true;
    // The caller reports a failure in its own words.
    wxLogNull quiet;
    return m_file.Open(m_path, wxString::FromAscii(mode));
}

wxFileOffset FtpFile::Length() const
{
    struct stat info;
    if (!StatOpenFile(m_file.fp(), &info) || S_ISDIR(info.st_mode))
        return -1;
    // Bytes still in the stream's write buffer are not counted.
    return static_cast<wxFileOffset>(info.st_size);
}

bool FtpFile::IsFolder() const
{
    struct stat info;
    return StatOpenFile(m_file.fp(), &info) && S_ISDIR(info.st_mode);
}

void FtpFile::Close()
{
    if (m_file.IsOpened())
        m_file.Close();
}
