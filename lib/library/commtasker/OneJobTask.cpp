/*
 * Carries tasks that consist of a single engine job from start to completion. Queue checks the
 * task, has it create the job under a new number, fills the job under the manager's mutex and then
 * lets the task post it; TakeCompletion later judges the outcome. The other functions build the
 * items and paths such tasks need.
 */
#include "OneJobTask.h"

#include <mutex>

#include <wx/datetime.h>

#include "CommTasker.h"
#include "CommTaskerDat.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "ServerInfo.h"
#include "ftpWorkerMsg.h"

namespace OneJobTask
{
bool Queue(CommTasker& manager, CommTaskerDat& task, ServerInfo& server, const wxString& proxyUrl,
           FtpJobType type, ConfirmType confirm, const std::function<void(ftpWorkerMsg& job)>& fill)
{
    // Without a name a removal would work on the folder itself.
    if (!task.IsOk())
        return Refuse(task, IncompleteText());
    FtpWorkerEngine* engine = manager.Engine();
    if (!engine)
        return false;
    task.PreCreateJobMsg(engine->GetNewJobNumber(), &server, proxyUrl);
    {
        std::lock_guard<std::recursive_mutex> lock(manager.Mutex());
        // Relies on PreCreateJobMsg having created the job; fill runs last and can override the
        // fields set here.
        ftpWorkerMsg& job = *task.myJob();
        job.m_jobType = type;
        job.m_fileName = task.GetRemoteName();
        job.setConfirm(confirm);
        if (fill)
            fill(job);
    }
    task.PostCreateJobMsg(&manager);
    return true;
}

bool Refuse(CommTaskerDat& task, const wxString& reason)
{
    // Stays empty for a task without an owner, which is then changed unlocked. The mutex is
    // recursive, so a caller may already hold it.
    std::unique_lock<std::recursive_mutex> lock;
    if (task.GetOwner())
        lock = std::unique_lock<std::recursive_mutex>(task.GetOwner()->Mutex());
    task.SetResultCode(-2);
    task.SetFailMessage(reason, COMMTAS_ERROR);
    return false;
}

wxString IncompleteText()
{
    return CT_TR("The task is incomplete: its server or the name of the remote entry is missing.");
}

ftpWorkerMsg* TakeCompletion(CommTaskerDat& task)
{
    task.PreHandleJobMsg();
    ftpWorkerMsg* job = task.HasMyJob() ? task.myJob() : nullptr;
    if (!job || Succeeded(*job, task.GetResultCode()))
        return job;
    task.NotifyStatus(-1);
    return nullptr;
}

bool Succeeded(const ftpWorkerMsg& job, int resultCode)
{
    // The range relies on the order of the state enum: a state between the two also counts as
    // success.
    return resultCode == 0 && job.getState() >= ST_DONE && job.getState() <= ST_DONE_WARNING;
}

std::unique_ptr<JobReadyInfo> FolderItem(long taskId, const wxString& name)
{
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(taskId));
    item->entry.Init(name, wxULongLongNative(0), wxDateTime::Now(), true, false, -1, false);
    return item;
}

std::unique_ptr<JobReadyInfo> RenameItem(long taskId, const wxString& newName,
                                         const wxString& currentPath)
{
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(taskId));
    const wxString folder = currentPath.BeforeLast('/');
    // From "/a/x" to "/a/y" gives "chg" with the name "y"; to "/b/y" gives "del" with the path
    // "/a". The former name is "x" both times.
    if (newName.BeforeLast('/') == folder)
    {
        item->SetType("chg");
        item->entry.SetName(newName.AfterLast('/'));
    }
    else
    {
        item->SetType("del");
        item->SetPath(folder);
    }
    item->SetOrgName(currentPath.AfterLast('/'));
    return item;
}

wxString Join(const wxString& folder, const wxString& name)
{
    // An empty folder gives "b" for the name "b", not "/b".
    if (folder.empty() || folder.EndsWith(wxS("/")))
        return folder + name;
    return folder + wxS("/") + name;
}
}
