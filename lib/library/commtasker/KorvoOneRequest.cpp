/*
 * Sends one request to the hosting client and turns the client's reports into the end of the task.
 * Send copies the names under the manager's mutex and calls the client without it. Later each
 * report goes through TakeReport, which uses Classify to end a failed task by Fail, leave it
 * waiting, or tell the kind to build an item for Succeed.
 */
#include "KorvoOneRequest.h"

#include <mutex>

#include "CommTasker.h"
#include "CommTaskerDat.h"
#include "Harrowline.h"
#include "OneJobTask.h"
#include "ServerInfo.h"

namespace KorvoOneRequest
{
wxString Names::Entry() const
{
    return OneJobTask::Join(remotePath, remoteName);
}

bool Send(CommTasker& manager, const ServerInfo& server, CommTaskerDat& task,
          const std::function<int(Harrowline& client, const Names& names)>& send)
{
    // Without a name a removal would take the whole folder.
    if (!task.IsOk())
        return OneJobTask::Refuse(task, OneJobTask::IncompleteText());
    Names names;
    {
        std::lock_guard<std::recursive_mutex> lock(manager.Mutex());
        // The owner is set before the request goes out, because reports may arrive while send is
        // still running.
        task.SetOwner(&manager);
        names = Names{task.GetServerSelector(), task.GetId(), task.GetRemotePath(),
                      task.GetRemoteName(), task.GetLocalName()};
    }
    // Without a client the task gets no message or result code; the caller sees only false.
    Harrowline* client = manager.GetKorvoEngine(server.GetServerId());
    if (!client)
        return false;
    const int result = send(*client, names);
    if (result >= 0)
        return true;
    std::lock_guard<std::recursive_mutex> lock(manager.Mutex());
    task.SetResultCode(-4);
    task.SetFailMessage(client->DescribeError(result), COMMTAS_ERROR);
    return false;
}

Report Classify(const CommTaskerDat& task)
{
    const int replyState = task.GetReplyState();
    // Failure is tested first, so a task at error severity is never taken for a success, even when
    // the reply state has reached HRL_READY.
    if (task.GetSevCode() >= COMMTAS_ERROR || replyState == HRL_DOWNLOADING)
        return Report::Failure;
    // The connect callback's success carries no text of its own.
    if (replyState == HRL_CONNECTED && task.GetJobText().empty())
        return Report::Success;
    if (replyState >= HRL_READY)
        return Report::Success;
    return Report::Other;
}

bool TakeReport(CommTaskerDat& task)
{
    switch (Classify(task))
    {
    case Report::Failure:
        Fail(task);
        return false;
    case Report::Other:
        return false;
    case Report::Success:
        break;
    }
    return true;
}

void Fail(CommTaskerDat& task)
{
    // In this state the job text is the failure reason, so it is kept as data and message; other
    // failures keep the message they already have.
    if (task.GetReplyState() == HRL_DOWNLOADING)
    {
        task.SetData(task.GetJobText());
        task.SetFailMessage(task.GetJobText(), COMMTAS_ERROR);
    }
    task.SetSevCode(COMMTAS_ERROR);
    task.SetState(ST_ERROR);
    task.NotifyStatus(-1);
}

void Succeed(CommTaskerDat& task, std::unique_ptr<JobReadyInfo> item)
{
    // A state that is already final is not overwritten, though the item is still added.
    if (task.GetState() < ST_DONE)
        task.SetState(ST_DONE);
    // The item is appended before the notification, which carries its index.
    task.NotifyStatus(task.AppendReadyItem(std::move(item)));
}

bool TakeUnhandled(CommTaskerDat& task, HRL_RESULTCODE code, unsigned long job,
                   const wxString& text)
{
    if (code != HRL_RC_UNHANDLED)
        return false;
    task.SetJobDataNum(job, text, -1);
    // The error severity must be set before the completion handler runs, so that Classify reports
    // a failure.
    task.SetFailMessage(text, COMMTAS_ERROR);
    task.HandleCompletedJobMsg();
    return true;
}
}
