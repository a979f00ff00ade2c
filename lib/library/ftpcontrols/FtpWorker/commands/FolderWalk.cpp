#include "FolderWalk.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include <wx/intl.h>

#include "FolderHelper.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "ListingText.h"
#include "NotUtf8Name.h"
#include "ftpWorkerCmd_RDIR.h"
#include "ftpWorkerMsg.h"

wxDEFINE_EVENT(qfEVT_REFRESH, wxThreadEvent);
wxDEFINE_EVENT(qfEVT_UPDATE_SERVER, wxThreadEvent);

namespace FolderWalk
{
namespace
{
std::filesystem::path NativePath(const wxString& path)
{
    return std::filesystem::path(Utf8Bytes(path));
}

// The bytes of a text read as ISO-8859-1, one character a byte.
std::string Latin1Bytes(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}

// Reads the name of an entry of a listing read as ISO-8859-1 again from
// its bytes; false, with the name left as read, when its own name (a
// link's without its target) is not UTF-8.
bool ReadNameAgain(FtpFileInfo& entry)
{
    const wxString read = entry.GetName();
    const wxString whole = TextOfUtf8(Latin1Bytes(read));
    if (!whole.empty() || read.empty())
    {
        entry.SetName(whole);
        return true;
    }
    const wxString own = ListingText::LinkName(read, entry.IsLink());
    const wxString name = TextOfUtf8(Latin1Bytes(own));
    if (name.empty() && !own.empty())
        return false;
    // A link whose target alone is not UTF-8: the target is never followed.
    entry.SetName(name + read.Mid(own.length()));
    return true;
}

// A listing that is not UTF-8 as a whole was read as ISO-8859-1, which
// keeps every byte but gives a UTF-8 name as other text ("cafÃ©"): each
// entry's texts are read again from their own bytes. An entry whose name
// is not UTF-8 has no text that names it: no request could reach it, and
// its ISO-8859-1 reading may name a UTF-8 namesake. It is left out.
void ReadNamesAgain(FileInfoList& entries, size_t first, const wxString& folderUrl,
                    std::vector<wxString>* notUtf8)
{
    auto kept = entries.begin() + static_cast<std::ptrdiff_t>(first);
    for (auto entry = kept; entry != entries.end(); ++entry)
    {
        if (!ReadNameAgain(*entry))
        {
            const wxString shown = Shown(folderUrl) + wxS("/") + EntryName(*entry);
            NotUtf8Name::LogLeftOut(shown);
            notUtf8->push_back(shown);
            continue;
        }
        entry->SetOwner(TextFromBytes(Latin1Bytes(entry->GetOwner())));
        entry->SetGroup(TextFromBytes(Latin1Bytes(entry->GetGroup())));
        if (kept != entry)
            *kept = std::move(*entry);
        ++kept;
    }
    entries.erase(kept, entries.end());
}
} // namespace

Listing ListRemoteFolder(FtpCurlInfo* curl, const ftpWorkerMsg* job, const wxString& folderUrl,
                         ConfirmType confirm, FileInfoList* entries, std::vector<wxString>* notUtf8)
{
    ftpWorkerMsg copy(job);
    copy.setRemoteUrl(folderUrl);
    copy.setConfirm(confirm);
    copy.setEventHandler(nullptr);
    // Set again by the listing when it is UTF-8 as a whole.
    copy.clearOptions(OF_UTF8_TEXT);
    // The listing resets the handle when it goes; the caller's next command
    // sets it up again.
    ftpWorkerCmdRdir listing(curl);
    if (!listing.Init(&copy, nullptr, nullptr, std::string()))
    {
        FTP_LOG(TS_WARNING, wxS("Could not initiate ftpWorkerCmdRdir for %s."),
                ftpWorkerCmdBase::MaskCredentials(folderUrl));
        return Listing::InitFailed;
    }
    if (!listing.Exec())
        return Listing::ListFailed;
    const bool hidden = job->hasOption(OF_SHOW_HIDDEN);
    const size_t first = entries->size();
    if (!FolderHelper::GetInstance()->parseFtp(copy.m_resultText, *entries, hidden))
    {
        FTP_LOG(TS_WARNING, wxS("Could not parse folder content of %s."),
                ftpWorkerCmdBase::MaskCredentials(folderUrl));
        return Listing::ParseFailed;
    }
    if (!copy.hasOption(OF_UTF8_TEXT))
        ReadNamesAgain(*entries, first, folderUrl, notUtf8);
    return Listing::Listed;
}

bool ListForDownload(ftpWorkerCmdBase& command, FtpCurlInfo* curl, ftpWorkerMsg* job,
                     const wxString& folderUrl, ConfirmType confirm, int depth,
                     FileInfoList* entries, std::vector<wxString>* notUtf8)
{
    if (!WithinDepth(command, job, depth, folderUrl))
        return false;
    const Listing listed = ListRemoteFolder(curl, job, folderUrl, confirm, entries, notUtf8);
    const wxString shown = ftpWorkerCmdBase::MaskCredentials(folderUrl);
    switch (listed)
    {
    case Listing::Listed:
        return true;
    case Listing::InitFailed:
    case Listing::ListFailed:
        // A folder that cannot be listed is not an empty one.
        Fail(command, job,
             wxString::Format(wxGetTranslation(wxS("Could not list the remote folder %s.")), shown));
        return false;
    case Listing::ParseFailed:
        Fail(command, job,
             wxString::Format(wxGetTranslation(wxS("Could not read the listing of the remote folder %s.")),
                              shown));
        return false;
    }
    return false;
}

Entry Classify(const FtpFileInfo& entry, const wxString& folderUrl)
{
    const wxString name = EntryName(entry);
    if (!IsWalkableName(name, folderUrl))
        return Entry::Skip;
    if (entry.IsLink())
    {
        FTP_LOG(TS_WARNING, wxS("Skipped the link \"%s\" of %s: links are not followed."), name,
                ftpWorkerCmdBase::MaskCredentials(folderUrl));
        return Entry::Skip;
    }
    return entry.IsFolder() ? Entry::Folder : Entry::File;
}

bool CountEntries(ftpWorkerCmdBase& command, ftpWorkerMsg* job, size_t count)
{
    job->setBytesTotal(job->getBytesTotal() + static_cast<double>(count));
    return command.ProgressUpdateNotifier();
}

wxString Shown(const wxString& url)
{
    return ftpWorkerCmdBase::MaskCredentials(url);
}

bool IsWalkableName(const wxString& name, const wxString& folder)
{
    if (!ListingText::IsUnsafeName(name))
        return true;
    wxString shown = name;
    // The log shows control characters as "?", never raw.
    for (size_t i = 0; i < shown.length(); ++i)
    {
        const wxUint32 value = shown[i].GetValue();
        if (value < 0x20 || value == 0x7F)
            shown[i] = wxS('?');
    }
    FTP_LOG(TS_WARNING, wxS("Skipped the entry \"%s\" of %s: its name cannot be used as a path."),
            shown, ftpWorkerCmdBase::MaskCredentials(folder));
    return false;
}

wxString EntryName(const FtpFileInfo& entry)
{
    return ListingText::LinkName(entry.GetName(), entry.IsLink());
}

bool MustStop(const ftpWorkerCmdBase& command, const ftpWorkerMsg* job)
{
    if (!command.MustEnd() && job->getState() != ST_KILLED)
        return false;
    FTP_LOG_TEXT(TS_MESSAGE, wxS("Aborting job due to a KILL command."));
    return true;
}

void Fail(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, const wxString& text)
{
    const StateType state = job->getState();
    if (state == ST_ERROR || state == ST_KILLED || command.MustEnd())
        return;
    job->m_resultText = text;
    job->setStateUnlessKilled(ST_ERROR);
}

bool WithinDepth(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, int depth,
                 const wxString& folderUrl)
{
    if (depth <= kMaxRemoteDepth)
        return true;
    const wxString shown = ftpWorkerCmdBase::MaskCredentials(folderUrl);
    FTP_LOG(TS_WARNING, wxS("Folder %s is more than %d levels deep; the walk stops."), shown,
            kMaxRemoteDepth);
    Fail(command, job,
         wxString::Format(wxGetTranslation(wxS("The folder %s is more than %d levels deep.")), shown,
                          kMaxRemoteDepth));
    return false;
}

wxString HttpRefusalText()
{
    return wxGetTranslation(wxS("A web server cannot transfer or remove whole folders."));
}

bool HasEngine(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, const FtpWorkerEngine* engine)
{
    if (engine != nullptr)
        return true;
    FTP_LOG(TS_ERROR, wxS("Job %u: a folder transfer runs without an engine for its file jobs."),
            static_cast<unsigned>(job->m_jobNumber));
    Fail(command, job, wxGetTranslation(wxS("The folder transfer could not queue its files.")));
    return false;
}

bool IsInsideFolder(const wxString& path, const wxString& root)
{
    std::error_code error;
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(NativePath(root), error);
    if (error)
        return false;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(NativePath(path), error);
    if (error)
        return false;
    auto part = resolved.begin();
    for (auto rootPart = resolvedRoot.begin(); rootPart != resolvedRoot.end(); ++rootPart, ++part)
    {
        if (part == resolved.end() || *part != *rootPart)
            return false;
    }
    return true;
}

bool VisitedFolders::Enter(const wxString& path)
{
    struct stat info;
    if (stat(Utf8Bytes(path).c_str(), &info) != 0)
        return false;
    return m_seen.insert(std::make_pair(info.st_dev, info.st_ino)).second;
}
} // namespace FolderWalk
