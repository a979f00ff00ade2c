/*
 * Writes a download under a temporary name in the target's folder and renames it over the target
 * at the end. A non-empty m_path means a part file still waits for its rename or removal: Create
 * sets it, a successful Commit or a Discard clears it, and the destructor removes what is left.
 */
#include "FtpPartFile.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "FtpFile.h"

namespace
{
const int kNameTries = 100;
}

FtpPartFile::~FtpPartFile()
{
    if (!m_path.empty())
    {
        wxLogNull quiet;
        wxRemoveFile(m_path);
    }
}

bool FtpPartFile::Create(const wxString& target, unsigned jobNumber, FtpFile* file)
{
    const wxFileName name(target);
    for (int attempt = 0; attempt < kNameTries; ++attempt)
    {
        wxFileName part(name);
        // Job 7 with target a.txt tries .a.txt.7-0.part, then .a.txt.7-1.part if the first exists.
        part.SetFullName(wxString::Format(wxS(".%s.%u-%d.part"), name.GetFullName(), jobNumber,
                                          attempt));
        file->SetPath(part.GetFullPath());
        // "x": never take over a file that is there already.
        if (file->Open("wbx"))
        {
            m_path = part.GetFullPath();
            m_target = target;
            return true;
        }
        if (!wxFileName::Exists(part.GetFullPath()))
            break;  // the folder refuses it, not a name taken
    }
    file->SetPath(target);
    return false;
}

bool FtpPartFile::Commit(FtpFile* file)
{
    if (m_path.empty())
        return false;
    file->Close();
    wxLogNull quiet;
    // A failed rename keeps m_path, so Discard or the destructor can still remove the part file.
    if (!wxRenameFile(m_path, m_target, true))
        return false;
    m_path.clear();
    return true;
}

void FtpPartFile::Discard(FtpFile* file)
{
    if (m_path.empty())
        return;
    file->Close();
    wxLogNull quiet;
    wxRemoveFile(m_path);
    m_path.clear();
}
