/*
 * Builds an upload list by recursing through a local directory tree. FillList sets up a Walk,
 * which carries the root, the archive extension and the visited folders through the recursion.
 * HandleFolder lists one level, adds its items and calls itself for sub-folders, with FolderPath
 * working out where each level lies. EnterFolder has to accept a folder before HandleFolder is
 * called for it.
 */
#include "HRLFileListFromFolder.h"

#include <wx/tokenzr.h>

#include "FtpLog.h"
#include "Harrowline.h"
#include "LocalFolder.h"

namespace
{
typedef std::lock_guard<std::recursive_mutex> Guard;
} // namespace

HRLFileListFromFolder::HRLFileListFromFolder(Harrowline* owner) : HRLFileList(owner) {}

bool HRLFileListFromFolder::FillList(const wxString& text, const wxString& subPath)
{
    (void)text;
    (void)subPath;
    if (GetOwner() == nullptr)
        return false;
    const SSyncData request = GetOwner()->GetSyncData();
    Guard lock(Lock());
    SetTotalSize(0);
    Walk walk;
    walk.sourcePath = request.sourcePath;
    walk.archiveExtension = ArchiveExtension();
    // The folder named by the names text below the source path (the
    // source path itself when there is none), walked once.
    if (EnterFolder(walk, FolderPath(walk, request.names, wxString())))
        HandleFolder(walk, request.names, wxString());
    CalculateCummulative();
    // Also true when the start folder was refused; the walk then adds no items.
    return true;
}

wxString HRLFileListFromFolder::FolderPath(const Walk& walk, const wxString& folder,
                                          const wxString& subPath, wxString* relative)
{
    wxFileName walked = wxFileName::DirName(walk.sourcePath);
    // STRTOK mode drops empty parts, so an empty folder or subPath does no harm. With source
    // "/src", folder "docs" and subPath "x/y", the path is "/src/docs/x/y" and relative
    // "docs/x/y"; with both empty the path is the source path itself.
    wxStringTokenizer parts(folder + wxS("/") + subPath, wxS("/"), wxTOKEN_STRTOK);
    while (parts.HasMoreTokens())
    {
        const wxString part = parts.GetNextToken();
        walked.AppendDir(part);
        // Appends, so the caller has to pass in an empty string.
        if (relative != nullptr)
            *relative += relative->empty() ? part : wxS("/") + part;
    }
    return walked.GetPath();
}

bool HRLFileListFromFolder::EnterFolder(Walk& walk, const wxString& path)
{
    if (walk.visited.Enter(path))
        return true;
    // Reached again through a link (or not readable): left out whole, so a
    // link loop ends.
    FTP_LOG(TS_WARNING, wxS("Skipped the folder %s: it was entered before or cannot be read."),
            path);
    return false;
}

void HRLFileListFromFolder::HandleFolder(Walk& walk, const wxString& folder,
                                         const wxString& subPath)
{
    wxString relative;
    const wxString path = FolderPath(walk, folder, subPath, &relative);
    // A folder that cannot be read adds nothing.
    LocalFolder::Listing listing;
    LocalFolder::List(path, false, listing);
    NoteNotUtf8(listing.notUtf8);
    for (const LocalFolder::Entry& found : listing.entries)
    {
        const wxString& name = found.name;
        wxFileName entry(path, name);
        if (found.folder)
        {
            wxFileName folderName = wxFileName::DirName(entry.GetFullPath());
            // Checked before the item is made, so a refused folder leaves no folder item behind.
            if (!EnterFolder(walk, folderName.GetPath()))
                continue;
            auto item = std::make_unique<FileItem>(UniqueId(), folderName, FT_FOLDER, std::string());
            // This is the path of the containing folder: "x" found in "docs" gets "docs", not
            // "docs/x".
            item->SetRelPath(relative, wxString());
            AddFileItem(std::move(item));
            // folder stays the same at every depth and only subPath grows: empty, then "x", then
            // "x/y".
            HandleFolder(walk, folder, subPath.empty() ? name : subPath + wxS("/") + name);
            continue;
        }
        auto item = std::make_unique<FileItem>(UniqueId(), entry, FT_FILE, std::string());
        item->SetRelPath(relative, wxString());
        ApplyArchiveFlag(*item, walk.archiveExtension);
        // Taken before the move empties item. Only sizes above 0 are added below, so a negative
        // one cannot reduce the total.
        const int64_t size = item->GetSize();
        AddFileItem(std::move(item));
        if (size > 0)
            AddToTotalSize(size);
    }
}
