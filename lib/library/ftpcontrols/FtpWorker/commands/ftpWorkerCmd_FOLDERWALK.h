#ifndef GF_FTPWORKER_FTPWORKERCMDFOLDERWALK_H
#define GF_FTPWORKER_FTPWORKERCMDFOLDERWALK_H

#include <functional>

#include "FtpFileInfo.h"
#include "ftpWorkerCmdBase.h"

class FtpWorkerEngine;

// What the commands that walk a folder tree share: the engine that takes
// their file jobs (none for the removal), the stop between two entries,
// and the last request on the job's folder that ends a walk.
class ftpWorkerCmdFolderWalk : public ftpWorkerCmdBase
{
public:
    ftpWorkerCmdFolderWalk(FtpCurlInfo* curl, FtpWorkerEngine* engine);
    ~ftpWorkerCmdFolderWalk() override;

    // A walk sends no list of its own.
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

protected:
    FtpWorkerEngine* Engine() const { return m_engine; }
    // True, with the log line and result 42, when the walk must stop.
    bool StopWalk();
    // Over HTTP(S) the job fails before any request (true).
    bool RefuseWalkOverHttp();
    // Counts the entries of one listed folder in the job and visits them in
    // order; false when a visit fails or the walk must stop.
    bool VisitEntries(const wxString& folderUrl, const FileInfoList& entries,
                      const std::function<bool(const FtpFileInfo&)>& visit);
    // A download walk could not get the content of the subfolder at sub:
    // logged, and the job failed unless a deeper level failed it. False.
    bool SubfolderFailed(const wxString& sub);
    // Sends the command's list after an empty transfer on the job's folder
    // and counts the folder done; false when the server refused or the job
    // must stop.
    bool RunOnJobFolder();

private:
    FtpWorkerEngine* m_engine;
};

#endif
