/*
 * Supplies the steps that commands walking a folder tree share: listing a remote folder, sorting
 * its entries into files, folders and skipped ones, and deciding when to stop. A download listing
 * checks the depth, runs a listing command on a copy of the job, parses its text and turns a
 * failure into the job's error state. Names are checked before they can become part of a path. For
 * local trees there are a containment test and a record of visited folders, both working on
 * resolved locations, not on the path text.
 */
#include "FolderWalk.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <wx/intl.h>

#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "ListingText.h"
#include "RemoteListing.h"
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
} // namespace

Listing ListRemoteFolder(FtpCurlInfo* curl, const ftpWorkerMsg* job, const wxString& folderUrl,
                         ConfirmType confirm, FileInfoList* entries, std::vector<wxString>* notUtf8)
{
    // The listing works on a copy, so its URL, confirm type and result text do not overwrite those
    // of the walking job; the copy also loses the event handler.
    ftpWorkerMsg copy(job);
    copy.setRemoteUrl(folderUrl);
    copy.setConfirm(confirm);
    copy.setEventHandler(nullptr);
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
    if (!RemoteListing::Parse(copy.m_resultText, listing.ReadAsUtf8(), job->hasOption(OF_SHOW_HIDDEN),
                              Shown(folderUrl), *entries, notUtf8))
    {
        FTP_LOG(TS_WARNING, wxS("Could not parse folder content of %s."),
                ftpWorkerCmdBase::MaskCredentials(folderUrl));
        return Listing::ParseFailed;
    }
    return Listing::Listed;
}

bool ListForDownload(ftpWorkerCmdBase& command, FtpCurlInfo* curl, ftpWorkerMsg* job,
                     const wxString& folderUrl, ConfirmType confirm, int depth,
                     FileInfoList* entries, std::vector<wxString>* notUtf8)
{
    // Tested before a request goes out, so a folder that is too deep costs no listing.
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
    // For a link this is the name LinkName extracts, so the check below sees the name the walk
    // would use.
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
    // The walk counts entries in the byte total, which grows as folders are found: a total of 10
    // becomes 13 after a folder with 3 entries.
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
        // Only the copy for the log is changed; a tab (0x09) or DEL (0x7F) becomes "?".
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
    // Either the command was told to end or this one job was killed.
    if (!command.MustEnd() && job->getState() != ST_KILLED)
        return false;
    FTP_LOG_TEXT(TS_MESSAGE, wxS("Aborting job due to a KILL command."));
    return true;
}

void Fail(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, const wxString& text)
{
    // The first error keeps its text, and a job being ended or killed is not reported as failed.
    const StateType state = job->getState();
    if (state == ST_ERROR || state == ST_KILLED || command.MustEnd())
        return;
    job->m_resultText = text;
    // A kill can still arrive after the check above; this call does not overwrite it.
    job->setStateUnlessKilled(ST_ERROR);
}

bool WithinDepth(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, int depth,
                 const wxString& folderUrl)
{
    // A folder at exactly the maximum depth is still walked.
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
    // Resolves links and needs the root to exist; a missing root makes the answer false.
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(NativePath(root), error);
    if (error)
        return false;
    // The weak form accepts trailing parts that do not exist yet, such as a file still to be
    // written.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(NativePath(path), error);
    if (error)
        return false;
    // Compared part by part: for the root "/d/a" the path "/d/ab/x" fails at "ab", although its
    // text starts with the root's. The root itself counts as inside.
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
    // stat follows links, so a folder reached through a link has the same device and inode as when
    // reached directly. A path that cannot be read is not entered.
    if (stat(Utf8Bytes(path).c_str(), &info) != 0)
        return false;
    // insert reports false for a pair already present, which ends a walk that loops back through a
    // link.
    return m_seen.insert(std::make_pair(info.st_dev, info.st_ino)).second;
}
} // namespace FolderWalk
