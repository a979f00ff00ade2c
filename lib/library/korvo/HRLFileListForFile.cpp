#include "HRLFileListForFile.h"

#include "Harrowline.h"

HRLFileListForFile::HRLFileListForFile(Harrowline* owner) : HRLFileList(owner) {}

bool HRLFileListForFile::FillList(const wxString& text, const wxString& subPath)
{
    (void)text;
    (void)subPath;
    if (GetOwner() == nullptr)
        return false;
    const SSyncData request = GetOwner()->GetSyncData();
    const wxFileName name(JoinedPath(request.sourcePath, request.names));
    const EFileType type = request.targetPath.empty() ? FT_BUFFER : FT_FILE;
    // Id 0: the server names this one item by its place in the reply.
    AddFileItem(std::make_unique<FileItem>(0, name, type, "0666"));
    return true;
}
