#ifndef GF_FTPWORKER_FTPWORKERCMDGETFOLDERZIP_H
#define GF_FTPWORKER_FTPWORKERCMDGETFOLDERZIP_H

#include <wx/string.h>

#include "FtpFileInfo.h"
#include "ftpWorkerCmd_FOLDERWALK.h"

// Walks a remote folder tree for an archive download (job type 7): tells
// the job's stream object of every folder before its content and queues
// one in-memory download job per file. It moves no data itself. An entry
// whose name is not UTF-8 is left out and fails the job once the rest is
// queued.
class ftpWorkerCmdGetFolderZip : public ftpWorkerCmdFolderWalk
{
public:
    ftpWorkerCmdGetFolderZip(FtpCurlInfo* curl, FtpWorkerEngine* engine);
    ~ftpWorkerCmdGetFolderZip() override;

    bool Exec() override;

    bool GetContent(const wxString& folderUrl, int depth = 1);

private:
    bool HasStreamObject();
    bool GetEntry(const wxString& folderUrl, const FtpFileInfo& entry, int depth);
    void QueueDownload(const wxString& folderUrl, const FtpFileInfo& entry);
};

#endif
