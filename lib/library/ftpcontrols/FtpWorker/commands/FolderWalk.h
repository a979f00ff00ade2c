#ifndef GF_FTPWORKER_FOLDERWALK_H
#define GF_FTPWORKER_FOLDERWALK_H

#include <sys/types.h>

#include <set>
#include <utility>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "FtpFileInfo.h"
#include "FtpWorkerDefs.h"

class FtpCurlInfo;
class FtpWorkerEngine;
class ftpWorkerCmdBase;
class ftpWorkerMsg;

// Declared for clients that refresh a folder view or a server record; the
// engine itself posts neither.
wxDECLARE_EVENT(qfEVT_REFRESH, wxThreadEvent);
wxDECLARE_EVENT(qfEVT_UPDATE_SERVER, wxThreadEvent);

// What the folder walks (recursive removal, folder downloads and uploads)
// share: the listing of one remote folder, the checks on names that come
// from a server or a disk, and how a walk fails its job.
namespace FolderWalk
{
// A remote tree deeper than this is refused rather than followed.
const int kMaxRemoteDepth = 64;

enum class Listing
{
    Listed,
    InitFailed,   // the listing command could not start
    ListFailed,   // the server refused the listing
    ParseFailed
};

// Lists folderUrl on curl with a copy of job (no event handler, the given
// confirm mark) and parses it with the job's hidden-files choice. An entry
// whose own name is not UTF-8 (a link's without its target) is logged and
// left out, its path (shown as ISO-8859-1) added to notUtf8.
Listing ListRemoteFolder(FtpCurlInfo* curl, const ftpWorkerMsg* job, const wxString& folderUrl,
                         ConfirmType confirm, FileInfoList* entries, std::vector<wxString>* notUtf8);

// For the download walks: lists folderUrl at depth into entries (names
// that are not UTF-8 into notUtf8), or fails the job with a text naming
// the folder (false).
bool ListForDownload(ftpWorkerCmdBase& command, FtpCurlInfo* curl, ftpWorkerMsg* job,
                     const wxString& folderUrl, ConfirmType confirm, int depth,
                     FileInfoList* entries, std::vector<wxString>* notUtf8);

enum class Entry
{
    Skip,    // unusable name or a link: never followed
    Folder,
    File
};

// What a download walk does with an entry; skipped ones are logged.
Entry Classify(const FtpFileInfo& entry, const wxString& folderUrl);

// Adds count entries to the job's total and reports progress; false when
// the job must stop.
bool CountEntries(ftpWorkerCmdBase& command, ftpWorkerMsg* job, size_t count);

// An URL as logs and job texts show it: without its password.
wxString Shown(const wxString& url);

// False, with a warning, for a name that must not be joined to a path:
// empty, "." or "..", or holding "/", NUL or a control character.
bool IsWalkableName(const wxString& name, const wxString& folder);

// The listing name of an entry; a link's name without its " -> target".
wxString EntryName(const FtpFileInfo& entry);

// True, with the log line, when the walk must stop: the worker ends or
// the job was cancelled.
bool MustStop(const ftpWorkerCmdBase& command, const ftpWorkerMsg* job);

// Ends the job failed with text, unless the walk failed it already deeper
// down (its text stays), it was cancelled, or the worker is ending (the
// job then keeps its state).
void Fail(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, const wxString& text);

// Whether the remote folder at depth may still be entered; fails the job
// when not.
bool WithinDepth(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, int depth,
                 const wxString& folderUrl);

// The job's text when a folder transfer is asked of a web server.
wxString HttpRefusalText();

// Whether an engine takes the walk's file jobs; fails the job when not.
bool HasEngine(const ftpWorkerCmdBase& command, ftpWorkerMsg* job, const FtpWorkerEngine* engine);

// Whether path, once links are resolved, lies inside root (or is root).
bool IsInsideFolder(const wxString& path, const wxString& root);

// Local folders by device and inode, so a folder reached again through a
// link is not entered twice.
class VisitedFolders
{
public:
    // False when path was entered before or cannot be examined.
    bool Enter(const wxString& path);

private:
    std::set<std::pair<dev_t, ino_t>> m_seen;
};
} // namespace FolderWalk

#endif
