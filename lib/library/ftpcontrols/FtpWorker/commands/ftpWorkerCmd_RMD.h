#ifndef GF_FTPWORKER_FTPWORKERCMDRMD_H
#define GF_FTPWORKER_FTPWORKERCMDRMD_H

#include <wx/string.h>

#include "FtpFileInfo.h"
#include "ftpWorkerCmd_FOLDERWALK.h"

// Removes the remote folder named by the job's file name (job type 16).
// With content removal on (job type 17) everything inside goes first,
// depth first: files and links with DELE, folders with their own RMD.
// Links are deleted, never followed. A folder holding an entry whose name
// is not UTF-8 cannot go: nothing in it is touched and the job fails.
class ftpWorkerCmdRmd : public ftpWorkerCmdFolderWalk
{
public:
    explicit ftpWorkerCmdRmd(FtpCurlInfo* curl);
    ~ftpWorkerCmdRmd() override;

    bool SetDeleteContent(bool deleteContent);
    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

    // Empties the folder at folderUrl (no "/" at its end); depth counts the
    // levels below the job's folder.
    bool DeleteContent(const wxString& folderUrl, int depth = 1);

private:
    bool DeleteEntry(const wxString& folderUrl, const FtpFileInfo& entry, int depth);
    bool RemoveSubfolder(const wxString& folderUrl, const wxString& name, int depth);
    bool DeleteFile(const wxString& folderUrl, const wxString& name);
    bool CountOneDone();

    bool m_deleteContent = false;
};

#endif
