#ifndef GF_COMMTASKER_ONEJOBTASK_H
#define GF_COMMTASKER_ONEJOBTASK_H

#include <functional>
#include <memory>

#include <wx/string.h>

#include "FtpWorkerDefs.h"
#include "JobReadyInfo.h"

class CommTasker;
class CommTaskerDat;
class ServerInfo;
class ftpWorkerMsg;

// What the kinds that run one remote change share: one engine job, a
// folder entry for their item, and the item of a rename.
namespace OneJobTask
{
// Queues the one job of the task: of this type and confirm type, named by
// the remote name, with what fill adds under the manager's mutex. A task
// that is not OK is refused with a reason; false without an engine.
bool Queue(CommTasker& manager, CommTaskerDat& task, ServerInfo& server, const wxString& proxyUrl,
           FtpJobType type, ConfirmType confirm,
           const std::function<void(ftpWorkerMsg& job)>& fill = nullptr);

// Takes the completion of the task's job into the task: the job when it
// succeeded; else null, after the end was told (-1) when there was a job.
ftpWorkerMsg* TakeCompletion(CommTaskerDat& task);

// A start refused before any request: result code -2 and the reason at
// error severity (under the manager's mutex when there is one). False.
bool Refuse(CommTaskerDat& task, const wxString& reason);

// The reason for a task whose IsOk() is false.
wxString IncompleteText();

// The job did what it was sent for.
bool Succeeded(const ftpWorkerMsg& job, int resultCode);

// A ready item whose entry is a folder of this name, made now.
std::unique_ptr<JobReadyInfo> FolderItem(long taskId, const wxString& name);

// The item of a rename from currentPath to newName: "chg" named after the
// new name when both lie in the same folder (the text before the last
// "/"), else "del" with the current folder as its path. The former name
// is the current path's last component.
std::unique_ptr<JobReadyInfo> RenameItem(long taskId, const wxString& newName,
                                         const wxString& currentPath);

// folder and name with one "/" between them.
wxString Join(const wxString& folder, const wxString& name);
}

#endif
