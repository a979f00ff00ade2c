/*
 * Turns the hosting client's reports into task state, ready items and notifications. The report
 * handlers store code, job and text on the task, and most then go through HandleCompletedJobMsg,
 * which either appends an item and notifies with its index, or settles the state and notifies with
 * -1 once the task has ended. Counts and speed are pulled from the client's progress data and kept
 * in the task, because the client has nothing to tell after a stop. The transaction report starts
 * the transfer clock, and the finish report takes the last speed from it and resets it.
 */
#include "CommTaskerDat_KORVO.h"

#include <algorithm>
#include <mutex>

#include <wx/filename.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "SProgressData.h"
#include "ftpWorkerMsg.h"

namespace
{
// The text before the first "/", or the whole text.
wxString FirstSegment(const wxString& path)
{
    return path.BeforeFirst('/');
}

// The text after the first "/"; empty without one.
wxString AfterFirstSegment(const wxString& path)
{
    const int slash = path.Find('/');
    return slash == wxNOT_FOUND ? wxString() : path.Mid(static_cast<size_t>(slash) + 1);
}

const int kTimedOut = 28;  // libcurl's CURLE_OPERATION_TIMEDOUT

bool ClockRuns(const wxDateTime& clock)
{
    // Zero is the mark for a stopped clock. It has to be tested apart, since a wxDateTime of zero
    // is a valid date.
    return clock.IsValid() && clock.GetValue() != 0;
}
}

CommTaskerDat_KORVO::CommTaskerDat_KORVO(TaskType type, wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(type, handler, userParm)
{
}

CommTaskerDat_KORVO::~CommTaskerDat_KORVO() = default;

bool CommTaskerDat_KORVO::IsKorvo()
{
    return true;
}

Harrowline* CommTaskerDat_KORVO::KorvoClient() const
{
    // The -1 stands where DoRequest of the derived tasks passes a server id.
    return m_owner ? m_owner->GetKorvoEngine(-1) : nullptr;
}

bool CommTaskerDat_KORVO::ReadProgress(SProgressData& out) const
{
    Harrowline* client = KorvoClient();
    if (!client)
        return false;
    // The output is overwritten even when the result is false, so callers must test the result
    // before they use it.
    out = client->GetProgressData();
    // A client without a transaction (or after a stop) has nothing to tell.
    return out.fileCount != 0 || out.bytesTotal != 0 || out.bytesDone != 0;
}

// Phase 0 only refreshes the numbers, 1 also starts the clock, 2 also stops it. When the client
// has no data nothing changes, so the last known counts are not replaced by zeros.
void CommTaskerDat_KORVO::UpdateMyStats(int phase)
{
    SProgressData progress;
    if (!ReadProgress(progress))
        return;
    SetStats(static_cast<double>(progress.bytesTotal), static_cast<double>(progress.bytesDone));
    // Files done so far: 10 files with 3 left count as 7.
    m_itemsCounted = progress.fileCount - progress.filesLeft;
    if (phase == 1)
    {
        // The close of the transaction is reported the same way: the clock
        // keeps the start of the transfer, not of the close.
        if (!ClockRuns(m_transferClock))
        {
            m_transferClock = wxDateTime::UNow();
            SetSpeed(0);
        }
    }
    else if (phase == 2)
    {
        // Must run before the clock is reset: it stores the final speed, which later calls return
        // once the clock stands still.
        GetTaskSpeed();
        m_transferClock = wxDateTime(wxLongLong(0));
    }
}

double CommTaskerDat_KORVO::GetTaskSpeed()
{
    if (!ClockRuns(m_transferClock))
        return GetSpeed();
    const wxLongLong elapsedMs = (wxDateTime::UNow() - m_transferClock).GetMilliseconds();
    const long long ms = elapsedMs.GetValue();
    // The wall clock may have been set back, or no full millisecond has passed. The stored speed
    // is returned then, which also keeps a zero out of the division.
    if (ms <= 0)
        return GetSpeed();
    // Whole seconds once one has passed; within the first, the milliseconds.
    const double seconds = ms >= 1000 ? static_cast<double>(ms / 1000) : ms / 1000.0;
    // With 5000 bytes, 2500 ms count as 2 seconds and give 2500 per second, while 500 ms count as
    // 0.5 and give 10000.
    SetSpeed(GetTransferredBytes() / seconds);
    return GetSpeed();
}

unsigned long CommTaskerDat_KORVO::GetActiveJobCount()
{
    SProgressData progress;
    // A negative count would turn into a huge number in the unsigned result, so it is reported as
    // 0.
    if (!ReadProgress(progress) || progress.fileCount < 0)
        return 0;
    return static_cast<unsigned long>(progress.fileCount);
}

unsigned long CommTaskerDat_KORVO::GetFinishedJobCount()
{
    const unsigned long counted = m_itemsCounted > 0 ? static_cast<unsigned long>(m_itemsCounted) : 0;
    // The list of finished numbers can lag behind the files the client counted, as
    // RegisterJobNumber passes over some jobs. With 2 numbers listed and 7 files counted the
    // result is 7.
    return std::max<unsigned long>(GetFinishedJobNums().size(), counted);
}

int CommTaskerDat_KORVO::GetTotalJobCount()
{
    return std::max(static_cast<int>(GetAssociatedJobNums().size()), m_itemsCounted);
}

void CommTaskerDat_KORVO::RegisterJobNumber(unsigned long job)
{
    // Only the client's jobs left to the caller are the task's to clean up.
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    if (!msg || !msg->hasOption(OF_KEEP_JOB))
        return;
    CommTaskerDat::RegisterJobNumber(job);
}

wxString CommTaskerDat_KORVO::GetFailMessage()
{
    // This result code replaces whatever message was stored with advice the user can act on.
    if (GetResultCode() == HRL_ERR_NOT_CONNECTED)
        return CT_TR("The program failed to connect to your Korvo account. Please verify the user "
                     "name and password that you have entered. Click on the link below if you "
                     "forgot your password.");
    return CommTaskerDat::GetFailMessage();
}

// The job number is ignored, as the whole task is cancelled. Returns 1 when the task was marked
// killed, 0 without an owner or client, and then the state is left alone.
int CommTaskerDat_KORVO::CancelTransfer(unsigned long)
{
    if (!m_owner)
        return 0;
    Harrowline* client = KorvoClient();
    if (!client)
        return 0;
    // Relies on the order of the task types: those after TT_PUTBUF are marked killed without
    // stopping the client's sync.
    if (GetTaskType() <= TT_PUTBUF)
        client->StopCurrentSync(m_owner->RollbackKorvoTransaction(), GetId());
    // Locked only after the client call, which must not run under this lock.
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    SetState(ST_KILLED);
    return 1;
}

void CommTaskerDat_KORVO::EndDownloadFailed(const wxString& text)
{
    // The first failure wins: a later report for a task that has ended changes nothing and sends
    // no second -1.
    if (GetState() >= ST_DONE)
        return;
    SetFailMessage(text, COMMTAS_ERROR);
    SetState(ST_ERROR);
    // The function below captures copies of the owner and id instead of this, so it does not
    // depend on the task still being there when it runs.
    CommTasker* owner = m_owner;
    const long id = GetId();
    // A client call: after the manager let go of its mutex, before the -1.
    RunUnlocked(
        [owner, id]()
        {
            Harrowline* client = owner ? owner->GetKorvoEngine(-1) : nullptr;
            if (client)
                client->StopCurrentSync(false, id);
        });
    NotifyStatus(-1);
}

bool CommTaskerDat_KORVO::EndOnDownloadFailure(HRL_RESULTCODE code, unsigned long job,
                                               const wxString& text)
{
    if (code != HRL_RC_ERROR)
        return false;
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    // Set before EndDownloadFailed, which notifies the owner, so the code is in place when the -1
    // goes out. A job the engine no longer finds gives 0.
    SetResultCode(msg ? msg->m_curlResult : 0);
    SetJobDataNum(job, wxString(), -1);
    EndDownloadFailed(text);
    return true;
}

bool CommTaskerDat_KORVO::HandleQueuedFtpJobMsg()
{
    if (HasMyJob())
        RegisterJobNumber(myJobNum());
    UpdateMyStats(0);
    return true;
}

bool CommTaskerDat_KORVO::HandleProgressFtpJobMsg()
{
    UpdateMyStats(0);
    // Only the early states move on, so a late progress report cannot bring an ended task back to
    // transferring.
    if (GetState() <= ST_STARTED)
        SetState(ST_TRANSFERRING);
    NotifyProgress();
    return true;
}

// Strips the leading segments both paths share. Task path "/site/docs/sub/" gives the base
// "docs/sub/", and item path "/docs/sub/a.txt" loses "docs" and then "sub", which leaves "a.txt".
// The first character of both is dropped unseen, so both must start with "/".
wxString CommTaskerDat_KORVO::RelativeItemPath(const wxString& taskPath, const wxString& itemPath)
{
    // The task's path without its leading account segment.
    wxString base = AfterFirstSegment(taskPath.Mid(1));
    wxString rest = itemPath.Mid(1);
    // Whole segments are compared, so "doc" does not match "docs". At the first difference the
    // rest stays as it is: "/other/a.txt" gives "other/a.txt".
    while (!base.empty() && !rest.empty() && FirstSegment(base) == FirstSegment(rest))
    {
        base = AfterFirstSegment(base);
        rest = AfterFirstSegment(rest);
    }
    return rest;
}

void CommTaskerDat_KORVO::UpdateFileListEntry(const JobReadyInfo* item)
{
    if (!item || item->GetUploadedName().empty())
        return;
    const wxString full = wxFileName(item->GetSourcePath(), item->entry.GetName()).GetFullPath();
    for (FtpFileInfo& entry : GetFileInfoList())
    {
        // Only an exact match of the full path counts, and the first one ends the search, so a
        // second entry of the same name stays unchanged.
        if (entry.GetName() == full)
        {
            entry.SetAssignedName(item->GetUploadedName());
            return;
        }
    }
}

bool CommTaskerDat_KORVO::HandleCompletedJobMsg()
{
    std::unique_ptr<JobReadyInfo> item;
    // Job text that does not parse as a valid item is treated like no text at all, and the report
    // then goes to the branch that settles the state.
    if (!GetJobText().empty())
    {
        item.reset(new JobReadyInfo(GetJobText()));
        if (item->IsValid())
            item->SetPath(RelativeItemPath(GetRemotePath(), item->Path()));
        else
            item.reset();
    }
    UpdateFileListEntry(item.get());
    if (!item)
    {
        // A reply of the running transaction (a manifest page): its end
        // comes with the finished report, whatever failed on the way.
        if (GetReplyState() >= HRL_MANIFEST_SENT && GetState() < ST_DONE)
            return true;
        // May leave the state open, for instance on an OK code with no warning or error, which is
        // why the state is tested again before the -1.
        EndByResultCode();
        // A -1 tells the owner the task ended; before that it would only mislead.
        if (GetState() >= ST_DONE)
            NotifyStatus(-1);
        return true;
    }
    // Both are copied now, because the item is moved into the ready list on the way to its index.
    const int errorCode = item->GetErrorCode();
    const wxString errorText = item->GetErrorDescription();
    const int index = AppendReadyItem(std::move(item));
    if (HasMyJob())
        MoveToFinished(myJobNum());
    // A failed item leaves its message with error severity but does not end the task, so the
    // remaining items can still arrive.
    if (errorCode != 0)
        SetFailMessage(errorText, COMMTAS_ERROR);
    NotifyStatus(index);
    return true;
}

void CommTaskerDat_KORVO::EndByResultCode()
{
    switch (GetResultCode())
    {
    // Success alone does not set a final state here; only the severity gathered so far can turn it
    // into an error or a warning.
    case HRL_RC_OK:
        if (GetSevCode() == COMMTAS_ERROR)
            SetState(ST_ERROR);
        else if (GetSevCode() == COMMTAS_WARNING)
            SetState(ST_DONE_WARNING);
        break;
    // A close never replaces a final state that was set earlier.
    case HRL_RC_CLOSED:
        if (GetState() < ST_DONE)
            SetState(ST_DONE);
        break;
    case HRL_RC_PASSTHROUGH:
        SetState(ST_ERROR);
        break;
    case HRL_RC_UNHANDLED:
        SetState(ST_DONE_WARNING);
        SetFailMessage(GetJobText(), COMMTAS_WARNING);
        break;
    case HRL_RC_ERROR:
    case HRL_RC_BAD_REPLY:
        SetFailMessage(GetJobText(), COMMTAS_ERROR);
        SetState(ST_ERROR);
        break;
    // Any code not named above counts as a failure. The result code may also be a libcurl result,
    // stored by OnKorvoOutput.
    default:
        SetState(ST_ERROR);
        break;
    }
}

// --- the hosting client's reports, routed here by the manager ---------------

void CommTaskerDat_KORVO::OnKorvoConnect(HRL_RESULTCODE code, unsigned long job,
                                         const wxString& text)
{
    if (code == HRL_RC_ERROR)
    {
        SetFailMessage(text, COMMTAS_ERROR);
        SetJobDataNum(job, text, 0);
    }
    else if (code == HRL_RC_OK)
    {
        SetJobDataNum(job, wxString(), HRL_CONNECTED);
    }
    else
    {
        // Other codes name no job of this task.
        return;
    }
    HandleCompletedJobMsg();
}

void CommTaskerDat_KORVO::OnKorvoTransaction(HRL_RESULTCODE code, unsigned long,
                                             const wxString& text)
{
    SetData(text);
    SetResultCode(code);
    // Comes after the text and code are stored and starts the transfer clock if it is not running
    // yet.
    UpdateMyStats(1);
}

void CommTaskerDat_KORVO::OnKorvoFinish(HRL_RESULTCODE code, unsigned long, const wxString& text)
{
    if (code == HRL_RC_CLOSED)
    {
        // The warning flag is raised by an unhandled output report, so one such notice during the
        // transfer makes a normal close end as done with warning.
        if (GetState() < ST_DONE)
            SetState(GetWarningFlag() ? ST_DONE_WARNING : ST_DONE);
    }
    else
    {
        // No answer in time: the result libcurl gives a request that times
        // out, so the owner tells it from a failure the service replied.
        if (code == HRL_RC_TIMEOUT)
            SetResultCode(kTimedOut);
        SetState(ST_ERROR);
        SetFailMessage(m_owner ? m_owner->CleanMessage(text) : text, COMMTAS_ERROR);
    }
    // Before the -1, so that the owner finds the final counts and speed when it is told of the
    // end.
    UpdateMyStats(2);
    NotifyStatus(-1);
}

void CommTaskerDat_KORVO::OnKorvoStatus(int clientState, unsigned long job, const wxString& text)
{
    SetJobDataNum(job, text, clientState);
    HandleCompletedJobMsg();
}

void CommTaskerDat_KORVO::OnKorvoOutput(HRL_RESULTCODE code, unsigned long job,
                                        const wxString& text)
{
    FtpWorkerEngine* engine = Engine();
    // Null when the engine no longer has the job; the cases below then use result 0 or treat the
    // report as plain progress.
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    switch (code)
    {
    case HRL_RC_PASSTHROUGH:
        // The text is kept as job text, so that HandleCompletedJobMsg can read a ready item from
        // it.
        SetJobDataNum(job, text, -1);
        HandleCompletedJobMsg();
        break;
    case HRL_RC_UNHANDLED:
    {
        // The notice becomes an item of its own and the task goes on; the flag is read when the
        // finish report comes.
        SetWarningFlag(true);
        std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
        item->SetType("warning");
        item->SetError(2, text);
        item->entry.SetSlugId(1);
        NotifyStatus(AppendReadyItem(std::move(item)));
        break;
    }
    case HRL_RC_ERROR:
        SetResultCode(msg ? msg->m_curlResult : 0);
        // The empty text makes HandleCompletedJobMsg find no item and settle the state from the
        // result code instead.
        SetJobDataNum(job, wxString(), -1);
        SetFailMessage(text, COMMTAS_ERROR);
        HandleCompletedJobMsg();
        break;
    case HRL_RC_ITEM_DONE:
        SetResultCode(msg ? msg->m_curlResult : 0);
        SetJobDataNum(job, wxString(), -1);
        HandleCompletedJobMsg();
        break;
    case HRL_RC_PROGRESS:
        SetJobDataNum(job, text, -1);
        // The state of the engine's job, not that of the task, picks the handler.
        if (msg && msg->getState() == ST_STARTED)
            HandleStartedFtpJobMsg();
        else if (msg && msg->getState() == ST_QUEUED)
            HandleQueuedFtpJobMsg();
        else
            HandleProgressFtpJobMsg();
        break;
    case HRL_RC_FEEDBACK:
        SetJobData(nullptr, text, -1);
        HandleCompletedJobMsg();
        break;
    case HRL_RC_DOWNLOAD_DONE:
        HandleCompletedJobMsg();
        break;
    default:
        break;
    }
}
