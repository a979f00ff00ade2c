/*
 * Builds a zip archive entry by entry from buffers in memory, in a temporary file that replaces
 * the target only after a complete, synced write. The constructor opens the file and stacks a file
 * stream and a zip stream on it; each append turns a URL into a path below the root and writes one
 * whole entry under the lock. The first write failure marks the archive broken, so later appends
 * return false and finishing removes the temporary file. The root has to be set before the first
 * data append, since until then a name counts as outside it and is skipped.
 */
#include "MyStreamObject.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "CommTaskerText.h"
#include "FtpLog.h"
#include "ftpWorkerCmdBase.h"

namespace
{
// wx 3.2 writes the names in UTF-8 when its stream is told so, but does not
// mark the entry: an unpacker would read them in its own code page.
class Utf8ZipEntry : public wxZipEntry
{
public:
    Utf8ZipEntry(const wxString& name, bool folder, wxFileOffset size)
        : wxZipEntry(wxString(), wxDateTime::Now(), size)
    {
        SetName(name, wxPATH_UNIX);
        // Made on Unix: an unpacker reading an MS-DOS archive converts the
        // names from its code page whatever the flag says.
        SetSystemMadeBy(wxZIP_SYSTEM_UNIX);
        if (folder)
        {
            SetIsDir(true);
            SetMethod(wxZIP_METHOD_STORE);
        }
        SetMode(folder ? 0755 : 0644);
        SetFlags(GetFlags() | wxZIP_LANG_ENC_UTF8);
    }
};

bool IsControl(wxUniChar c)
{
    // Tab (0x09), DEL (0x7f) and 0x85 count as control characters; the space (0x20) and 0xa0 do
    // not.
    const wxUint32 code = c.GetValue();
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

// A part of a name an unpacker could take for more than a plain name.
bool IsUnsafeSegment(const wxString& segment)
{
    if (segment.empty() || segment == wxS(".") || segment == wxS(".."))
        return true;
    for (const wxUniChar c : segment)
        if (c == wxS('\\') || IsControl(c))
            return true;
    return false;
}

// A name for the log and the user: control characters never go out raw.
wxString Shown(const wxString& name)
{
    wxString shown;
    for (const wxUniChar c : name)
        shown += IsControl(c) ? wxUniChar('?') : c;
    return shown;
}

std::string Narrow(const wxString& path)
{
    // The calls below wx get UTF-8 bytes whatever the locale is.
    const wxScopedCharBuffer bytes = path.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

wxString Reason(int error)
{
    // An errno of 0 means the failing call set none; wx would take a 0 as a request for the last
    // system error.
    return error != 0 ? wxSysErrorMsgStr(error) : CT_TR("write error");
}
}

MyStreamObject::MyStreamObject(const wxString& archivePath) : m_archivePath(archivePath)
{
    wxCriticalSectionLocker lock(m_lock);
    if (!OpenTemporary())
        return;
    // Neither stream owns what it writes to: the zip stream needs the file stream, and that needs
    // m_ffile, so they have to go in the reverse order.
    m_fileStream.reset(new wxFFileOutputStream(*m_ffile));
    m_zipStream.reset(new wxZipOutputStream(*m_fileStream, -1, wxConvUTF8));
    m_open = true;
}

MyStreamObject::~MyStreamObject()
{
    Discard();
}

bool MyStreamObject::OpenTemporary()
{
    const wxFileName archive(m_archivePath);
    if (archive.GetFullName().empty())
    {
        m_error = wxString::Format(CT_TR("The archive \"%s\" cannot be created: it has no file name."),
                                   m_archivePath);
        return false;
    }
    // Beside the archive, so the final rename stays on one file system; a
    // name taken already (another run's) is never opened.
    std::random_device random;
    // EEXIST lets the loop start and keeps it going only while names are taken; another error,
    // such as a missing permission, ends it after one try.
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt)
    {
        // For "/tmp/docs.zip" this gives a name like "/tmp/.docs.zip.0012abcd.part".
        const wxString temp = archive.GetPathWithSep() + wxS(".") + archive.GetFullName() +
                              wxString::Format(wxS(".%08x.part"), static_cast<unsigned>(random()));
        // The "x" makes fopen fail when the file exists, so test and creation are one step.
        std::FILE* file = std::fopen(Narrow(temp).c_str(), "w+bx");
        if (file)
        {
            m_ffile.reset(new wxFFile(file));
            m_tempPath = temp;
            return true;
        }
        error = errno;
    }
    m_error = wxString::Format(CT_TR("The archive \"%s\" cannot be created: %s"), m_archivePath,
                               Reason(error));
    return false;
}

bool MyStreamObject::IsOpen()
{
    wxCriticalSectionLocker lock(m_lock);
    return m_open;
}

wxString MyStreamObject::OpenError()
{
    wxCriticalSectionLocker lock(m_lock);
    return m_error;
}

void MyStreamObject::SetZipRootUrl(const wxString& url)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_root.empty())
        m_root = url;
}

bool MyStreamObject::EntryName(const wxString& url, wxString* name)
{
    name->clear();
    wxString rest;
    if (m_root.empty() || !url.StartsWith(m_root, &rest))
        return false;
    // "…/docs" is not the root of "…/docsX/a".
    if (!m_root.EndsWith(wxS("/")) && !rest.empty() && !rest.StartsWith(wxS("/")))
        return false;
    while (rest.StartsWith(wxS("/")))
        rest.Remove(0, 1);
    *name = rest;
    if (rest.empty())
        return true;
    // The '\0' turns off wxSplit's backslash escape, which would keep a "/" after a backslash from
    // splitting the name.
    for (const wxString& segment : wxSplit(rest, wxS('/'), wxS('\0')))
        if (IsUnsafeSegment(segment))
            return false;
    return true;
}

bool MyStreamObject::Failed(const wxString& reason)
{
    // Called with the lock held. m_open is not touched, so Finish still gets to close the streams
    // of a broken archive.
    m_broken = true;
    m_error = wxString::Format(CT_TR("The archive \"%s\" could not be written: %s"),
                               m_archivePath, reason);
    FTP_LOG_TEXT(TS_ERROR, m_error);
    return false;
}

bool MyStreamObject::Skip(const wxString& url, const wxString& entry)
{
    // Below the root it shows as the entry would have; elsewhere as the URL
    // without its credentials.
    const wxString shown = Shown(entry.empty() ? ftpWorkerCmdBase::MaskCredentials(url) : entry);
    m_skipped.push_back(shown);
    FTP_LOG(TS_WARNING, wxS("Left \"%s\" out of the archive %s: the name is not safe to unpack."),
            shown, m_archivePath);
    // A name left out is no write failure: the caller goes on, and TakeSkipped reports it later.
    return true;
}

bool MyStreamObject::AppendData(const wxString& name, char* data, unsigned long length)
{
    wxCriticalSectionLocker lock(m_lock);
    if (!m_open || m_broken)
        return false;
    wxString entry;
    if (!EntryName(name, &entry) || entry.empty())
        return Skip(name, entry);
    wxLogNull quiet;
    // Cleared so that Reason does not report an error left from some earlier call.
    errno = 0;
    // The zip stream takes ownership of the entry.
    if (!m_zipStream->PutNextEntry(new Utf8ZipEntry(entry, false, length)))
        return Failed(Reason(errno));
    // An empty file still gets its entry; its data pointer is not used.
    if (length != 0 && m_zipStream->Write(data, length).LastWrite() != length)
        return Failed(Reason(errno));
    if (!m_zipStream->CloseEntry())
        return Failed(Reason(errno));
    return true;
}

bool MyStreamObject::AppendFolder(const wxString& name)
{
    wxCriticalSectionLocker lock(m_lock);
    if (!m_open || m_broken)
        return false;
    // The root and the folders above it are the archive itself.
    if (m_root.StartsWith(name))
        return true;
    wxString entry;
    if (!EntryName(name, &entry) || entry.empty())
        return Skip(name, entry);
    wxLogNull quiet;
    errno = 0;
    if (!m_zipStream->PutNextEntry(new Utf8ZipEntry(entry, true, 0)) || !m_zipStream->CloseEntry())
        return Failed(Reason(errno));
    return true;
}

void MyStreamObject::CloseStreams()
{
    // The zip stream goes first, because its destructor may still write into the file stream.
    m_zipStream.reset();
    m_fileStream.reset();
}

void MyStreamObject::RemoveTemporary()
{
    m_ffile.reset();
    if (!m_tempPath.empty())
        ::unlink(Narrow(m_tempPath).c_str());
    m_tempPath.clear();
}

bool MyStreamObject::Finish(wxString* error)
{
    wxCriticalSectionLocker lock(m_lock);
    if (!m_open)
    {
        if (error)
            *error = m_error.empty() ? CT_TR("The archive was closed before it was finished.")
                                     : m_error;
        return false;
    }
    // Cleared before the streams go: a worker waiting for the lock then finds the object closed
    // instead of using null streams.
    m_open = false;
    wxLogNull quiet;
    int failure = 0;
    bool ok = !m_broken;
    errno = 0;
    if (ok && !m_zipStream->Close())
    {
        failure = errno;
        ok = false;
    }
    CloseStreams();
    // On disk before it replaces anything.
    std::FILE* file = m_ffile->Detach();
    // After Detach this no longer closes the file, which leaves the result of fclose to be checked
    // below.
    m_ffile.reset();
    // fflush must come first: fsync only covers what has left the stdio buffer.
    if (ok && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0))
    {
        failure = errno;
        ok = false;
    }
    // The file is closed in every case; ok is tested last so that an earlier failure keeps its own
    // errno.
    if (std::fclose(file) != 0 && ok)
    {
        failure = errno;
        ok = false;
    }
    if (ok && std::rename(Narrow(m_tempPath).c_str(), Narrow(m_archivePath).c_str()) != 0)
    {
        failure = errno;
        ok = false;
    }
    if (ok)
    {
        // The temporary name is gone after the rename; with it cleared, the Discard in the
        // destructor finds nothing to remove.
        m_tempPath.clear();
        return true;
    }
    RemoveTemporary();
    // A broken archive keeps the reason of its first failure.
    if (!m_broken)
        Failed(Reason(failure));
    if (error)
        *error = m_error;
    return false;
}

void MyStreamObject::Discard()
{
    wxCriticalSectionLocker lock(m_lock);
    m_open = false;
    if (!m_ffile && m_tempPath.empty())
        return;
    wxLogNull quiet;
    CloseStreams();
    RemoveTemporary();
}

std::vector<wxString> MyStreamObject::TakeSkipped()
{
    wxCriticalSectionLocker lock(m_lock);
    std::vector<wxString> skipped;
    skipped.swap(m_skipped);
    return skipped;
}
