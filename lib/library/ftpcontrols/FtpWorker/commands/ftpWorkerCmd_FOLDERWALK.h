#ifndef GF_FTPWORKER_FTPWORKERCMDFOLDERWALK_H
#define GF_FTPWORKER_FTPWORKERCMDFOLDERWALK_H

#include <functional>
#include <vector>

#include "FtpFileInfo.h"
#include "ftpWorkerCmdBase.h"

class FtpWorkerEngine;

// What the commands that walk a folder tree share: the engine that takes
// their file jobs (none for the removal), the stop between two entries,
// the last request on the job's folder that ends a walk, and the entries
// left out because their names are not UTF-8.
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
    // Notes entries the walk left out because their names are not UTF-8,
    // by their paths shown as ISO-8859-1.
    void NoteNotUtf8(const std::vector<wxString>& shownPaths);
    // False, with the job failed by text for the first entry left out, when
    // there was one: the rest went, the job must not end as if all had.
    bool CarriedEveryName(wxString (*text)(const wxString& shownPath));

private:
    FtpWorkerEngine* m_engine;
    std::vector<wxString> m_notUtf8;
};

#endif
