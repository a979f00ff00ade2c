#include "FtpWorkerThread.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include <wx/filefn.h>
#include <wx/intl.h>

#include "FtpCurlInfo.h"
#include "FtpJobTypeTable.h"
#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "PauseClock.h"
#include "ThreadPoolMsg.h"
#include "ftpWorkerCmd_INFO.h"
#include "ftpWorkerMsg.h"
#include "ftpWorkerThreadPool.h"

namespace
{
const int kIdleRounds = 20;
const unsigned long kIdleWaitMs = 75;
const std::chrono::milliseconds kPauseAfterJob(100);

// Workers yield to the user's other work, yet still run while it keeps
// every core busy: wx's lowest priority is Linux's idle class, in which a
// transfer stops whenever no core is idle.
void LowerWorkerPriority()
{
    const int kWorkerNice = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
}

// A peer that hangs up mid-write must end the transfer with an error, never
// the process: libcurl is told to leave the process's handlers alone, so a
// write on this thread that could still raise SIGPIPE finds it blocked and
// fails with EPIPE.
void BlockBrokenPipeSignal()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Where a rename's new name lands: a relative name (with or without a
// folder part) below the job's folder, as the rename sends it; a name that
// begins with "/" from the server root.
std::unique_ptr<ftpWorkerMsg> RenameProbe(const ftpWorkerMsg* job)
{
    std::unique_ptr<ftpWorkerMsg> probe(new ftpWorkerMsg(job));
    probe->silence();
    const wxString& name = job->m_fileName;
    const size_t slash = name.rfind(wxS('/'));
    if (slash == wxString::npos)
        return probe;
    wxString base = job->getRemoteUrl();
    if (name.StartsWith(wxS("/")))
    {
        const wxString& url = job->getRemoteUrl();
        const size_t schemeEnd = url.find(wxS("://"));
        const size_t authority = schemeEnd == wxString::npos ? 0 : schemeEnd + 3;
        const size_t at = url.find(wxS('@'), authority);
        const size_t hostStart = at == wxString::npos ? authority : at;
        const size_t rootEnd = url.find(wxS('/'), hostStart);
        base = rootEnd == wxString::npos ? url + wxS("/") : url.substr(0, rootEnd + 1);
    }
    // An absolute folder keeps its "/": after the host's own one it makes
    // the path absolute on the server, not relative to the login folder.
    wxString folder = name.substr(0, slash);
    if (!folder.empty())
        folder << wxS('/');
    probe->setRemoteUrl(base + folder);
    probe->m_fileName = name.substr(slash + 1);
    return probe;
}

// The server's answer about the job's target, numbered as the conflict
// result; with the information command the job records it all.
int RemoteConflict(FtpCurlInfo* connection, ftpWorkerMsg* job)
{
    if (job->m_jobType != JT_RENAME)
    {
        ftpWorkerCmdInfo info(connection);
        if (!info.Init(job, nullptr, nullptr, std::string()))
            return ftpWorkerCmdInfo::kUnknown;
        return info.GetInfo(true, nullptr, nullptr);
    }
    const std::unique_ptr<ftpWorkerMsg> probe = RenameProbe(job);
    ftpWorkerCmdBase command(connection);
    int result = ftpWorkerCmdInfo::kUnknown;
    if (command.Init(probe.get(), nullptr, nullptr, std::string()))
        result = command.RemoteFileInfo(false);
    job->setConflictResult(result);
    job->m_curlResult = probe->m_curlResult;
    return result;
}
}

FtpWorkerThread::FtpWorkerThread(ThreadPoolMsg* record, void (*onExit)(size_t, void*), void* data)
    : wxThread(wxTHREAD_JOINABLE),
      m_record(record),
      m_onExit(onExit),
      m_onExitData(data),
      m_connection(new FtpCurlInfo(record))
{
}

FtpWorkerThread::~FtpWorkerThread() = default;

FtpWorkerEngine* FtpWorkerThread::Engine() const
{
    return m_record->GetFtpWorker();
}

ThreadPool* FtpWorkerThread::Pool() const
{
    return m_record->GetThreadPool();
}

bool FtpWorkerThread::ForcedToEnd()
{
    if (m_record->mustEnd())
        FTP_LOG(TS_MESSAGE, wxS("Thread %d was *ASKED* to end."), AsInt(m_record->getId()));
    if (!TestDestroy())
        return false;
    FTP_LOG(TS_WARNING, wxS("Thread %d was *FORCED* to end."), AsInt(m_record->getId()));
    return true;
}

wxThread::ExitCode FtpWorkerThread::Entry()
{
    LowerWorkerPriority();
    BlockBrokenPipeSignal();
    m_idleRounds = 0;
    m_userAgent = Engine()->GetUserAgent();
    while (m_idleRounds < kIdleRounds)
    {
        ReleaseCurrentJob();
        m_record->setBuzy(false);
        m_connection->CleanUp();
        ++m_idleRounds;
        Pool()->GetSemaphore().WaitTimeout(kIdleWaitMs);
        if (ForcedToEnd())
            return 0;
        int lastServer = -1;
        while (FindJob())
        {
            std::optional<PauseClock::Span> working;
            working.emplace(Engine()->GetPauseClock(), PauseClock::Kind::Job);
            ftpWorkerMsg* job = m_currentJob;
            m_idleRounds = 0;
            m_record->setBuzy(true);
            if (job->m_serverId != lastServer)
            {
                lastServer = job->m_serverId;
                m_connection->CleanUp();
            }
            if (ForcedToEnd())
                return 0;
            m_connection->SetUseTempFile(job->hasOption(OF_USE_TEMP_FILE));
            m_connection->SetUseAutoPassive(job->hasOption(OF_AUTO_PASSIVE));
            if (Engine()->NeedsConfirmation(job) && !CheckConflicts(job))
            {
                ReleaseCurrentJob();
                continue;
            }
            if (ForcedToEnd())
                return 0;
            doTransfer();
            ReleaseCurrentJob();
            working.reset();
            if (ForcedToEnd())
                return 0;
            const PauseClock::Span pausing(Engine()->GetPauseClock(), PauseClock::Kind::Pause);
            Pool()->PauseUnlessEnding(kPauseAfterJob);
        }
        if (ForcedToEnd() || m_record->mustEnd())
            return 0;
    }
    m_record->setMustEnd();
    FTP_LOG(TS_MESSAGE, wxS("Thread %d ended, %d cycles remained."), AsInt(m_record->getId()),
            kIdleRounds - m_idleRounds);
    return 0;
}

void FtpWorkerThread::OnExit()
{
    m_connection.reset();
    // Taking a job may have handed this worker one it owns.
    ReleaseCurrentJob();
    // Last: the pool lets go of this worker's record here.
    if (m_onExit != nullptr)
        m_onExit(m_record->getId(), m_onExitData);
}

bool FtpWorkerThread::FindJob()
{
    // Asked to end: the jobs still queued are not run. The engine ends
    // them once its workers are gone.
    if (m_record->mustEnd())
        return false;
    if (ftpWorkerMsg* job = m_record->GetPrivateJob())
    {
        wxCriticalSectionLocker lock(*Pool()->GetCriticalSection());
        m_currentJob = job;
        m_ownedJob.reset(job);
        return true;
    }
    const int remembered = m_record->GetServerId();
    m_record->SetServerId(-1);
    // Sets the current job under the lock, together with taking its row, so
    // the job is never neither queued nor held.
    const size_t total = Pool()->GetJobFromQueue(&m_currentJob, remembered, CF_NO_CHECK, false);
    if (total == 0 || m_currentJob == nullptr)
        return false;
    ftpWorkerMsg* job = m_currentJob;
    // Read while the job is held: once its end is told, or this worker lets
    // go of it, its client may free it.
    m_currentAutoDelete = job->AutoDelete();
    if (job->m_serverId != remembered)
        m_connection->CleanUp();
    m_record->SetServerId(job->m_serverId);
    if (!job->hasListener())
    {
        // Nobody would clean it up: it leaves the jobs map and this worker
        // frees it after running it.
        Engine()->SafeCleanUp(job->m_jobNumber, true, false);
        m_ownedJob.reset(job);
    }
    return true;
}

void FtpWorkerThread::doTransfer()
{
    ftpWorkerMsg* job = m_currentJob;
    FTP_LOG(TS_MESSAGE,
            wxS("Thread %d starts on job %d: Type %d, Confirm %d, Protocol %s, ResumePos %d, ")
                wxS("Passive %d"),
            AsInt(m_record->getId()), AsInt(job->m_jobNumber), static_cast<int>(job->m_jobType),
            static_cast<int>(job->getConfirm()), FtpWorkerEngine::GetProtocolDescription(job->m_protocol),
            static_cast<int>(job->m_resumePos), job->hasOption(OF_PASSIVE) ? 1 : 0);
    if (job->getConfirm() == CF_SKIP)
        FinishJob(ST_SKIPPED);
    else
        RunJobCommand(job);
    DisposeOfJob(job);
}

void FtpWorkerThread::RunJobCommand(ftpWorkerMsg* job)
{
    const JobCommandContext context{m_connection.get(), Engine(), &FtpWorkerThread::MustEndCallBack,
                                    this, m_userAgent};
    switch (FtpJobTypeTable::Run(job, context))
    {
    case EJobRun::Succeeded:
    case EJobRun::Failed:
        // A failed command has asked for a retry before its final state.
        break;
    case EJobRun::Close:
        m_connection->CleanUp();
        FinishJob(ST_DONE);
        break;
    case EJobRun::UnknownType:
        job->m_curlResult = -1;
        job->m_resultText = wxGetTranslation(wxS("Unregnized FTP job type."));
        FinishJob(ST_ERROR);
        FTP_LOG_TEXT(TS_ERROR, wxS("Undefined job type!"));
        break;
    }
}

bool FtpWorkerThread::FinishJob(StateType finalState)
{
    ftpWorkerMsg* job = m_currentJob;
    StateType previous;
    {
        wxCriticalSectionLocker lock(*Pool()->GetCriticalSection());
        previous = job->getState();
        if (previous < ST_QUEUED || previous > ST_TRANSFERRING)
        {
            // Paused or cancelled meanwhile: let go at once, so a resume
            // queues it again instead of waiting for this worker.
            FTP_LOG(TS_VERBOSE, wxS("Thread %d lets go of job %d in state %d."),
                    AsInt(m_record->getId()), AsInt(job->m_jobNumber), static_cast<int>(previous));
            m_currentJob = nullptr;
            return false;
        }
        job->storeState(finalState);
    }
    FTP_LOG(TS_VERBOSE, wxS("Job %u state [%d] -> [%d]"), static_cast<unsigned>(job->m_jobNumber),
            static_cast<int>(previous), static_cast<int>(finalState));
    job->sendEvent();
    return true;
}

void FtpWorkerThread::ReleaseCurrentJob()
{
    {
        wxCriticalSectionLocker lock(*Pool()->GetCriticalSection());
        m_currentJob = nullptr;
    }
    m_ownedJob.reset();
}

void FtpWorkerThread::DisposeOfJob(ftpWorkerMsg* job)
{
    if (m_ownedJob)
    {
        ReleaseCurrentJob();
        return;
    }
    if (!m_currentAutoDelete)
        return;
    ReleaseCurrentJob();
    Engine()->DisposeOfJob(job);
}

bool FtpWorkerThread::CheckConflicts(ftpWorkerMsg* job)
{
    FTP_LOG(TS_VERBOSE, wxS("Thread %d checks conflicts for job %d"), AsInt(m_record->getId()),
            AsInt(job->m_jobNumber));
    if (job->m_jobType == JT_GET || (job->m_jobType == JT_POST && !job->m_localPath.empty()))
        job->setConflictResult(wxFileExists(job->m_localPath) ? 3 : 2);
    else if (job->m_jobType != JT_POST && !CheckRemoteConflict(job))
        return false;
    if (job->getConflictResult() <= 2)
        return true;
    job->setConfirm(CF_ASK);
    FTP_LOG(TS_MESSAGE, wxS("Thread %d left job %d in confirm-ASK state"), AsInt(m_record->getId()),
            AsInt(job->m_jobNumber));
    // Asked right here: no event loop would ever deliver a posted question,
    // and a job nobody answers must not wait for ever.
    wxThreadEvent event(qfEVT_WORKER_ASKCONFIRM, 0);
    event.SetInt(AsInt(job->m_jobNumber));
    event.SetPayload(job);
    Engine()->OnAskConfirm(event);
    if (job->getConfirm() != CF_ASK)
        return true;
    FtpWorkerEngine::MarkUnanswered(job);
    FinishJob(ST_ERROR);
    DisposeOfJob(job);
    return false;
}

bool FtpWorkerThread::CheckRemoteConflict(ftpWorkerMsg* job)
{
    const int result = RemoteConflict(m_connection.get(), job);
    const StateType state = job->getState();
    // The check itself may have ended the job (an SFTP home folder that
    // cannot be found), or it was paused or cancelled meanwhile.
    if (state < ST_QUEUED || state > ST_TRANSFERRING)
        return false;
    if (result != ftpWorkerCmdInfo::kFailed)
        return true;
    if (ConnectionErrorHandler(job))
        return false;
    if (job->m_resultText.empty())
        job->m_resultText = FtpWorkerEngine::ErrorMessage(job->m_curlResult);
    FinishJob(ST_ERROR);
    DisposeOfJob(job);
    return false;
}

bool FtpWorkerThread::IsRetryableResult(int curlResult)
{
    switch (curlResult)
    {
    case -1:  // found by the command itself
    case 0:   // success
    case 1:   // the protocol cannot do what the job asks
    case 2:   // initialisation
    case 21:  // a quote command failed
    case 22:  // the HTTP server answered with an error status
    case 23:  // writing a local file
    case 26:  // reading a local file
    case 27:  // out of memory
    case 42:  // aborted by the progress callback
    case 67:  // login refused
        return false;
    default:
        return true;
    }
}

bool FtpWorkerThread::ConnectionErrorHandler(ftpWorkerMsg* job)
{
    if (job == nullptr || !IsRetryableResult(job->m_curlResult))
        return false;
    m_connection->CleanUp();
    const int previous = Pool()->SetMaxThreadNumber(job->m_serverId, 1, true);
    if (previous == -1 || previous == 1)
    {
        FTP_LOG(TS_WARNING, wxS("Could not recover from connection error for job %d in thread %d."),
                AsInt(job->m_jobNumber), AsInt(m_record->getId()));
        return false;
    }
    m_record->SetServerId(-1);
    const StateType seen = job->getState();
    if (seen < ST_QUEUED || seen > ST_TRANSFERRING)
        return false;
    if (!Engine()->SafeRestoreJob(job->m_jobNumber))
        return false;
    return Pool()->AddJobToQueueFrom(job, seen);
}

bool FtpWorkerThread::RetryAfterConnectionError(void* thread)
{
    if (thread == nullptr)
        return false;
    FtpWorkerThread* worker = static_cast<FtpWorkerThread*>(thread);
    return worker->ConnectionErrorHandler(worker->m_currentJob);
}

bool FtpWorkerThread::KeepsResumedJob(void* thread, const ftpWorkerMsg* job)
{
    if (thread == nullptr)
        return false;
    FtpWorkerThread* worker = static_cast<FtpWorkerThread*>(thread);
    StateType state;
    {
        wxCriticalSectionLocker lock(*worker->Pool()->GetCriticalSection());
        if (worker->m_currentJob != job)
            return false;
        state = job->getState();
        if (state == ST_STARTED)
            return true;
        if (state != ST_PAUSED)
            return false;
        worker->m_currentJob = nullptr;
    }
    FTP_LOG(TS_VERBOSE, wxS("Thread %d lets go of job %d in state %d."),
            AsInt(worker->m_record->getId()), AsInt(job->m_jobNumber), static_cast<int>(state));
    return false;
}

bool FtpWorkerThread::MustEndCallBack(void* thread)
{
    FtpWorkerThread* worker = static_cast<FtpWorkerThread*>(thread);
    if (!worker->m_record->mustEnd() && !worker->TestDestroy())
        return false;
    FTP_LOG(TS_MESSAGE, wxS("MustEnd() called on thread %lu"),
            static_cast<unsigned long>(worker->GetId()));
    return true;
}

size_t FtpWorkerThread::GetActiveJobNumber() const
{
    return m_currentJob != nullptr ? m_currentJob->m_jobNumber : static_cast<size_t>(-1);
}

bool FtpWorkerThread::isPaused() const
{
    return m_currentJob != nullptr && m_currentJob->getState() == ST_PAUSED;
}
