/*
 * Holds the common behaviour of one queued transfer task: it builds engine jobs, follows their
 * reports and tells the task's owner about progress and the end. PreCreateJobMsg makes a job that
 * the task still owns and may adjust through myJob(), and PostCreateJobMsg then hands it to the
 * engine, so the two run in that order. Reports come back through the Handle...JobMsg methods,
 * which read the current job number set beforehand and update the job sets, running sums and
 * state. One-job tasks settle in PreHandleJobMsg, many-job tasks in PreHandleMultiJobMsg once no
 * job is active and queuing is over. Notifications and engine calls made while m_holdDepth is
 * above zero are stored instead of run, which keeps foreign code from running under the manager's
 * mutex.
 */
#include "CommTaskerDat.h"

#include <mutex>
#include <vector>

#include <wx/filename.h>
#include "CommTaskerText.h"

#include "CommTasker.h"
#include "FolderHelper.h"
#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "RemoteListing.h"
#include "ServerInfo.h"
#include "ftpWorkerCmdBase.h"
#include "qfFormat.h"

namespace
{
// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a malformed server field
// looks the same as a missing one to the callers.
wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// The expected total wins; while it is still 0 the file size stands in, so a job with total 0 and
// size 500 counts as 500.
double JobTotal(const ftpWorkerMsg* job)
{
    return job->getBytesTotal() != 0 ? job->getBytesTotal() : job->getSize();
}

// Whether a failure text tells the user anything: a code alone does not.
bool SaysSomething(const wxString& text)
{
    // One letter is enough: "550 denied" passes, while "550" or an empty text does not.
    for (const wxUniChar c : text)
        if (wxIsalpha(c))
            return true;
    return false;
}

// A failure always comes with words, even when nobody gave a reason.
wxString ReadableFailure(const wxString& text, int code)
{
    if (SaysSomething(text))
        return text;
    return wxString::Format(CT_TR("The operation failed, and neither the server nor the connection "
                                  "gave a reason (code %d)."),
                            code);
}
}

wxString CommTaskerDat::JobFailText(const ftpWorkerMsg& job)
{
    // The job's own text outranks the text for its code, even when it holds no letters; in that
    // case ReadableFailure swaps it for the general sentence with the code.
    if (!job.m_resultText.empty())
        return ReadableFailure(job.m_resultText, job.m_curlResult);
    // Code 0 is no error: its text would only say so, and log it as one.
    const wxString byCode =
        job.m_curlResult != 0 ? FtpWorkerEngine::ErrorMessage(job.m_curlResult) : wxString();
    return ReadableFailure(byCode, job.m_curlResult);
}

CommTaskerDat::CommTaskerDat(TaskType type, wxEvtHandler* handler, void* userParm)
    : m_type(type), m_handler(handler), m_userParm(userParm)
{
}

CommTaskerDat::~CommTaskerDat()
{
    // Engine() goes through m_owner, so the manager must still be alive here or the owner must
    // have been set to null. The pending job needs its own delete because it never reached the
    // engine and is in none of the job sets.
    CleanUpJobs();
    delete m_pendingJob;
}

FtpWorkerEngine* CommTaskerDat::Engine() const
{
    return m_owner ? m_owner->Engine() : nullptr;
}

void CommTaskerDat::CleanUpJobs()
{
    FtpWorkerEngine* engine = Engine();
    if (!engine)
        return;
    // Covers finished jobs as well as active ones, since m_associated keeps every number that was
    // registered. Each job is silenced before its cleanup, so that ending it does not report to a
    // task that is being destroyed.
    for (unsigned long job : m_associated)
    {
        if (ftpWorkerMsg* msg = engine->GetValidMsgByNumber(job))
            msg->silence();
        engine->SafeCleanUp(job, false, false);
    }
}

// Pure virtual in the class yet defined here, so a derived kind must override it but can still
// call this check. The server id is -1 until SetServer gives another.
bool CommTaskerDat::IsOk()
{
    return m_serverId >= 0;
}

bool CommTaskerDat::IsKorvo()
{
    return false;
}

bool CommTaskerDat::AllowAutoDelete()
{
    return m_autoDelete;
}

void CommTaskerDat::SetState(StateType state)
{
    m_state = state;
}

unsigned long CommTaskerDat::GetActiveJobCount()
{
    return m_active.size();
}

unsigned long CommTaskerDat::GetFinishedJobCount()
{
    return m_finished.size();
}

void CommTaskerDat::OnKorvoConnect(HRL_RESULTCODE, unsigned long, const wxString&) {}
void CommTaskerDat::OnKorvoTransaction(HRL_RESULTCODE, unsigned long, const wxString&) {}
void CommTaskerDat::OnKorvoFinish(HRL_RESULTCODE, unsigned long, const wxString&) {}
void CommTaskerDat::OnKorvoOutput(HRL_RESULTCODE, unsigned long, const wxString&) {}
void CommTaskerDat::OnKorvoStatus(int, unsigned long, const wxString&) {}

void CommTaskerDat::FinishAfterQueuing()
{
    // Every job of a multi-job task finished while DoRequest still queued.
    if (m_state >= ST_DONE || m_associated.empty() || !m_active.empty())
        return;
    // Without a current job, PreHandleMultiJobMsg skips registering and moving one and only adds
    // up what has already finished.
    ClearMyJob();
    PreHandleMultiJobMsg();
    if (m_state >= ST_DONE)
        NotifyStatus(-1);
}

// --- setters ---------------------------------------------------------------

void CommTaskerDat::SetRemote(const wxString& path, const wxString& name)
{
    m_remotePath = path;
    m_remoteName = name;
}

void CommTaskerDat::SetLocal(const wxString& path, const wxString& name)
{
    m_localPath = path;
    // A non-empty local path is kept with a closing separator so that a file name can be appended
    // directly: "/home/docs" becomes "/home/docs/". An empty path stays empty, because a lone
    // separator would mean the root folder.
    if (!m_localPath.empty() && !m_localPath.EndsWith(wxFileName::GetPathSeparator()))
        m_localPath += wxFileName::GetPathSeparator();
    m_localName = name;
}

void CommTaskerDat::SetServer(int serverId, int selector)
{
    m_serverId = serverId;
    m_serverSelector = selector;
}

void CommTaskerDat::SetOptions(bool includeHidden, bool autoPassive)
{
    // Both switches are set or cleared explicitly, while the other option bits keep their value.
    m_ftpOptions = includeHidden ? (m_ftpOptions | OF_SHOW_HIDDEN) : (m_ftpOptions & ~OF_SHOW_HIDDEN);
    m_ftpOptions = autoPassive ? (m_ftpOptions | OF_AUTO_PASSIVE) : (m_ftpOptions & ~OF_AUTO_PASSIVE);
}

void CommTaskerDat::AddFtpOptionFlags(int flags)
{
    m_ftpOptions |= flags;
}

void CommTaskerDat::SetSevCode(COMMTAS_RESCODE severity)
{
    // Severity only climbs: a warning that follows an error does not hide the error.
    if (severity > m_severity)
        m_severity = severity;
}

void CommTaskerDat::SetFailMessage(const wxString& text, COMMTAS_RESCODE severity)
{
    // The severity is raised before the text is looked at, so an empty or repeated text still
    // marks the task. Each text is kept once, in order of arrival, which stops many jobs with the
    // same failure from filling the message with copies.
    SetSevCode(severity);
    if (text.empty())
        return;
    for (const wxString& held : m_failTexts)
        if (held == text)
            return;
    m_failTexts.push_back(text);
}

// --- job bookkeeping ---------------------------------------------------------

void CommTaskerDat::SetMyJob(ftpWorkerMsg* job)
{
    if (job)
        SetMyJobNum(job->m_jobNumber);
    else
        ClearMyJob();
}

void CommTaskerDat::SetMyJobNum(unsigned long job)
{
    m_myJobNum = job;
    // Job number 0 is a real job, so the flag and not the number tells whether there is a current
    // one.
    m_hasMyJob = true;
}

void CommTaskerDat::ClearMyJob()
{
    m_myJobNum = 0;
    m_hasMyJob = false;
}

void CommTaskerDat::SetJobData(ftpWorkerMsg* job, const wxString& text, int replyState)
{
    // A null job clears the current job, but the reply state and text are still stored.
    SetMyJob(job);
    m_replyState = replyState;
    m_jobText = text;
}

void CommTaskerDat::SetJobDataNum(unsigned long job, const wxString& text, int replyState)
{
    SetMyJobNum(job);
    m_replyState = replyState;
    m_jobText = text;
}

ftpWorkerMsg* CommTaskerDat::myJob()
{
    // A report of another job may be handled while DoRequest prepares the
    // next one: a handler never means the job being prepared.
    if (m_pendingJob && m_holdDepth == 0)
        return m_pendingJob;
    FtpWorkerEngine* engine = Engine();
    if (!m_hasMyJob || !engine)
        return nullptr;
    // The job is looked up by number each time instead of keeping a pointer, so a job the engine
    // has dropped comes back as null. Callers have to test for that.
    return engine->GetValidMsgByNumber(m_myJobNum);
}

// Returns false both for a number that is not of this task and for a job the engine no longer
// holds; the out pointer is null in both cases. Passing null for out just asks the question.
bool CommTaskerDat::GetValidJobPointer(unsigned long job, ftpWorkerMsg** out)
{
    if (out)
        *out = nullptr;
    if (m_associated.count(job) == 0)
        return false;
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    if (out)
        *out = msg;
    return msg != nullptr;
}

unsigned long CommTaskerDat::GetClientId()
{
    FtpWorkerEngine* engine = Engine();
    // The batch number is drawn once, on first need, and then shared by the jobs of this task.
    // Without an engine the result is 0 and nothing is remembered, so a later call can still draw
    // a real number.
    if (!m_hasBatch && engine)
    {
        m_batch = engine->GetNewBatchNumber();
        m_hasBatch = true;
    }
    return m_batch;
}

void CommTaskerDat::RegisterJobNumber(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    // Safe to call repeatedly for the same job: the queued notice and the end of a job both come
    // through here, and the second call must neither count the size twice nor make a finished job
    // active again.
    if (!msg || m_associated.count(job) != 0)
        return;
    m_associated.insert(job);
    m_active.insert(job);
    m_totalBytes += msg->getSize();
    // The empty entry has to exist before RefreshJob, which ignores numbers it does not find in
    // m_figures.
    m_figures.emplace(job, JobFigures());
    RefreshJob(job);
}

void CommTaskerDat::MoveToFinished(unsigned long job)
{
    // Only an active job can become finished, so a number that was never registered does not slip
    // into the set. The refresh comes afterwards because it reads the finished flag from
    // m_finished.
    if (m_active.erase(job) != 0)
        m_finished.insert(job);
    RefreshJob(job);
}

// Adds one job's figures to the sums with sign 1 and takes them out with -1; both passes must see
// the same figures or the sums drift. Take a job of size 100, total 120 and 40 done: while active
// it adds 100 to listTotal and 120 to progressTotal. Once done it adds 120 to both, and
// progressDone gets the full 120 whatever its byte count says.
void CommTaskerDat::AddFigures(const JobFigures& figures, double sign)
{
    const double total = figures.total != 0 ? figures.total : figures.size;
    const bool done = figures.finished && figures.state == ST_DONE;
    m_sums.listTotal += sign * (figures.finished ? figures.total : figures.size);
    m_sums.listDone += sign * figures.done;
    if (done)
    {
        m_sums.speedSum += sign * figures.speed;
        m_sums.doneJobs += sign > 0 ? 1 : -1;
    }
    // A finished job that failed, was cancelled or was skipped falls out of the progress sums
    // altogether, so its missing bytes do not keep the bar from reaching the end. It stays in the
    // list sums.
    if (!figures.finished || done)
    {
        m_sums.progressTotal += sign * total;
        m_sums.progressDone += sign * (done ? total : figures.done);
    }
    // Repeated adding and subtracting of doubles can leave a small remainder; with no done job
    // left the sum is set back to exactly zero.
    if (m_sums.doneJobs == 0)
        m_sums.speedSum = 0;
}

// Replaces one job's share of the sums: the old figures are subtracted, read anew from the engine
// and added again. If the engine has dropped the job, the method returns before the subtraction,
// so its last known share remains.
void CommTaskerDat::RefreshJob(unsigned long job)
{
    const auto it = m_figures.find(job);
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine && it != m_figures.end() ? engine->GetValidMsgByNumber(job) : nullptr;
    if (!msg)
        return;
    JobFigures& figures = it->second;
    AddFigures(figures, -1);
    figures.size = msg->getSize();
    figures.total = msg->getBytesTotal();
    figures.done = msg->getBytesDone();
    figures.speed = msg->getSpeed();
    figures.state = msg->getState();
    figures.finished = m_finished.count(job) != 0;
    AddFigures(figures, 1);
    if (figures.finished && figures.state > ST_DONE_WARNING)
        m_failedFinished.insert(job);
    else
        m_failedFinished.erase(job);
}

int CommTaskerDat::GetTotalJobCount()
{
    // The count is reused while the number of associated jobs is unchanged, which also keeps it
    // steady when the engine later drops jobs. A count of 0 is worked out again on each call.
    // Folder listing and folder creation jobs are left out.
    if (m_countedJobs != 0 && m_countedFor == m_associated.size())
        return m_countedJobs;
    FtpWorkerEngine* engine = Engine();
    int count = 0;
    for (unsigned long job : m_associated)
    {
        ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
        if (msg && msg->m_jobType != JT_GETFOLDER && msg->m_jobType != JT_PUTFOLDER)
            ++count;
    }
    m_countedJobs = count;
    m_countedFor = m_associated.size();
    return count;
}

double CommTaskerDat::GetTaskSpeed()
{
    // A done task reports the speed settled at its end. Before that the result is the mean over
    // the running jobs, not their sum: two jobs at 300 and 100 give 200.
    if (m_state == ST_DONE)
        return m_speed;
    FtpWorkerEngine* engine = Engine();
    double sum = 0;
    int count = 0;
    for (unsigned long job : m_active)
    {
        ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
        if (msg && (msg->getState() == ST_STARTED || msg->getState() == ST_TRANSFERRING))
        {
            sum += msg->getSpeed();
            ++count;
        }
    }
    return count == 0 ? 0 : sum / count;
}

// --- texts -----------------------------------------------------------------

wxString CommTaskerDat::GetBatchText()
{
    return wxString::Format(wxS("%6u"), static_cast<unsigned>(m_id));
}

wxString CommTaskerDat::GetDisplayName(bool)
{
    return wxS("Implement");
}

bool CommTaskerDat::GetDisplayName(unsigned long, wxString& text)
{
    text = wxS("Implement");
    return false;
}

bool CommTaskerDat::GetDisplayDetails(unsigned long job, wxString& text)
{
    ftpWorkerMsg* msg = nullptr;
    if (!GetValidJobPointer(job, &msg))
    {
        text = CT_TR("Job is not part of this task.");
        return false;
    }
    const double done = msg->getBytesDone();
    const double total = msg->getBytesTotal();
    switch (msg->getState())
    {
    case ST_PAUSED:
        text = wxString::Format(CT_TR("Paused at %s of %s"), qfFormat::bytesToString(done, 0),
                                qfFormat::bytesToString(total, 0));
        break;
    case ST_QUEUED:
        text = CT_TR("Waiting in queue.");
        break;
    case ST_STARTED:
    case ST_TRANSFERRING:
    {
        const double ms = static_cast<double>(msg->getElapsed().GetValue());
        // Bytes per millisecond times 1000: 5000 bytes in 2000 ms give 2500 per second. A job with
        // no elapsed time yet shows 0 and avoids a division by zero.
        const double speed = ms > 0 ? done / ms * 1000.0 : 0;
        text = wxString::Format(CT_TR("%s of %s at %s/s"), qfFormat::bytesToString(done, 0),
                                qfFormat::bytesToString(total, 0),
                                qfFormat::bytesToString(speed, 0));
        break;
    }
    case ST_DONE:
        text = wxString::Format(CT_TR("%s completed"), qfFormat::bytesToString(total, 0));
        break;
    case ST_ERROR:
        text = CT_TR("Failed") + wxS(" (") + JobFailText(*msg) + wxS(")");
        break;
    case ST_KILLED:
        text = CT_TR("Cancelled");
        break;
    case ST_SKIPPED:
        text = msg->m_resultText.empty() ? CT_TR("Skipped") : msg->m_resultText;
        break;
    default:
        break;
    }
    if (msg->m_jobType == JT_GETBUF)
        text = CT_TR("(editor) ") + text;
    return true;
}

wxString CommTaskerDat::GetFailMessage()
{
    // For these two codes the message naming the remote path replaces all collected failure texts.
    if (m_resultCode == 9 || m_resultCode == 78)
        return wxString::Format(CT_TR("Connected, but could not open \"%s\". It may not exist or you "
                                  "don't have permission to open it with the protocol you are "
                                  "using."),
                                m_remotePath);
    wxString joined;
    for (size_t i = 0; i < m_failTexts.size(); ++i)
    {
        if (i != 0)
            joined += wxS("\n");
        joined += m_failTexts[i];
    }
    // Code 0 is no error: a task that did not fail has nothing to say.
    if (joined.empty() && m_resultCode != 0)
        joined = FtpWorkerEngine::ErrorMessage(m_resultCode);
    // Only a failed task is forced to have words; otherwise the joined text may be empty and is
    // returned as it is.
    const bool failed = m_state == ST_ERROR || m_severity >= COMMTAS_ERROR;
    return failed ? ReadableFailure(joined, m_resultCode) : joined;
}

bool CommTaskerDat::Success(wxString* text)
{
    // Anything above COMMTAS_NONE counts as no success, so a warning also returns false and fills
    // the text.
    if (m_severity == COMMTAS_NONE)
        return true;
    if (text)
        *text = GetFailMessage();
    return false;
}

// Returns an empty string when the address cannot be used, which is what CheckServerAddress tests
// for. Credentials are encoded so that characters such as '@' or ':' in them cannot shift the host
// part; without a user name the password is left out too. The path is appended unencoded after a
// fixed slash, so "/pub" produces two slashes in a row.
wxString CommTaskerDat::BuildUrlString(const ServerInfo* server, const wxString& path)
{
    wxString address = Utf8(server->GetUrl());
    if (address.empty())
        return wxString();
    // An address is a host name: a scheme, user information, a path or a
    // port in it would make another URL than the record says.
    if (address.Find(wxS("://")) != wxNOT_FOUND || address.Find('@') != wxNOT_FOUND)
        return wxString();
    // One closing slash is tolerated and removed first; a slash or colon found after that means a
    // path or a port, and the address is refused.
    if (address.EndsWith(wxS("/")))
        address.RemoveLast();
    if (address.Find('/') != wxNOT_FOUND || address.Find(':') != wxNOT_FOUND)
        return wxString();
    wxString credentials;
    const wxString user = Utf8(server->GetServerUser());
    if (!user.empty())
        credentials = ftpWorkerCmdBase::UrlEncodeCredential(user) + wxS(":") +
                      ftpWorkerCmdBase::UrlEncodeCredential(Utf8(server->GetServerPass())) +
                      wxS("@");
    return FtpWorkerEngine::GetProtocolStrForURL(
               static_cast<EFtpWorkerProtocols>(server->GetProtocol())) +
           wxS("://") + credentials + address + wxString::Format(wxS(":%d"), server->GetPort()) +
           wxS("/") + path;
}

bool CommTaskerDat::CheckServerAddress(const ServerInfo* server)
{
    // An empty path is enough for the test, since a usable address always yields at least the
    // scheme and the host part.
    if (!BuildUrlString(server, wxString()).empty())
        return true;
    m_resultCode = -2;
    SetFailMessage(wxString::Format(CT_TR("The server address \"%s\" is not a valid host name."),
                                    Utf8(server->GetUrl())),
                   COMMTAS_ERROR);
    return false;
}

bool CommTaskerDat::JobFileName(unsigned long job, wxString& text)
{
    ftpWorkerMsg* msg = nullptr;
    if (!GetValidJobPointer(job, &msg))
    {
        text = CT_TR("Job is not part of this task.");
        return false;
    }
    text = msg->m_fileName;
    return true;
}

bool CommTaskerDat::HandleTransferProgress()
{
    if (m_state < ST_TRANSFERRING)
        SetState(ST_TRANSFERRING);
    // The reported job is read again before the sums are copied; otherwise the notification would
    // carry the figures of the previous report.
    if (m_hasMyJob)
        RefreshJob(m_myJobNum);
    m_totalBytes = m_sums.progressTotal;
    m_transferredBytes = m_sums.progressDone;
    NotifyProgress();
    return true;
}

// --- job creation ------------------------------------------------------------

void CommTaskerDat::PreCreateJobMsg(unsigned long jobNumber, ServerInfo* server,
                                    const wxString& proxyUrl)
{
    std::unique_lock<std::recursive_mutex> lock;
    // A task has no owner until one is set, and then there is no mutex to take. The empty lock
    // simply does nothing in that case.
    if (m_owner)
        lock = std::unique_lock<std::recursive_mutex>(m_owner->Mutex());
    // A job prepared earlier but never handed over still belongs to the task and is freed here.
    delete m_pendingJob;
    m_pendingJob = new ftpWorkerMsg(jobNumber, nullptr, static_cast<FtpOptionFlags>(m_ftpOptions));
    // The server's switches are only ever added to the task's options, so they stay set for its
    // later jobs as well. The job was constructed before this merge, which is why setOptions
    // passes the full set again below.
    if (server->GetModDateUp())
        m_ftpOptions |= OF_SET_REMOTE_MTIME;
    if (server->GetModDateDown())
        m_ftpOptions |= OF_KEEP_REMOTE_MTIME;
    if (server->GetPassive())
        m_ftpOptions |= OF_PASSIVE;
    if (server->GetInsecureSwitch())
        m_ftpOptions |= OF_INSECURE_SSL;
    ftpWorkerMsg* job = m_pendingJob;
    job->setOptions(m_ftpOptions);
    job->setRemoteUrl(BuildUrlString(server, m_remotePath));
    job->m_protocol = static_cast<EFtpWorkerProtocols>(server->GetProtocol());
    job->m_fileName = m_remoteName;
    job->m_clientSubId = m_id;
    job->m_proxy = proxyUrl;
    // The job has no callback while it is being prepared; PostCreateJobMsg installs the manager's
    // one just before the job goes to the engine.
    job->setCallback(nullptr, m_userParm);
    job->m_serverId = server->GetServerId();
    job->m_transferMode = m_transferType;
    const wxString comment = Utf8(server->GetComment());
    // A server comment that begins with two dashes is handed to the job as command switches; other
    // comments have no effect here.
    if (comment.StartsWith(wxS("--")))
        job->m_commandSwitches = comment;
}

void CommTaskerDat::PostCreateJobMsg(CommTasker* manager)
{
    ftpWorkerMsg* job = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        // The owner must be set before GetClientId and Engine are called, since both reach the
        // engine through it.
        m_owner = manager;
        if (!m_pendingJob)
        {
            FTP_LOG_TEXT(TS_ERROR,
                         wxS("Just created a ftpWorkerMsg, but it has dissappear immediately!"));
            return;
        }
        job = m_pendingJob;
        // The task gives up the job here. Leaving the pointer set would let the destructor or the
        // next PreCreateJobMsg delete a job that the engine is using.
        m_pendingJob = nullptr;
        FTP_LOG(TS_MESSAGE, wxS("Adding job %u for server %d with task %d."),
                static_cast<unsigned>(job->m_jobNumber), job->m_serverId,
                static_cast<int>(job->m_jobType));
        job->setCallback(CommTasker::OnFtpFeedbackCB, manager);
        job->m_clientId = GetClientId();
    }
    FtpWorkerEngine* engine = Engine();
    if (!engine)
    {
        // Without an engine nobody takes the job over, so it is freed on the spot.
        delete job;
        return;
    }
    // AddJob reports the queued state on this thread: never under the mutex.
    RunUnlocked([engine, job] { engine->AddJob(job, true, false); });
}

// --- reports ---------------------------------------------------------------

bool CommTaskerDat::HandleQueuedFtpJobMsg()
{
    RegisterJobNumber(m_myJobNum);
    UpdateMyStats(0);
    // The state is only moved forward: a late queued notice must not pull a task back that is
    // already transferring or ended.
    if (m_state <= ST_PAUSED)
        SetState(ST_QUEUED);
    NotifyProgress();
    return true;
}

bool CommTaskerDat::HandleStartedFtpJobMsg()
{
    // A start changes nothing in the base class; the state moves to transferring with the first
    // progress report.
    return false;
}

bool CommTaskerDat::HandleProgressFtpJobMsg()
{
    UpdateMyStats(0);
    if (m_state <= ST_STARTED)
        SetState(ST_TRANSFERRING);
    NotifyProgress();
    return true;
}

bool CommTaskerDat::HandleCompletedJobMsg()
{
    // Results are stored before the notification, so whoever receives it reads the final state,
    // code and data.
    PreHandleJobMsg();
    NotifyStatus(-1);
    return true;
}

void CommTaskerDat::UpdateMyStats(int)
{
    // Describes a single current job. If there is none, or the engine has dropped it, the previous
    // figures stay.
    ftpWorkerMsg* job = m_hasMyJob ? myJob() : nullptr;
    if (!job)
        return;
    m_totalBytes = JobTotal(job);
    m_transferredBytes = job->getBytesDone();
}

// Settles a task that stands or falls with one job: code, state, speed and either the failure text
// or the data are copied while the engine still holds the job. If the job is gone, nothing
// changes.
void CommTaskerDat::PreHandleJobMsg()
{
    ftpWorkerMsg* job = m_hasMyJob ? myJob() : nullptr;
    if (!job)
        return;
    // A worker may end a job before the queued notice reached the task.
    RegisterJobNumber(m_myJobNum);
    m_resultCode = job->m_curlResult;
    SetState(job->getState());
    // A failure without a code still has its reason in the result text.
    if (m_resultCode != 0 || job->getState() == ST_ERROR)
        SetFailMessage(job->m_resultText, COMMTAS_ERROR);
    else
        m_data = job->m_resultText;
    m_speed = job->getSpeed();
    MoveToFinished(m_myJobNum);
}

void CommTaskerDat::PreHandleMultiJobMsg()
{
    if (m_hasMyJob)
    {
        // A worker may end a job before the queued notice reached the task.
        RegisterJobNumber(m_myJobNum);
        MoveToFinished(m_myJobNum);
    }
    m_totalBytes = m_sums.listTotal;
    m_transferredBytes = m_sums.listDone;
    // Mean speed of the jobs that ended well: 200 and 400 give 300. With no such job the speed is
    // 0.
    m_speed = m_sums.doneJobs == 0 ? 0 : m_sums.speedSum / m_sums.doneJobs;
    // While DoRequest still queues, more jobs are coming.
    if (GetActiveJobCount() != 0 || !m_owner || m_queuing)
    {
        if (m_state < ST_TRANSFERRING)
            SetState(ST_TRANSFERRING);
        return;
    }
    // Success is assumed first and then corrected by a failed job, if there is one.
    SetState(ST_DONE);
    FtpWorkerEngine* engine = Engine();
    // The set is ordered, so the failed job with the lowest number that the engine still holds
    // decides the state, text and code. If jobs 3 and 7 failed, only the reason of job 3 is
    // reported.
    for (unsigned long number : m_failedFinished)
    {
        ftpWorkerMsg* job = engine ? engine->GetValidMsgByNumber(number) : nullptr;
        if (!job || job->getState() <= ST_DONE_WARNING)
            continue;
        if (job->getState() > m_state)
            SetState(job->getState());
        SetFailMessage(JobFailText(*job), COMMTAS_ERROR);
        m_resultCode = job->m_curlResult;
        break;
    }
}

void CommTaskerDat::ParseDirListing(ftpWorkerMsg* job)
{
    FolderHelper* helper = FolderHelper::GetInstance();
    const bool hidden = (m_ftpOptions & OF_SHOW_HIDDEN) != 0;
    // The helper is a shared instance, so the hidden-files choice is set for each parse and not
    // assumed from the last one.
    helper->SetIncludeHidden(hidden);
    const bool web = job && (job->m_protocol == PR_HTTP || job->m_protocol == PR_HTTPS);
    if (web)
    {
        if (!helper->parseHttp(m_data, m_fileInfo))
            m_resultCode = -1000;
        return;
    }
    // An entry whose name is not UTF-8 is left out: shown, it would read as
    // its UTF-8 namesake or name nothing a request could reach. The listing
    // then counts as incomplete.
    const bool readAsUtf8 = !job || job->hasOption(OF_UTF8_TEXT);
    std::vector<wxString> notUtf8;
    const bool complete =
        RemoteListing::Parse(m_data, readAsUtf8, hidden, GetRemotePath(), m_fileInfo, &notUtf8);
    if (!complete || !notUtf8.empty())
        m_resultCode = -1000;
}

// --- cancel, pause -----------------------------------------------------------

int CommTaskerDat::CancelTransfer(unsigned long job)
{
    // The numbers are gathered under the mutex and the engine is called after it is released,
    // because engine calls may report back. The return value is the number of jobs that were asked
    // to stop; jobs past the transferring state are left alone.
    std::vector<unsigned long> stop;
    FtpWorkerEngine* engine = nullptr;
    {
        if (!m_owner)
            return 0;
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        engine = Engine();
        if (!engine)
            return 0;
        for (unsigned long number : m_active)
        {
            ftpWorkerMsg* msg = engine->GetValidMsgByNumber(number);
            if (msg && msg->getState() <= ST_TRANSFERRING && (job == kAllJobs || job == number))
                stop.push_back(number);
        }
    }
    // The engine takes it off the queue and silences it: no notice follows.
    for (unsigned long number : stop)
        engine->CancelJob(number);
    return static_cast<int>(stop.size());
}

// Works on the whole task, whatever job number is passed. The active numbers are copied under the
// mutex so that the engine calls run without it, and the result counts the jobs for which the
// engine accepted the request.
int CommTaskerDat::Pause(bool pause, unsigned long)
{
    std::vector<unsigned long> jobs;
    FtpWorkerEngine* engine = Engine();
    if (m_owner)
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        jobs.assign(m_active.begin(), m_active.end());
        SetState(ST_PAUSED);
    }
    else
        SetState(ST_PAUSED);
    int count = 0;
    for (unsigned long number : jobs)
        if (engine && (pause ? engine->PauseJob(number) : engine->ResumeJob(number)))
            ++count;
    return count;
}

// --- ready items and notifications -------------------------------------------

int CommTaskerDat::AppendReadyItem(std::unique_ptr<JobReadyInfo> item)
{
    m_ready.push_back(std::move(item));
    return static_cast<int>(m_ready.size()) - 1;
}

JobReadyInfo* CommTaskerDat::GetReadyItem(size_t index) const
{
    // The pointer remains the task's property; an index past the end gives null.
    return index < m_ready.size() ? m_ready[index].get() : nullptr;
}

void CommTaskerDat::NotifyProgress()
{
    if (m_owner)
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        // While the task is held, the notice is stored in the same queue as status notices, which
        // keeps their order. The held check comes before the listed check, so at this point
        // nothing is dropped yet.
        if (m_holdDepth > 0)
        {
            m_pending.push_back(Pending{false, static_cast<int>(m_myJobNum)});
            return;
        }
        if (!m_listed)
            return;
    }
    // Reached only after the lock above has gone out of scope, so the receiver may call back into
    // the manager. A task without an owner delivers at once.
    DeliverProgress(m_myJobNum);
}

void CommTaskerDat::NotifyStatus(int status)
{
    if (m_owner)
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        if (m_holdDepth > 0)
        {
            m_pending.push_back(Pending{true, status});
            return;
        }
        // A task that is not in the manager's list stays silent.
        if (!m_listed)
            return;
    }
    DeliverStatus(status);
}

void CommTaskerDat::RunUnlocked(std::function<void()> fn)
{
    if (m_owner)
    {
        // The lock covers only the check and the storing. The function itself runs after the
        // block, or later if the task is held, so whatever it captures must still be valid then.
        std::unique_lock<std::recursive_mutex> lock(m_owner->Mutex());
        if (m_holdDepth > 0)
        {
            m_unlocked.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void CommTaskerDat::DeliverProgress(unsigned long job)
{
    if (m_handler)
    {
        wxThreadEvent event(qfEVT_WORKER_PROGRESS);
        event.SetExtraLong(m_id);
        event.SetInt(static_cast<int>(job));
        // QueueEvent takes ownership of the clone and the handler processes it in its own event
        // loop, while the callback below runs directly on the calling thread.
        m_handler->QueueEvent(event.Clone());
    }
    if (m_progressCB)
        m_progressCB(m_id, job, m_userParm);
}

void CommTaskerDat::DeliverStatus(int status)
{
    // The callback is read before the event is queued and compared afterwards, so one that was
    // cleared or replaced in between is not called.
    const CommTaskStatusCB callback = m_statusCB;
    if (m_handler)
    {
        wxThreadEvent event(qfEVT_WORKER_STATUS);
        event.SetExtraLong(m_id);
        event.SetInt(status);
        m_handler->QueueEvent(event.Clone());
    }
    if (callback && callback == m_statusCB)
        callback(m_id, status, m_userParm);
}
