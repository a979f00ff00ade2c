#ifndef GF_FTPWORKER_FTPWORKERCMDPUTFOLDER_H
#define GF_FTPWORKER_FTPWORKERCMDPUTFOLDER_H

#include <set>
#include <vector>

#include <wx/string.h>

#include "FolderWalk.h"
#include "ftpWorkerCmd_FOLDERWALK.h"

class ftpWorkerMsg;

// Uploads a local folder tree (job type 10): makes the remote folder named
// by the job's file name and each local subfolder below it, and queues one
// upload job per local file with the engine. A local folder reached again
// through a link is not entered a second time. An entry whose name is not
// UTF-8 is left out (the job's remote names are text) and fails the job
// once the rest is queued.
class ftpWorkerCmdPutFolder : public ftpWorkerCmdFolderWalk
{
public:
    ftpWorkerCmdPutFolder(FtpCurlInfo* curl, FtpWorkerEngine* engine);
    ~ftpWorkerCmdPutFolder() override;

    bool Exec() override;

    // Walks the local folder at relativePath ("/"-separated, empty for the
    // job's local path) below the remote folder the job names by then.
    bool UploadContent(const wxString& relativePath);

private:
    bool HasLocalSource();
    bool UploadSubfolders(const wxString& localPath, const wxString& relativePath,
                          const std::vector<wxString>& folders);
    bool UploadFiles(const wxString& localPath, const wxString& relativePath,
                     const std::vector<wxString>& files);
    // One more folder or file counted in the job; false when it must stop.
    bool CountProgress(double (ftpWorkerMsg::*get)() const, void (ftpWorkerMsg::*set)(double));
    void MakeRemoteFolder(const wxString& relativePath, const wxString& name);
    void QueueUpload(const wxString& localFile, const wxString& relativePath, const wxString& name);

    bool m_refresh = false;
    FolderWalk::VisitedFolders m_visited;
    // Remote folders this job made ("" for its own): what lies inside one
    // cannot be there already.
    std::set<wxString> m_made;
};

#endif
