/*
 * Runs queued jobs on a changing set of worker threads. The queue is an in-memory SQLite table
 * holding job numbers, confirm marks and server ids; the jobs themselves are looked up in the
 * engine by number. Inserting a row posts the semaphore and may add a worker, and GetJobFromQueue
 * later picks a row that its server's connection limit allows. Workers leave through OnThreadExit,
 * which parks their thread object for another thread to join. Table, worker list and limits are
 * guarded by the engine's critical section, which methods enter again while already holding it.
 */
#include "ftpWorkerThreadPool.h"

#include <algorithm>

#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerThread.h"
#include "ftpWorkerMsg.h"

namespace
{
// Keys under which the statements are compiled and later run; the registration and the call must
// use the same one.
enum QueueStatement
{
    SQL_INSERT = 2,
    SQL_DELETE = 3,
    SQL_COUNT_ALL = 4,
    SQL_COUNT_RUNNABLE = 5,
    SQL_COUNT_SERVER = 6,
    SQL_COUNT_SERVER_RUNNABLE = 7,
    SQL_FIRST_RUNNABLE = 8,
    SQL_FIRST_OF_SERVER = 9,
    SQL_FIRST_OF_OTHER_SERVER = 10,
    SQL_FIRST_WITH_CONFIRM = 11,
    SQL_SERVERS = 12,
    SQL_RUNNABLE_ROWS = 13
};

// The job number is the primary key and rows go in with INSERT OR REPLACE, so queueing a job again
// updates its row instead of adding a second one.
const wxChar kCreateTable[] =
    wxS("CREATE TABLE IF NOT EXISTS queue(jobnum INT PRIMARY KEY NOT NULL, confirm INT, ")
    wxS("serverid INT KEY);");
const wxChar kDeleteAll[] = wxS("DELETE FROM queue");
const wxChar kFirstOfServer[] =
    wxS("SELECT jobnum FROM queue WHERE confirm != 2 AND serverid = ? LIMIT 1;");
const wxChar kFirstOfOtherServer[] =
    wxS("SELECT jobnum FROM queue WHERE confirm != 2 AND serverid != ? LIMIT 1;");
const wxChar kFirstWithConfirm[] = wxS("SELECT jobnum FROM queue WHERE confirm = ? LIMIT 1;");
// Rows in queue order, for the search past a server without spare connections.
const wxChar kRunnableRows[] = wxS("SELECT jobnum, serverid FROM queue WHERE confirm != 2;");

const int kShutdownPasses = 50;
const int kShutdownPassMs = 100;

// Reads the "jobnum" of the cursor's first row; -1 when there is none.
int FirstJobNumber(const CppSQLite3Query& cursor)
{
    try
    {
        if (cursor.eof())
            return -1;
        // The column is read by name, so each statement whose cursor comes here must select
        // "jobnum".
        return cursor.getIntField("jobnum", -1);
    }
    catch (const CppSQLite3Exception&)
    {
        return -1;  // a cursor without statement: no rows
    }
}
}

ThreadPool::ThreadPool(FtpWorkerEngine* engine) : m_engine(engine)
{
    Init();
}

ThreadPool::~ThreadPool()
{
    // The workers must be gone before the queue is released, since they read it to find jobs.
    Shutdown();
    m_queue.Release();
}

wxCriticalSection* ThreadPool::GetCriticalSection() const
{
    // Sharing the engine's lock lets a row and the job it names be checked in one step.
    return m_engine->GetCriticalSection();
}

bool ThreadPool::Init()
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    if (!m_queue.Init(wxS(":memory:"), false))
        return false;
    // The later statements are compiled against this table, so it has to exist first.
    if (m_queue.ExecDML(kCreateTable) == -1 || m_queue.ExecDML(kDeleteAll) == -1)
        return false;
    m_queue.AddCompiledStatement(SQL_DELETE, wxS("DELETE FROM queue WHERE jobnum = ?"));
    m_queue.AddCompiledStatement(SQL_INSERT, wxS("INSERT OR REPLACE INTO queue VALUES ( ?, ?, ? )"));
    m_queue.AddCompiledStatement(SQL_FIRST_RUNNABLE,
                                 wxS("SELECT jobnum FROM queue WHERE confirm != 2 LIMIT 1;"));
    m_queue.AddCompiledStatement(SQL_COUNT_ALL, wxS("SELECT count(*) FROM queue;"));
    m_queue.AddCompiledStatement(SQL_COUNT_RUNNABLE,
                                 wxS("SELECT count(*) FROM queue WHERE confirm != 2;"));
    m_queue.AddCompiledStatement(SQL_COUNT_SERVER,
                                 wxS("SELECT count(*) FROM queue WHERE serverid = ?;"));
    m_queue.AddCompiledStatement(
        SQL_COUNT_SERVER_RUNNABLE,
        wxS("SELECT count(*) FROM queue WHERE serverid = ? AND confirm != 2;"));
    m_queue.AddCompiledStatement(SQL_SERVERS, wxS("SELECT DISTINCT serverid FROM queue;"));
    return true;
}

void ThreadPool::PostSemaphore()
{
    if (m_semaphore.Post() != wxSEMA_NO_ERROR)
        FTP_LOG_TEXT(TS_ERROR, wxS("Semaphore post error."));
}

void ThreadPool::AddJobToQueue(ftpWorkerMsg* job, bool notify)
{
    // Called before the lock is taken, because joining a finished thread must happen without it.
    ReapFinishedThreads();
    if (!notify)
    {
        wxCriticalSectionLocker lock(*GetCriticalSection());
        // The silent path leaves the job's state as it is and only writes the row.
        InsertJobRow(job, job->getState(), false);
        return;
    }
    QueueWithNotice(job, false, ST_QUEUED);
}

bool ThreadPool::AddJobToQueueFrom(ftpWorkerMsg* job, StateType seen)
{
    // Queues the job only if it is still in the state the caller saw; a job that has moved on
    // since then gets neither a notice nor a row.
    ReapFinishedThreads();
    return QueueWithNotice(job, true, seen);
}

bool ThreadPool::QueueWithNotice(ftpWorkerMsg* job, bool checkSeen, StateType seen)
{
    // The state-1 notice goes out before the row exists: no worker can
    // start the job (and notify state 2) ahead of it, and the client's
    // callback runs without the lock.
    StateType before;
    {
        wxCriticalSectionLocker lock(*GetCriticalSection());
        // Kept for the log line, as the state is overwritten below.
        before = job->getState();
        if (m_engine->IsParked(job))
            return false;
        if (checkSeen && !job->storeStateIf(seen, ST_QUEUED))
            return false;
        job->storeState(ST_QUEUED);
        // The pin covers the stretch without the lock, in which the client's callback runs; it is
        // taken off once the lock is held again.
        m_engine->PinJob(job);
    }
    job->sendEvent();
    wxCriticalSectionLocker lock(*GetCriticalSection());
    m_engine->UnpinJob(job);
    // Cancelled, paused or cleaned up while its client was being told.
    const bool queue = job->getState() == ST_QUEUED && !m_engine->IsParked(job);
    if (queue)
        InsertJobRow(job, before, true);
    // The answer was worked out above, so the job is not read any more after this call.
    m_engine->PurgeParkedJobs();
    return queue;
}

// Needs the lock held by the caller. The row is written first, then the semaphore wakes a waiting
// worker, and last ScheduleThread adds a worker if none is idle. A failed insert stops before
// both, so no worker is woken for a missing row.
void ThreadPool::InsertJobRow(ftpWorkerMsg* job, StateType before, bool notified)
{
    VParamList values{static_cast<int>(job->m_jobNumber), static_cast<int>(job->getConfirm()),
                      job->m_serverId};
    if (m_queue.ExecDML(SQL_INSERT, &values) == -1)
    {
        FTP_LOG(TS_WARNING, wxS("Insert/Update job %d failed."), static_cast<int>(job->m_jobNumber));
        return;
    }
    FTP_LOG(TS_MESSAGE,
            wxS("Insert/Update job %d (confirm %d, state %d) for server %d to job queue %s ")
                wxS("notification event."),
            static_cast<int>(job->m_jobNumber), static_cast<int>(job->getConfirm()),
            static_cast<int>(before), job->m_serverId, notified ? wxS("with") : wxS("WITHOUT"));
    PostSemaphore();
    // A job that still waits for an answer is not known to be runnable, so ScheduleThread counts
    // the runnable rows itself.
    ScheduleThread(job->getConfirm() != CF_ASK);
}

int ThreadPool::GetJobQueueCount(bool runnableOnly, int serverId)
{
    // -1 stands for all servers here, so jobs without a server cannot be counted apart from the
    // rest.
    if (serverId == -1)
        return m_queue.ExecScalar(runnableOnly ? SQL_COUNT_RUNNABLE : SQL_COUNT_ALL, nullptr);
    VParamList values{serverId};
    return m_queue.ExecScalar(runnableOnly ? SQL_COUNT_SERVER_RUNNABLE : SQL_COUNT_SERVER, &values);
}

int ThreadPool::FindJobNumInQueue(int statementId, int value)
{
    VParamList values;
    // A value of -1 means that the statement has no parameter to bind.
    if (value != -1)
        values.push_back(value);
    return FirstJobNumber(m_queue.ExecQuery(statementId, &values));
}

// Picks a row in falling order of preference and returns -1 when none fits. A preferred server is
// considered if it has rows or if a confirm mark is asked for; then its own first job is chosen
// while it has a connection to spare, else the first job of another server. With 2 connections
// allowed and 2 busy for server 3, the search goes to the servers other than 3. Without a usable
// preference the confirm mark decides, and last comes the first runnable row.
int ThreadPool::ChooseJobNumber(int preferredServer, ConfirmType confirm)
{
    if (preferredServer != -1
        && (GetJobQueueCount(false, preferredServer) > 0 || confirm != CF_NO_CHECK))
    {
        if (HasSpareThreadPerServer(preferredServer) > 0)
        {
            m_queue.AddCompiledStatement(SQL_FIRST_OF_SERVER, kFirstOfServer);
            return FindJobNumInQueue(SQL_FIRST_OF_SERVER, preferredServer);
        }
        m_queue.AddCompiledStatement(SQL_FIRST_OF_OTHER_SERVER, kFirstOfOtherServer);
        return FindJobNumInQueue(SQL_FIRST_OF_OTHER_SERVER, preferredServer);
    }
    if (confirm != CF_NO_CHECK)
    {
        m_queue.AddCompiledStatement(SQL_FIRST_WITH_CONFIRM, kFirstWithConfirm);
        return FindJobNumInQueue(SQL_FIRST_WITH_CONFIRM, confirm);
    }
    return FindJobNumInQueue(SQL_FIRST_RUNNABLE, -1);
}

// Walks the runnable rows past servers that are full. A row whose job no longer exists is skipped,
// not deleted, so the cursor's table does not change during the walk.
ftpWorkerMsg* ThreadPool::FirstJobWithSpareConnection()
{
    m_queue.AddCompiledStatement(SQL_RUNNABLE_ROWS, kRunnableRows);
    CppSQLite3Query cursor = m_queue.ExecQuery(SQL_RUNNABLE_ROWS, nullptr);
    // A cursor without a statement throws here and is treated as having no rows.
    try
    {
        for (; !cursor.eof(); cursor.nextRow())
        {
            if (HasSpareThreadPerServer(cursor.getIntField("serverid", -1)) < 1)
                continue;
            ftpWorkerMsg* job = m_engine->GetMsgByNumber(cursor.getIntField("jobnum", -1));
            if (job != nullptr)
                return job;
        }
    }
    catch (const CppSQLite3Exception&)
    {
    }
    return nullptr;
}

bool ThreadPool::IsRunnable(const ftpWorkerMsg* job)
{
    // The comparison relies on the order of the state values, with the active states lying between
    // these two.
    const StateType state = job->getState();
    return state >= ST_QUEUED && state <= ST_TRANSFERRING && !m_engine->IsParked(job);
}

// Hands a worker its next job, all under one lock. The result is the number of rows at the start,
// not the number left: 0 means an empty queue, while a positive number with a null job means that
// rows exist but none can be run now.
size_t ThreadPool::GetJobFromQueue(ftpWorkerMsg** job, int preferredServer, ConfirmType confirm,
                                   bool keepRow)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    *job = nullptr;
    const int total = GetJobQueueCount(false, -1);
    if (total <= 0)
        return 0;
    // Each pass either hands a job out or removes a row, so the rows bound it.
    for (int pass = 0; pass < total; ++pass)
    {
        // Chosen anew on each pass, because the pass before may have deleted the row that came
        // first.
        const int number = ChooseJobNumber(preferredServer, confirm);
        if (number < 0)
            break;
        ftpWorkerMsg* candidate = m_engine->GetMsgByNumber(static_cast<size_t>(number));
        if (candidate == nullptr)
        {
            FTP_LOG(TS_WARNING,
                    wxS("Found job %d in queue table, but the job itself has disappeared from ")
                        wxS("the jobs map."),
                    number);
            // Without this the same orphaned row would be chosen again on each pass.
            DelJobNumFromQueue(static_cast<size_t>(number));
            continue;
        }
        if (HasSpareThreadPerServer(candidate->m_serverId) < 1)
        {
            FTP_LOG(TS_MESSAGE,
                    wxS("Left job %d for server %d in queue table (preferred server was %d) ")
                        wxS("because too many connections open."),
                    number, candidate->m_serverId, preferredServer);
            // The choice above knows only the preferred server's limit, so its job may belong to
            // another server that is full. The row stays for later, and a job of a server with
            // room is looked for instead.
            candidate = FirstJobWithSpareConnection();
            if (candidate == nullptr)
                break;
        }
        // A caller that keeps the row only looks at the job, so its state is not checked.
        if (!keepRow && !IsRunnable(candidate))
        {
            // Paused, cancelled, ended or cleaned up after it was queued.
            FTP_LOG(TS_VERBOSE, wxS("Dropped job %d (state %d) from the queue."),
                    static_cast<int>(candidate->m_jobNumber),
                    static_cast<int>(candidate->getState()));
            DelJobNumFromQueue(candidate->m_jobNumber);
            continue;
        }
        *job = candidate;
        // The row goes in the same locked section that hands the job out, so two workers cannot
        // receive the same job.
        if (!keepRow)
            DelJobNumFromQueue(candidate->m_jobNumber);
        break;
    }
    return static_cast<size_t>(total);
}

// Finds just the number of the first job with the given confirm mark and leaves its row in place.
// The output is written only when true is returned.
bool ThreadPool::GetJobFromQueue(size_t* jobNumber, ConfirmType confirm)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    const int total = GetJobQueueCount(false, -1);
    if (total <= 0)
        return false;
    m_queue.AddCompiledStatement(SQL_FIRST_WITH_CONFIRM, kFirstWithConfirm);
    // One pass more than there are rows: with 2 orphaned rows, passes 0 and 1 delete them and pass
    // 2 finds nothing and returns.
    for (int pass = 0; pass <= total; ++pass)
    {
        const int number = FindJobNumInQueue(SQL_FIRST_WITH_CONFIRM, confirm);
        FTP_LOG(TS_VERBOSE, wxS("Found job %u"), static_cast<unsigned>(number));
        if (number < 0)
            return false;
        if (m_engine->GetMsgByNumber(static_cast<size_t>(number)) == nullptr)
        {
            DelJobNumFromQueue(static_cast<size_t>(number));
            continue;
        }
        *jobNumber = static_cast<size_t>(number);
        return true;
    }
    return false;
}

// For callers that already hold the lock; DeleteJobFromQueue is the entry that takes it.
void ThreadPool::DelJobNumFromQueue(size_t jobNumber)
{
    FTP_LOG(TS_VERBOSE, wxS("Removing job %u from queue."), static_cast<unsigned>(jobNumber));
    VParamList values{static_cast<int>(jobNumber)};
    m_queue.ExecDML(SQL_DELETE, &values);
}

void ThreadPool::DeleteJobFromQueue(size_t jobNumber)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    DelJobNumFromQueue(jobNumber);
}

void ThreadPool::DeleteAllJobsFromQueue()
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    // Only the rows go; workers keep the jobs they hold and those in their private queues.
    m_queue.ExecDML(kDeleteAll);
}

// Returns the connections still free for a server; zero or less means that it is full. A server
// without an entry, or with 0 allowed, is unlimited and yields 1.
int ThreadPool::HasSpareThreadPerServer(int serverId)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    const auto found = m_serverThreads.find(serverId);
    const int allowed = found == m_serverThreads.end() ? 0 : found->second.allowed;
    if (allowed == 0)
    {
        FTP_LOG(TS_VERBOSE, wxS("Thread count of server %d is not managed, allow more connections"),
                serverId);
        return 1;
    }
    int busy = 0;
    for (const auto& record : m_threads)
    {
        // A worker holding a paused job is left out: with 3 allowed and 3 workers on the server,
        // one of them paused, 3 - 2 leaves 1 free.
        if (record->GetServerId() == serverId && !record->HoldsPausedJob())
            ++busy;
    }
    return allowed - busy;
}

int ThreadPool::SetMaxThreadNumber(int serverId, int allowed, bool lock)
{
    if (serverId == -1)
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("There is no server id to reset the allowed connections"));
        return -1;
    }
    wxCriticalSectionLocker guard(*GetCriticalSection());
    // Creates the entry with its defaults if the server is not known yet.
    SServerThreadsInfo& entry = m_serverThreads[serverId];
    // Once an entry is locked this method refuses all later changes to it, including an attempt to
    // unlock it.
    if (entry.locked)
    {
        FTP_LOG(TS_WARNING,
                wxS("Prevented update to locked entry in Threads-per-server list: server %d, ")
                    wxS("allow connections %d"),
                serverId, entry.allowed);
        return -1;
    }
    const int previous = entry.allowed;
    entry.allowed = allowed;
    entry.locked = lock;
    FTP_LOG(TS_MESSAGE, wxS("Threads-per-server list update: server %d, allow connections %d %s"),
            serverId, allowed, lock ? wxS("(locked)") : wxS(""));
    return previous;
}

void ThreadPool::SetMaxThreads(size_t maximum)
{
    m_maxThreads.store(maximum);
    FTP_LOG(TS_MESSAGE, wxS("Maximum number of concurrent threads set to: %u"),
            static_cast<unsigned>(maximum));
    // A raised maximum may let a waiting job start at once. One call adds at most one worker;
    // lowering the maximum ends none.
    ScheduleThread();
}

bool ThreadPool::JobsAvailable(int& serverId)
{
    // The ids are collected first, so the cursor has been read through before the limits are
    // checked.
    std::vector<int> servers;
    CppSQLite3Query cursor = m_queue.ExecQuery(SQL_SERVERS, nullptr);
    try
    {
        for (; !cursor.eof(); cursor.nextRow())
            servers.push_back(cursor.getIntField(0, -1));
    }
    catch (const CppSQLite3Exception&)
    {
    }
    for (const int server : servers)
    {
        // The first server with room wins; the caller's variable stays untouched when there is
        // none.
        if (HasSpareThreadPerServer(server) > 0)
        {
            serverId = server;
            FTP_LOG(TS_MESSAGE, wxS("Server %d can use more threads."), server);
            return true;
        }
    }
    FTP_LOG_TEXT(TS_MESSAGE, wxS("No servers found that have jobs waiting AND can use more threads."));
    return false;
}

// Adds at most one worker, and only when jobs are runnable, no worker is idle and the limits allow
// it. It may be called with the lock already held, as InsertJobRow and OnThreadExit do.
void ThreadPool::ScheduleThread(bool knownRunnable)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    if (m_shuttingDown)
        return;
    if (!knownRunnable && GetJobQueueCount(true, -1) <= 0)
        return;
    if (m_threads.empty())
    {
        // The first worker is started without regard to the maximum or the server limits, so a
        // queue with runnable jobs does not stay without one.
        AddThread(-1);
        return;
    }
    size_t paused = 0;
    for (const auto& record : m_threads)
    {
        if (record->isWaiting())
            return;  // the idle worker takes the job
        if (record->HoldsPausedJob())
            ++paused;
    }
    // Workers holding a paused job do not count against the maximum.
    if (m_threads.size() < m_maxThreads.load() + paused)
    {
        // With a maximum of 4 and 5 workers, 2 of them holding paused jobs, 5 is below 4 + 2 and
        // another may start.
        int server = -1;
        if (JobsAvailable(server))
            AddThread(server);
    }
}

void ThreadPool::AddThread(int serverId)
{
    // Ids are counted up and not reused, so a late exit call cannot hit a newer worker's record.
    const size_t id = m_nextThreadId++;
    m_threads.emplace_back(new ThreadPoolMsg(this, id, &ThreadPool::OnThreadExit, this, serverId));
    FTP_LOG(TS_MESSAGE, wxS("Added thread %d for server %d to the pool"), static_cast<int>(id),
            serverId);
    if (m_threads.back()->execute() != wxTHREAD_NO_ERROR)
    {
        // The job stays queued; the next queued job tries again.
        FTP_LOG_TEXT(TS_ERROR, wxS("Can't create thread!"));
        // Destroys the record as well; its thread was never marked as started, so the deleter does
        // not wait for it.
        m_threads.pop_back();
    }
}

ThreadPoolMsg* ThreadPool::FindRecord(size_t threadId)
{
    for (const auto& record : m_threads)
    {
        if (record->getId() == threadId)
            return record.get();
    }
    return nullptr;
}

// Runs under the caller's lock. The thread object is moved out before the record is erased, since
// destroying the record with it would make the thread wait for itself.
void ThreadPool::RemoveThread(size_t threadId)
{
    const auto found = std::find_if(m_threads.begin(), m_threads.end(),
                                    [threadId](const std::unique_ptr<ThreadPoolMsg>& record)
                                    { return record->getId() == threadId; });
    if (found == m_threads.end())
        return;
    FTP_LOG(TS_MESSAGE, wxS("Finished thread %d removed from pool"), static_cast<int>(threadId));
    // The thread calls this on its way out: it is joined later, by another.
    m_finished.push_back((*found)->TakeThread());
    m_threads.erase(found);
}

void ThreadPool::ReapFinishedThreads()
{
    // Filled under the lock and emptied after it; destroying the pointers is what joins the
    // threads.
    std::vector<WorkerThreadPtr> finished;
    {
        wxCriticalSectionLocker lock(*GetCriticalSection());
        const wxThreadIdType self = wxThread::GetCurrentId();
        for (auto it = m_finished.begin(); it != m_finished.end();)
        {
            if (*it && (*it)->GetId() == self)
            {
                ++it;  // a thread cannot join itself
                continue;
            }
            finished.push_back(std::move(*it));
            it = m_finished.erase(it);
        }
    }
    // Joined without the lock: joining may wait on wx's own locks.
    finished.clear();
}

void ThreadPool::OnThreadExit(size_t threadId, void* data)
{
    ThreadPool* pool = static_cast<ThreadPool*>(data);
    if (pool == nullptr)
        return;
    FTP_LOG(TS_MESSAGE, wxS("Thread %d has invoked the end callback."), static_cast<int>(threadId));
    wxCriticalSectionLocker lock(*pool->GetCriticalSection());
    // Not found when Shutdown has already taken the records out of the list; the record is then no
    // longer the pool's to remove.
    const bool found = pool->FindRecord(threadId) != nullptr;
    pool->RemoveThread(threadId);
    // A job queued while the worker was on its way out still gets one.
    if (found && !pool->m_shuttingDown)
        pool->ScheduleThread();
}

// Gives each worker of the server, or each worker at all for -1, a job of type JT_CLOSE in its
// private queue. It is added at the back, where GetPrivateJob takes from, so it comes before the
// private jobs already waiting.
void ThreadPool::ResetConnections(int serverId)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    if (m_threads.empty())
        return;
    for (const auto& record : m_threads)
    {
        if (serverId != -1 && record->GetServerId() != serverId)
            continue;
        ftpWorkerMsg* job = new ftpWorkerMsg(0, nullptr, OF_PASSIVE);
        job->m_jobType = JT_CLOSE;
        job->setConfirm(CF_NO_CHECK);
        // No client knows these jobs, so they are marked to be deleted without one.
        job->SetAutoDelete();
        record->AddJob(job, false, true);
    }
    // A post cannot choose which worker it wakes, so there is one for each worker, even for those
    // that got no job.
    for (size_t i = 0; i < m_threads.size(); ++i)
        PostSemaphore();
}

int ThreadPool::ActiveJobCount()
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    // A worker holds its job from the moment it takes the job's row (both
    // change under this lock), a little before it marks itself busy.
    return static_cast<int>(std::count_if(m_threads.begin(), m_threads.end(),
                                          [](const std::unique_ptr<ThreadPoolMsg>& record)
                                          {
                                              const FtpWorkerThread* thread = record->GetThread();
                                              return !record->isWaiting()
                                                     || (thread != nullptr
                                                         && thread->GetCurrentJob() != nullptr);
                                          }));
}

bool ThreadPool::IsActiveJob(size_t jobNumber, size_t* threadId)
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    for (const auto& record : m_threads)
    {
        const FtpWorkerThread* thread = record->GetThread();
        const ftpWorkerMsg* job = thread != nullptr ? thread->GetCurrentJob() : nullptr;
        if (job != nullptr && job->m_jobNumber == jobNumber)
        {
            // The id is optional; a caller that only wants the answer passes null.
            if (threadId != nullptr)
                *threadId = record->getId();
            return true;
        }
    }
    return false;
}

size_t ThreadPool::ThreadCount()
{
    wxCriticalSectionLocker lock(*GetCriticalSection());
    return m_threads.size();
}

bool ThreadPool::PauseUnlessEnding(std::chrono::milliseconds length)
{
    std::unique_lock<std::mutex> lock(m_endingLock);
    // wait_for yields the flag, so the result is true when the whole length has passed and false
    // when the pool is ending. The predicate also makes stray wake-ups continue the wait.
    return !m_endingAsked.wait_for(lock, length, [this] { return m_ending; });
}

// Ends the pool in stages: forbid new workers, ask the present ones to end, wait a limited time,
// then stop and join those that remain. A call after a completed shutdown returns at once.
void ThreadPool::Shutdown()
{
    {
        wxCriticalSectionLocker lock(*GetCriticalSection());
        if (m_shutDown)
            return;
        // Set under the lock that ScheduleThread checks it under, so no worker is added from here
        // on.
        m_shuttingDown = true;
        FTP_LOG(TS_MESSAGE, wxS("Asking %u threads to end, %d jobs queued."),
                static_cast<unsigned>(m_threads.size()), GetJobQueueCount(false, -1));
        for (const auto& record : m_threads)
            record->setMustEnd();
    }
    {
        std::lock_guard<std::mutex> lock(m_endingLock);
        // Changed under the mutex of the pausing workers, so none can test the flag, miss the
        // signal and then sleep on.
        m_ending = true;
    }
    m_endingAsked.notify_all();
    // Workers leave the list through OnThreadExit as they end.
    int counter = 0;
    // Gives up after 51 passes of 100 ms, about 5.1 seconds, and goes on sooner once the list is
    // empty.
    while (ThreadCount() > 0 && counter++ <= kShutdownPasses)
    {
        // Wakes a worker that is blocked on the semaphore, so it can notice its must-end flag.
        PostSemaphore();
        wxThread::Sleep(kShutdownPassMs);
    }
    std::vector<std::unique_ptr<ThreadPoolMsg>> stuck;
    {
        wxCriticalSectionLocker lock(*GetCriticalSection());
        FTP_LOG(TS_VERBOSE, wxS("Killing threads: pool_size %u, loop_count %d."),
                static_cast<unsigned>(m_threads.size()), counter);
        for (const auto& record : m_threads)
            FTP_LOG(TS_WARNING, wxS("Thread %d has not respond to end request, call delete."),
                    static_cast<int>(record->getId()));
        // With the list empty, a worker that ends from now on is not found by OnThreadExit, and
        // its record stays with this method.
        stuck.swap(m_threads);
    }
    // Without the lock: a stopping worker may still need it on its way out.
    for (const auto& record : stuck)
    {
        FtpWorkerThread* thread = record->GetThread();
        if (thread != nullptr && thread->WasStarted())
            thread->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
    }
    // Frees the records together with their threads and the jobs left in their private queues.
    stuck.clear();
    // Joins the workers that ended by themselves and were parked by RemoveThread.
    ReapFinishedThreads();
    wxCriticalSectionLocker lock(*GetCriticalSection());
    // Set last, so the early return above applies only once all the stages are through.
    m_shutDown = true;
}
