/*
 * Builds an upload list from a tab-separated mix of file and folder names. FillList takes the
 * names in order: an existing folder gets a folder item and is walked by the inherited
 * HandleFolder, and any other name becomes a file item. The Walk is shared by all names, so a
 * folder named twice, or already reached inside an earlier one, is skipped.
 */
#include "HRLFileListFromMixedSource.h"

#include <set>

#include <wx/tokenzr.h>

#include "Harrowline.h"

HRLFileListFromMixedSource::HRLFileListFromMixedSource(Harrowline* owner)
    : HRLFileListFromFolder(owner)
{
}

bool HRLFileListFromMixedSource::FillList(const wxString& text, const wxString& subPath)
{
    (void)text;
    (void)subPath;
    if (GetOwner() == nullptr)
        return false;
    const SSyncData request = GetOwner()->GetSyncData();
    const bool keepDuplicates = (request.flags & SSyncData::KEEP_DUPLICATES) != 0;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    SetTotalSize(0);
    Walk walk;
    walk.sourcePath = request.sourcePath;
    walk.archiveExtension = ArchiveExtension();
    // Holds file names without their folders, so "/a/x.txt" and "/b/x.txt" count as a repeat.
    std::set<wxString> seen;

    wxStringTokenizer names(request.names, wxS("\t"), wxTOKEN_STRTOK);
    while (names.HasMoreTokens())
    {
        const wxString name = names.GetNextToken();
        const wxString path = request.fullPaths ? name : JoinedPath(walk.sourcePath, name);
        if (wxFileName::DirExists(path))
        {
            const wxFileName folder = wxFileName::DirName(path);
            // A path without any directory part, such as "/", has no last name to upload it by,
            // and Last() below needs at least one. This test comes first so that such a path is
            // not marked as entered.
            if (folder.GetDirCount() == 0 || !EnterFolder(walk, folder.GetPath()))
                continue;
            wxString walked = name;
            if (request.fullPaths)
            {
                // The folder is uploaded by its last name: its parent becomes
                // the upload root.
                wxFileName parent = folder;
                // For "/data/docs", walked becomes "docs" and the root "/data/". The name must be
                // read before RemoveLastDir drops it, and the root must be set before
                // HandleFolder, which builds its paths from it.
                walked = parent.GetDirs().Last();
                parent.RemoveLastDir();
                walk.sourcePath = parent.GetPathWithSep();
                GetOwner()->SetSyncSourcePath(walk.sourcePath);
            }
            AddFileItem(std::make_unique<FileItem>(UniqueId(), folder, FT_FOLDER, std::string()));
            HandleFolder(walk, walked, wxString());
            continue;
        }
        auto item = std::make_unique<FileItem>(UniqueId(), wxFileName(path), FT_FILE, std::string());
        // Only the names given here are checked for repeats, not what the
        // walks find.
        if (!seen.insert(item->GetFullName()).second)
        {
            // A dropped repeat adds neither an item nor its size.
            if (!keepDuplicates)
                continue;
            item->SetUploadedName("new name");
        }
        ApplyArchiveFlag(*item, walk.archiveExtension);
        const int64_t size = item->GetSize();
        AddFileItem(std::move(item));
        if (size > 0)
            AddToTotalSize(size);
    }
    CalculateCummulative();
    return true;
}
