#ifndef GF_FTPWORKER_FTPWORKERCMDGETFOLDER_H
#define GF_FTPWORKER_FTPWORKERCMDGETFOLDER_H

#include <wx/filename.h>
#include <wx/string.h>

#include "FtpFileInfo.h"
#include "ftpWorkerCmd_FOLDERWALK.h"

// Downloads a remote folder tree into the job's local folder (job type 6):
// walks it depth first, makes each local folder and queues one download
// job per file with the engine. The job is done once everything is queued;
// an entry whose name is not UTF-8 is left out and fails the job once the
// rest is queued.
class ftpWorkerCmdGetFolder : public ftpWorkerCmdFolderWalk
{
public:
    ftpWorkerCmdGetFolder(FtpCurlInfo* curl, FtpWorkerEngine* engine);
    ~ftpWorkerCmdGetFolder() override;

    bool Exec() override;

    bool GetContent(const wxString& folderUrl, const wxFileName& localDir, int depth = 1);

private:
    bool MakeLocalFolder(const wxFileName& localDir);
    bool GetEntry(const wxString& folderUrl, const wxFileName& localDir, const FtpFileInfo& entry,
                  int depth);
    bool GetSubfolder(const wxString& folderUrl, const wxFileName& localDir, const wxString& name,
                      int depth);
    void QueueDownload(const wxString& folderUrl, const wxFileName& localDir,
                       const FtpFileInfo& entry);
    bool TouchParentFolder();

    wxString m_localRoot;
};

#endif
