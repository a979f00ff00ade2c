/*
 * Turns a text held in the request into an upload list of one item, without walking a folder.
 * FillList splits the target path into folder and name, writes the folder back to the owner's
 * request, and gives the name and the text to the item.
 */
#include "HRLFileListForBuffer.h"

#include "Harrowline.h"

HRLFileListForBuffer::HRLFileListForBuffer(Harrowline* owner) : HRLFileListFromFolder(owner) {}

bool HRLFileListForBuffer::FillList(const wxString& text, const wxString& subPath)
{
    (void)text;
    (void)subPath;
    if (GetOwner() == nullptr)
        return false;
    const SSyncData request = GetOwner()->GetSyncData();
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The target path names the remote folder and the buffer's name.
    const wxFileName target(request.targetPath, wxPATH_UNIX);
    wxString folder = target.GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
    // A target "/a/notes.txt" already gives "/a", but "/notes.txt" gives "/", which becomes empty
    // here.
    if (folder.EndsWith(wxS("/")))
        folder.RemoveLast();
    GetOwner()->SetSyncTargetPath(folder);
    auto item = std::make_unique<FileItem>(UniqueId(), wxFileName(target.GetFullName()), FT_BUFFER,
                                           std::string());
    item->SetBuffer(request.names);
    ApplyArchiveFlag(*item, ArchiveExtension());
    // Read before the move below, which leaves item null.
    SetTotalSize(item->GetSize());
    AddFileItem(std::move(item));
    CalculateCummulative();
    return true;
}
