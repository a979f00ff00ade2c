#ifndef GF_KORVO_HRLFILELISTFROMFOLDER_H
#define GF_KORVO_HRLFILELISTFROMFOLDER_H

#include "FolderWalk.h"
#include "HRLFileList.h"

// Upload of a local folder: source path + names text, walked depth first,
// folder items before their content, hidden entries left out, no folder
// entered twice (links are followed).
class HRLFileListFromFolder : public HRLFileList
{
public:
    explicit HRLFileListFromFolder(Harrowline* owner);

    bool FillList(const wxString& text, const wxString& subPath) override;

protected:
    struct Walk
    {
        // The upload root: relative paths are taken below it.
        wxString sourcePath;
        wxString archiveExtension;
        FolderWalk::VisitedFolders visited;
    };

    // sourcePath/folder/subPath ("/"-separated parts); relative gets the
    // part below the source path.
    static wxString FolderPath(const Walk& walk, const wxString& folder, const wxString& subPath,
                               wxString* relative = nullptr);
    // Marks a folder as entered; false (logged) when it was before or
    // cannot be examined: such a folder is left out whole.
    static bool EnterFolder(Walk& walk, const wxString& path);
    // Adds the content of an entered folder, folder items before their
    // content, and walks its sub-folders; call with the lock held.
    void HandleFolder(Walk& walk, const wxString& folder, const wxString& subPath);
};

#endif
