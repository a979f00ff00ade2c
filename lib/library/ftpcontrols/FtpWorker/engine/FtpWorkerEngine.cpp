/*
 * Files client jobs by number in m_jobs, hands them to the thread pool, and pauses, resumes,
 * cancels and frees them on request. m_lock guards the maps and the pool pointer, and some methods
 * call others while holding it, so it has to be recursive. A state change made here follows one
 * pattern: change the state and pin the job under the lock, release the lock, notify the client,
 * then unpin. A record still pinned or run by a worker is not deleted but parked in m_parked, and
 * PurgeParkedJobs frees it later. Shutdown stops the workers first, then ends and deletes what is
 * left.
 */
#include "FtpWorkerEngine.h"

#include <set>
#include <vector>

#include <wx/intl.h>

#include "CAutoTransferModeManager.h"
#include "FtpInfo.h"
#include "FtpLog.h"
#include "ftpWorkerThreadPool.h"

// The entry holds a pointer to a virtual method, so a derived class that overrides OnAskConfirm is
// reached without an event table entry of its own.
wxBEGIN_EVENT_TABLE(FtpWorkerEngine, wxEvtHandler)
    wx__DECLARE_EVT1(qfEVT_WORKER_ASKCONFIRM, wxID_ANY, wxThreadEventHandler(FtpWorkerEngine::OnAskConfirm))
wxEND_EVENT_TABLE()

namespace
{
// True for states 1 to 3. ST_PAUSED is 0, so a paused job is not active here although it is below
// ST_DONE; PauseJob and EndUnfinishedJobs rely on that.
bool IsActiveState(StateType state)
{
    return state >= ST_QUEUED && state <= ST_TRANSFERRING;
}

// Takes a long because CleanUp reads the state from an event's extra long. ST_DONE_WARNING is not
// among the states accepted.
bool IsFinalState(long state)
{
    return state == ST_DONE || state == ST_ERROR || state == ST_KILLED || state == ST_SKIPPED;
}

// Marks a job that has not ended yet as cancelled, whatever another thread
// sets meanwhile; false when it had ended already.
bool Kill(ftpWorkerMsg* job, StateType* previousState = nullptr)
{
    StateType previous = job->getState();
    // A worker may change the state between the read and the store, so the store only succeeds on
    // the state just read. Example: 2 is read, a worker sets 3, the store fails, 3 is read and
    // replaced by ST_KILLED. Had the worker set 4, the loop would end and the finished job keep
    // its state.
    while (previous < ST_DONE && !job->storeStateIf(previous, ST_KILLED))
        previous = job->getState();
    if (previousState != nullptr)
        *previousState = previous;
    return previous < ST_DONE;
}

// Converting a negative double to an unsigned type is undefined, so zero and below give 0. A
// fraction is dropped: 1536.7 becomes 1536.
wxULongLong WholeBytes(double bytes)
{
    return bytes > 0 ? wxULongLong(static_cast<wxULongLong_t>(bytes)) : wxULongLong(0);
}
}

FtpWorkerEngine::FtpWorkerEngine(int /*unused*/)
{
    // Made once every member is: the pool takes the engine's lock.
    m_pool.reset(new ThreadPool(this));
}

FtpWorkerEngine::~FtpWorkerEngine()
{
    ReleaseThreads(false);
    // Read after the workers are joined, so the totals no longer change.
    FTP_LOG(TS_MESSAGE, wxS("The pauses after jobs held the workers back %.3f s, the last one %.3f s."),
            m_pauseClock.Seconds(), m_pauseClock.LatestSeconds());
    wxCriticalSectionLocker lock(m_lock);
    FTP_LOG_TEXT(TS_MESSAGE, wxS("Clear job queue and job message list"));
    deleteJobMessageMap();
}

// Gives the value before the increment, so the first number is 0. The counter is atomic and needs
// no lock.
size_t FtpWorkerEngine::GetNewJobNumber()
{
    return m_jobCounter.fetch_add(1);
}

// Gives the value after the increment, so the first batch is 1, unlike job numbers, which start at
// 0.
unsigned long FtpWorkerEngine::GetNewBatchNumber()
{
    return ++m_batchCounter;
}

// Call with the lock held. A job parked by SafeCleanUp keeps its entry in m_jobs and is found here
// too, so a caller that wants live jobs only must also check m_parked.
ftpWorkerMsg* FtpWorkerEngine::FindJob(size_t job) const
{
    const auto found = m_jobs.find(job);
    return found == m_jobs.end() ? nullptr : found->second;
}

bool FtpWorkerEngine::IsParked(const ftpWorkerMsg* job) const
{
    const auto found = m_parked.find(job->m_jobNumber);
    // The pointer is compared as well as the number, because another record may be parked under
    // the same number.
    return found != m_parked.end() && found->second == job;
}

// Held means that a notice or an engine call has pinned the record, or that a worker has its
// number. Such a record must not be deleted. The pool is null while it is being made and after
// ReleaseThreads(false).
bool FtpWorkerEngine::IsHeld(const ftpWorkerMsg* job)
{
    if (m_pinned.count(job) != 0)
        return true;
    return m_pool != nullptr && m_pool->IsActiveJob(job->m_jobNumber, nullptr);
}

// Pins are counted because several threads may use one job at once. Take the pin before releasing
// the lock, or another thread can free the record in between.
void FtpWorkerEngine::PinJob(const ftpWorkerMsg* job)
{
    ++m_pinned[job];
}

void FtpWorkerEngine::UnpinJob(const ftpWorkerMsg* job)
{
    const auto found = m_pinned.find(job);
    // The entry goes with the last pin, since IsHeld only asks whether one exists. With two pins
    // the first call leaves 1 and the job stays held; the second erases it. A job without a pin is
    // ignored.
    if (found != m_pinned.end() && --found->second <= 0)
        m_pinned.erase(found);
}

// Frees the parked records nobody holds any more. It runs at each SafeCleanUp and after pins are
// released, so a parked record waits for the next such call.
void FtpWorkerEngine::PurgeParkedJobs()
{
    for (auto it = m_parked.begin(); it != m_parked.end();)
    {
        ftpWorkerMsg* job = it->second;
        if (job != nullptr && IsHeld(job))
        {
            ++it;
            continue;
        }
        // The number may belong to another record by now, or the parked one may never have been
        // filed; only an entry for this very record is removed.
        const auto inMap = m_jobs.find(it->first);
        if (inMap != m_jobs.end() && inMap->second == job)
            m_jobs.erase(inMap);
        delete job;
        it = m_parked.erase(it);
    }
}

// Call without the lock and with the job pinned. The purge at the end may free the job, so the
// caller must not touch it afterwards.
void FtpWorkerEngine::NotifyPinned(ftpWorkerMsg* job, bool resumed)
{
    job->sendEvent();
    // Lowered only after the notice is out: the worker that waits for it then goes on, and the
    // client hears of the resume before anything later.
    if (resumed)
        job->setResumeNoticePending(false);
    wxCriticalSectionLocker lock(m_lock);
    UnpinJob(job);
    PurgeParkedJobs();
}

// Files the job and, unless noQueue is set, queues it. With lock false no lock is taken and no pin
// is made, so the caller must hold the lock already. The job's number can change here; read it
// from the record afterwards.
void FtpWorkerEngine::AddJob(ftpWorkerMsg* job, bool lock, bool noQueue)
{
    // If 7 is taken, the job gets the next counter number, and the loop repeats in case a client
    // chose that one too. Without it the older record would lose its entry and never be freed.
    auto file = [this, job]()
    {
        // Numbers a client chose itself may collide; counter numbers never do.
        while (m_jobs.count(job->m_jobNumber) != 0)
            job->m_jobNumber = GetNewJobNumber();
        m_jobs[job->m_jobNumber] = job;
    };
    if (!lock)
    {
        file();
        if (noQueue || m_pool == nullptr)
            return;
        if (EndIfAsking(job))
            job->sendEvent();
        else
            m_pool->AddJobToQueue(job, true);
        return;
    }
    StateType seen;
    bool ended = false;
    {
        wxCriticalSectionLocker guard(m_lock);
        file();
        if (noQueue || m_pool == nullptr)
            return;
        // Read under the lock and passed to the pool with the job, because the lock is released
        // before queueing and a pause or cancel may come in between.
        seen = job->getState();
        ended = EndIfAsking(job);
        // Another thread may clean the job up before it is queued: held, it
        // is parked rather than freed under this call.
        PinJob(job);
    }
    if (ended)
    {
        NotifyPinned(job);
        return;
    }
    m_pool->AddJobToQueueFrom(job, seen);
    wxCriticalSectionLocker guard(m_lock);
    UnpinJob(job);
    PurgeParkedJobs();
}

// parked is written only when the job is found, so set it beforehand. The lock is released on
// return: the pointer stays good only until somebody cleans the job up.
ftpWorkerMsg* FtpWorkerEngine::GetMsgByNumber(size_t job, bool* parked)
{
    wxCriticalSectionLocker lock(m_lock);
    ftpWorkerMsg* record = FindJob(job);
    if (record != nullptr && parked != nullptr)
        *parked = m_parked.count(job) != 0;
    return record;
}

ftpWorkerMsg* FtpWorkerEngine::GetValidMsgByNumber(size_t job)
{
    wxCriticalSectionLocker lock(m_lock);
    ftpWorkerMsg* record = FindJob(job);
    return record != nullptr && m_parked.count(job) == 0 ? record : nullptr;
}

// True when the number is no longer filed, also for an unknown one; false when the record was
// parked. With keepMsg the entry goes but the record lives on, and the caller owns it. Example:
// cleaning up job 12 while a worker runs it gives false; a call after the worker let go purges it
// first, finds nothing and gives true.
bool FtpWorkerEngine::SafeCleanUp(size_t job, bool keepMsg, bool force)
{
    ftpWorkerMsg* doomed = nullptr;
    {
        wxCriticalSectionLocker lock(m_lock);
        PurgeParkedJobs();
        ftpWorkerMsg* record = FindJob(job);
        if (record == nullptr)
            return true;
        if (!keepMsg)
        {
            // Not even force frees a record a worker or a notice still uses:
            // it is parked and freed by a later clean-up.
            (void)force;
            if (IsHeld(record))
            {
                m_parked[job] = record;
                return false;
            }
            doomed = record;
        }
        m_jobs.erase(job);
        m_parked.erase(job);
    }
    delete doomed;
    return true;
}

// A parked job counts as unknown. One that has already ended is left alone, even with cleanUp set,
// so ended jobs have to go through SafeCleanUp instead.
void FtpWorkerEngine::CancelJob(size_t job, bool cleanUp)
{
    wxCriticalSectionLocker lock(m_lock);
    ftpWorkerMsg* record = FindJob(job);
    if (record == nullptr || m_parked.count(job) != 0)
    {
        FTP_LOG(TS_WARNING,
                wxS("Tried to cancel job %u, but the job could not be found in the jobs_map."),
                static_cast<unsigned>(job));
        return;
    }
    StateType previous;
    if (!Kill(record, &previous))
        return;
    FTP_LOG(TS_MESSAGE, wxS("Canceled job %d (previous state %d)"), AsInt(job),
            static_cast<int>(previous));
    // The cancel notifies nobody, and nothing after it reaches the client.
    record->silence();
    if (m_pool != nullptr)
        m_pool->DeleteJobFromQueue(job);
    // Takes the lock a second time on this thread. If a worker still runs the job, it is parked
    // here.
    if (cleanUp)
        SafeCleanUp(job, false, false);
}

bool FtpWorkerEngine::PauseJob(size_t job)
{
    ftpWorkerMsg* record = nullptr;
    {
        wxCriticalSectionLocker lock(m_lock);
        record = FindJob(job);
        if (record == nullptr)
        {
            FTP_LOG(TS_WARNING, wxS("Can't find job %d."), AsInt(job));
            return false;
        }
        StateType previous = record->getState();
        bool paused = false;
        // Retries while the job is queued or running, as a worker may move it from 2 to 3
        // meanwhile. Jobs with protocol PR_KORVO cannot be paused, and neither can one that is
        // paused or ended already.
        while (IsActiveState(previous) && record->m_protocol != PR_KORVO)
        {
            if (record->storeStateIf(previous, ST_PAUSED))
            {
                paused = true;
                break;
            }
            previous = record->getState();
        }
        if (!paused)
        {
            FTP_LOG(TS_MESSAGE, wxS("Can't PAUSE job %d with state %d and protocol %d."), AsInt(job),
                    static_cast<int>(previous), static_cast<int>(record->m_protocol));
            return false;
        }
        FTP_LOG(TS_MESSAGE, wxS("Pausing job %d with state %d."), AsInt(job),
                static_cast<int>(previous));
        // A paused job does not stay in the queue; ResumeJob queues it again if no worker holds
        // it.
        if (m_pool != nullptr)
            m_pool->DelJobNumFromQueue(job);
        PinJob(record);
    }
    NotifyPinned(record);
    return true;
}

// A job still held by a worker only gets its state set back to ST_STARTED; otherwise it is queued
// again. True means it goes on or was queued, false that it was not paused, has ended or was
// refused.
bool FtpWorkerEngine::ResumeJob(size_t job)
{
    ftpWorkerMsg* record = nullptr;
    bool held = false;
    bool ended = false;
    {
        wxCriticalSectionLocker lock(m_lock);
        record = FindJob(job);
        // Only a paused job resumes; a finished one is not run again.
        if (record == nullptr || m_parked.count(job) != 0 || record->getState() != ST_PAUSED
            || m_pool == nullptr)
            return false;
        // Under this lock a worker either still holds the job, and goes on
        // with it, or has let go of it, and a resume queues it again.
        held = m_pool->IsActiveJob(job, nullptr);
        // Its command may end it without the lock: an ended job stays ended.
        // The pending notice is raised before the state changes, so a worker
        // that sees state 2 also sees that it must wait for the notice.
        if (held)
        {
            record->setResumeNoticePending(true);
            if (!record->storeStateIf(ST_PAUSED, ST_STARTED))
            {
                record->setResumeNoticePending(false);
                return false;
            }
        }
        else
            ended = EndIfAsking(record);
        PinJob(record);
    }
    // Two cases need a notice but no queueing: the worker goes on with the job (true), or
    // EndIfAsking has just failed it (false).
    if (held || ended)
    {
        NotifyPinned(record, held);
        return held;
    }
    // Called without the lock; the pin keeps the record alive if another thread cleans it up now.
    const bool queued = m_pool->AddJobToQueueFrom(record, ST_PAUSED);
    wxCriticalSectionLocker lock(m_lock);
    UnpinJob(record);
    PurgeParkedJobs();
    return queued;
}

// Takes the job out of the queue only; its state and its entry in m_jobs stay as they are.
void FtpWorkerEngine::RemoveFromQ(size_t job)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pool != nullptr)
        m_pool->DeleteJobFromQueue(job);
}

void FtpWorkerEngine::RemoveJobFromMap(size_t job)
{
    wxCriticalSectionLocker lock(m_lock);
    // The caller owns the record from here: a parked copy would be freed twice.
    m_jobs.erase(job);
    m_parked.erase(job);
}

// Changes nothing: it tells whether the job is filed and not parked.
bool FtpWorkerEngine::SafeRestoreJob(size_t job)
{
    wxCriticalSectionLocker lock(m_lock);
    // A parked job was cleaned up by its client: it never runs again.
    if (FindJob(job) != nullptr && m_parked.count(job) == 0)
        return true;
    FTP_LOG(TS_WARNING,
            wxS("Could not restored job %d to jobs-map. To-be-deleted queue size: %d."), AsInt(job),
            static_cast<int>(m_parked.size()));
    return false;
}

void FtpWorkerEngine::DisposeOfJob(ftpWorkerMsg* job)
{
    {
        wxCriticalSectionLocker lock(m_lock);
        // The pool may still count the calling worker's job as active, and that too leads to
        // parking. The purge copes with a record that was never in m_jobs.
        if (IsHeld(job))
        {
            // Still being notified: the purge frees it once that is over.
            m_parked[job->m_jobNumber] = job;
            return;
        }
        const auto inMap = m_jobs.find(job->m_jobNumber);
        if (inMap != m_jobs.end() && inMap->second == job)
            m_jobs.erase(inMap);
        if (IsParked(job))
            m_parked.erase(job->m_jobNumber);
    }
    delete job;
}

// Takes no lock and ignores pins, so call it with the lock held and no other thread using a job.
// The destructor does so after joining the workers.
void FtpWorkerEngine::deleteJobMessageMap()
{
    // Close jobs too: the engine's own ones never enter this map, so one
    // found here is a client's, and nobody else would free it.
    for (const auto& entry : m_jobs)
    {
        ftpWorkerMsg* job = entry.second;
        if (job == nullptr)
            continue;
        FTP_LOG(TS_VERBOSE, wxS("Delete job %d."), AsInt(entry.first));
        delete job;
    }
    m_jobs.clear();
    m_parked.clear();
    m_pinned.clear();
}

// The order matters: stop the workers, end what they left, drop the mode chooser, then replace the
// pool. With recreate false m_pool stays null, which is why the other methods test it.
void FtpWorkerEngine::ReleaseThreads(bool recreate)
{
    ThreadPool* pool = nullptr;
    {
        wxCriticalSectionLocker lock(m_lock);
        pool = m_pool.get();
    }
    // Workers may call back into the engine while they stop: the pool stays
    // reachable until all of them are joined.
    if (pool != nullptr)
        pool->Shutdown();
    EndUnfinishedJobs();
    // No worker asks for a transfer mode now; those of a new pool get a
    // fresh chooser.
    CAutoTransferModeManager::ReleaseInstance();
    // Declared outside the locked block, so the old pool is destroyed at the end of the function,
    // after the lock is released.
    std::unique_ptr<ThreadPool> old;
    {
        wxCriticalSectionLocker lock(m_lock);
        old = std::move(m_pool);
        if (recreate)
            m_pool.reset(new ThreadPool(this));
    }
}

void FtpWorkerEngine::EndUnfinishedJobs()
{
    // Collected first and notified after the lock is released; a client called from inside the
    // loop could change m_jobs under the iterator.
    std::vector<ftpWorkerMsg*> notices;
    {
        wxCriticalSectionLocker lock(m_lock);
        if (m_pool != nullptr)
            m_pool->DeleteAllJobsFromQueue();
        for (const auto& entry : m_jobs)
        {
            ftpWorkerMsg* job = entry.second;
            // Kill comes last because it changes the state: parked and paused jobs must be sorted
            // out before it. It still fails when the job ended just now, and then no notice is
            // due.
            if (job == nullptr || IsParked(job) || !IsActiveState(job->getState()) || !Kill(job))
                continue;
            FTP_LOG(TS_MESSAGE, wxS("Job %d ends with the workers."), AsInt(entry.first));
            PinJob(job);
            notices.push_back(job);
        }
    }
    for (ftpWorkerMsg* job : notices)
        NotifyPinned(job);
}

// The patterns go to the shared chooser, not into this engine. ReleaseThreads lets that instance
// go, so set them again after ReleaseThreads(true).
void FtpWorkerEngine::SetTransferExtensions(const std::vector<wxString>& patterns)
{
    CAutoTransferModeManager::GetInstance()->Init(patterns);
}

void FtpWorkerEngine::SetJobCallback(cbJobNotify callback)
{
    wxCriticalSectionLocker lock(m_lock);
    m_jobCallback = callback;
}

void FtpWorkerEngine::SetUserAgent(const std::string& agent)
{
    wxCriticalSectionLocker lock(m_lock);
    m_userAgent = agent;
}

// Returns a copy made under the lock, so a later SetUserAgent cannot change the text while the
// caller reads it.
std::string FtpWorkerEngine::GetUserAgent() const
{
    wxCriticalSectionLocker lock(m_lock);
    return m_userAgent;
}

// Ends because each pass clears the callback data of the jobs it found, so they no longer match.
// For the same reason callbackData must not be null. Example: a pass finds 3 jobs, a notice adds
// one, the next pass finds 1 and the last none; the result is 4.
size_t FtpWorkerEngine::DetachCallbacks(const void* callbackData)
{
    // A notice that runs while the owner's jobs are collected may queue
    // another job of the owner: passes go on until one finds none.
    size_t total = 0;
    for (;;)
    {
        const size_t detached = DetachCallbacksOnce(callbackData);
        if (detached == 0)
            break;
        total += detached;
    }
    return total;
}

size_t FtpWorkerEngine::DetachCallbacksOnce(const void* callbackData)
{
    std::vector<ftpWorkerMsg*> detached;
    std::vector<size_t> killed;
    {
        wxCriticalSectionLocker lock(m_lock);
        // A job parked by SafeCleanUp is in both maps. The set keeps it once, so it is pinned and
        // counted once.
        std::set<ftpWorkerMsg*> jobs;
        for (const JobMap* map : {&m_jobs, &m_parked})
        {
            for (const auto& entry : *map)
            {
                // A job silenced before (a cancel) keeps its owner: a notice
                // of it that began earlier may still run inside the owner.
                const ftpWorkerMsg* job = entry.second;
                if (job != nullptr && job->getCallbackData() == callbackData)
                    jobs.insert(entry.second);
            }
        }
        for (ftpWorkerMsg* job : jobs)
        {
            // Only jobs that had not ended are cancelled and cleaned up here. Ended ones are
            // silenced and stay filed until somebody cleans them up.
            if (Kill(job))
            {
                if (m_pool != nullptr)
                    m_pool->DeleteJobFromQueue(job->m_jobNumber);
                killed.push_back(job->m_jobNumber);
            }
            job->silence();
            // Held: nobody frees it while its notices are awaited below.
            PinJob(job);
            detached.push_back(job);
        }
    }
    // Without the engine's lock: a running notice may need it. Then the job
    // belongs to nobody, and the next pass passes it by.
    for (ftpWorkerMsg* job : detached)
    {
        // The wait comes before the callback is cleared, so a notice under way keeps its callback
        // and data until it is over.
        job->waitForNotices();
        job->setCallback(nullptr, nullptr);
    }
    {
        wxCriticalSectionLocker lock(m_lock);
        for (const ftpWorkerMsg* job : detached)
            UnpinJob(job);
        PurgeParkedJobs();
    }
    // Numbers are kept instead of pointers because the purge above may have freed a record
    // already; SafeCleanUp simply gives true for a number it does not find.
    for (const size_t number : killed)
        SafeCleanUp(number, false, false);
    if (!detached.empty())
        FTP_LOG(TS_MESSAGE, wxS("Detached %d jobs from their client (%d cancelled)."),
                static_cast<int>(detached.size()), static_cast<int>(killed.size()));
    return detached.size();
}

void FtpWorkerEngine::CancelAllJobs()
{
    bool (*callback)(void*) = nullptr;
    void* data = nullptr;
    {
        wxCriticalSectionLocker lock(m_lock);
        // Set before the callback is asked and kept even if it declines. Until IsCancelled clears
        // it, AddJobToQ refuses jobs.
        m_cancelAll = true;
        callback = m_cancelAllCallback;
        data = m_cancelAllData;
    }
    // Asked without the lock. If it returns false, no job is cancelled and no connection is reset.
    if (callback != nullptr && !callback(data))
        return;
    std::vector<ftpWorkerMsg*> notices;
    {
        wxCriticalSectionLocker lock(m_lock);
        if (m_pool != nullptr)
            m_pool->DeleteAllJobsFromQueue();
        auto it = m_jobs.begin();
        // A job killed here is pinned, so it is parked and the walk steps over it; only an unheld
        // one is freed at once. Freeing may also purge others, so the walk starts again. Example:
        // 1 runs, 2 is done. 1 is killed and parked, 2 is freed, and on the restart 1 is no longer
        // killable, so it gets no second notice.
        while (it != m_jobs.end())
        {
            ftpWorkerMsg* job = it->second;
            if (job == nullptr)
                break;
            const size_t number = it->first;
            StateType previous;
            if (Kill(job, &previous))
            {
                FTP_LOG(TS_MESSAGE, wxS("Cancel job %d (previous state %d)"), AsInt(number),
                        static_cast<int>(previous));
                PinJob(job);
                notices.push_back(job);
            }
            if (!SafeCleanUp(number, false, false))
            {
                ++it;  // parked: its entry is still there
                continue;
            }
            if (m_jobs.empty())
                break;
            it = m_jobs.begin();
        }
    }
    for (ftpWorkerMsg* job : notices)
        NotifyPinned(job);
    ResetConnections(-1);
}

void FtpWorkerEngine::ResetConnections(int serverId)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pool != nullptr)
        m_pool->ResetConnections(serverId);
}

// Affects the jobs filed now. They stay queued or go on running, and jobs added later still notify
// their clients.
void FtpWorkerEngine::SilenceAllJobs()
{
    wxCriticalSectionLocker lock(m_lock);
    for (const auto& entry : m_jobs)
    {
        if (entry.second != nullptr)
            entry.second->silence();
    }
}

int FtpWorkerEngine::PauseAllJobs(bool pause)
{
    // The numbers are copied because PauseJob and ResumeJob notify clients without the lock, and
    // those may add or remove jobs. One that vanished meanwhile is just not counted as a success.
    std::vector<size_t> numbers;
    {
        wxCriticalSectionLocker lock(m_lock);
        for (const auto& entry : m_jobs)
            numbers.push_back(entry.first);
    }
    int succeeded = 0;
    for (const size_t number : numbers)
    {
        if (pause ? PauseJob(number) : ResumeJob(number))
            ++succeeded;
    }
    return succeeded;
}

// With subId -1 the jobs of clientId are taken; with another subId only that is compared and
// clientId is ignored. The result is the number of jobs found, including those merely parked.
size_t FtpWorkerEngine::EraseClientJobs(size_t clientId, long subId)
{
    std::vector<size_t> numbers;
    {
        wxCriticalSectionLocker lock(m_lock);
        for (const auto& entry : m_jobs)
        {
            const ftpWorkerMsg* job = entry.second;
            if (job == nullptr || (subId == -1 ? job->m_clientId == clientId : job->m_clientSubId == subId))
                numbers.push_back(entry.first);
        }
    }
    for (const size_t number : numbers)
    {
        bool active = false;
        {
            wxCriticalSectionLocker lock(m_lock);
            const ftpWorkerMsg* job = FindJob(number);
            // Paused jobs count too, as 0 is below ST_DONE. The split is needed because CancelJob
            // does not clean up a job that has ended.
            active = job != nullptr && job->getState() < ST_DONE;
        }
        if (active)
            CancelJob(number, true);
        else
            SafeCleanUp(number, false, false);
    }
    return numbers.size();
}

// Goes by the state the event carries, not the record's present one: an event with ST_TRANSFERRING
// leaves the job alone.
void FtpWorkerEngine::CleanUp(size_t job, const wxThreadEvent& event)
{
    FTP_LOG(TS_MESSAGE, wxS("Cleaning up job %d"), AsInt(job));
    if (IsFinalState(event.GetExtraLong()))
        SafeCleanUp(job, false, false);
}

// Only queues; it does not file the job in m_jobs as AddJob does. False when a cancel of all jobs
// is pending, when there is no pool, or when the job failed for want of an answer; in that last
// case its client has been notified.
bool FtpWorkerEngine::AddJobToQ(ftpWorkerMsg* job)
{
    bool ended = false;
    {
        wxCriticalSectionLocker lock(m_lock);
        if (m_cancelAll || m_pool == nullptr)
            return false;
        ended = EndIfAsking(job);
        if (ended)
            PinJob(job);
    }
    if (ended)
    {
        NotifyPinned(job);
        return false;
    }
    m_pool->AddJobToQueue(job, true);
    return true;
}

bool FtpWorkerEngine::GetFromQ(size_t* job, ConfirmType confirm)
{
    wxCriticalSectionLocker lock(m_lock);
    return m_pool != nullptr && m_pool->GetJobFromQueue(job, confirm);
}

// False means that throttling skipped the update and no figures were gathered. True with
// info->valid false means that there are no jobs.
bool FtpWorkerEngine::GetInfoQ(FtpInfo* info, bool throttle)
{
    if (throttle && !info->needsRefresh(200))
        return false;
    wxCriticalSectionLocker lock(m_lock);
    if (m_jobs.empty())
    {
        info->valid = false;
        return true;
    }
    info->valid = true;
    // The loop below only adds, so the figures of the previous call have to be cleared first.
    info->reset();
    // Counts every entry, whereas a running JT_CLOSE job and one in ST_DONE_WARNING fall into no
    // group below. The groups can therefore add up to less than jobCount.
    info->jobCount = static_cast<int>(m_jobs.size());
    for (const auto& entry : m_jobs)
    {
        const ftpWorkerMsg* job = entry.second;
        if (job == nullptr)
            continue;
        switch (job->getState())
        {
        case ST_PAUSED:
            ++info->paused;
            break;
        case ST_QUEUED:
            ++info->queued;
            break;
        case ST_STARTED:
        case ST_TRANSFERRING:
        {
            if (job->m_jobType == JT_CLOSE)
                break;
            // The job has started but waits for an answer, so it is shown as paused and its bytes
            // and speed are left out.
            if (job->getConfirm() == CF_ASK && job->getConflictResult() != 2)
            {
                ++info->paused;
                break;
            }
            ++info->active;
            // The range test relies on the numbers 0 to 3 of JT_GET to JT_GETBUF3. Folder jobs (6,
            // 7 and 10) are active but add no bytes or speed.
            const bool download =
                (job->m_jobType >= JT_GET && job->m_jobType <= JT_GETBUF3)
                || (job->m_jobType == JT_POST && job->hasOption(OF_REPLY_IN_MEMORY | OF_ATTACHMENT));
            const bool upload = job->m_jobType == JT_PUT || job->m_jobType == JT_PUTBUF;
            if (download)
            {
                info->downloadDone += WholeBytes(job->getBytesDone());
                info->downloadTotal += WholeBytes(job->getBytesTotal());
                info->downloadSpeed += job->getSpeed();
            }
            else if (upload)
            {
                info->uploadDone += WholeBytes(job->getBytesDone());
                info->uploadTotal += WholeBytes(job->getBytesTotal());
                info->uploadSpeed += job->getSpeed();
            }
            break;
        }
        case ST_DONE:
            ++info->done;
            break;
        case ST_DONE_WARNING:
            break;
        case ST_ERROR:
        case ST_KILLED:
        case ST_SKIPPED:
            ++info->otherEnd;
            break;
        }
    }
    return true;
}

// Parked jobs are left out, since their client has already cleaned them up.
size_t FtpWorkerEngine::SearchJobQonClientId(size_t clientId)
{
    wxCriticalSectionLocker lock(m_lock);
    size_t count = 0;
    for (const auto& entry : m_jobs)
    {
        if (entry.second != nullptr && entry.second->m_clientId == clientId
            && m_parked.count(entry.first) == 0)
            ++count;
    }
    FTP_LOG(TS_VERBOSE, wxS("Number of jobs with client_id '%d': %d"), AsInt(clientId),
            AsInt(count));
    return count;
}

// Looks at parked jobs only: whether records of this client still wait to be freed. With exceptJob
// 0 none is left out.
bool FtpWorkerEngine::ExistsClientIDInQueue(size_t clientId, size_t exceptJob)
{
    wxCriticalSectionLocker lock(m_lock);
    for (const auto& entry : m_parked)
    {
        if (entry.second != nullptr && entry.second->m_clientId == clientId
            && (exceptJob == 0 || entry.first != exceptJob))
            return true;
    }
    return false;
}

int FtpWorkerEngine::GetJobQueueCount(bool runnableOnly)
{
    wxCriticalSectionLocker lock(m_lock);
    return m_pool != nullptr ? m_pool->GetJobQueueCount(runnableOnly, -1) : 0;
}

int FtpWorkerEngine::GetActiveJobCount()
{
    wxCriticalSectionLocker lock(m_lock);
    return m_pool != nullptr ? m_pool->ActiveJobCount() : 0;
}

bool FtpWorkerEngine::IsIdle()
{
    wxCriticalSectionLocker lock(m_lock);
    // Both counts are read under one lock hold; read apart, a job passing from the queue to a
    // worker could be missed by both. Without a pool the engine is idle.
    return m_pool == nullptr || (m_pool->GetJobQueueCount(true, -1) == 0 && m_pool->ActiveJobCount() == 0);
}

// Gives -1 when there is no pool to take the number.
int FtpWorkerEngine::SetThreadNumber(int serverId, int count)
{
    wxCriticalSectionLocker lock(m_lock);
    return m_pool != nullptr ? m_pool->SetMaxThreadNumber(serverId, count, false) : -1;
}

int FtpWorkerEngine::SetMaxThreadNumber(size_t count)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pool != nullptr)
        m_pool->SetMaxThreads(count);
    return 0;
}

// Reading clears the flag unless m_cancelCounter is above 1. With the counter at 0, the first call
// after CancelAllJobs gives true, the next false, and AddJobToQ accepts jobs again.
bool FtpWorkerEngine::IsCancelled()
{
    wxCriticalSectionLocker lock(m_lock);
    if (!m_cancelAll)
        return false;
    m_cancelAll = m_cancelCounter > 1;
    return true;
}

// Both are set under one lock hold, so CancelAllJobs never pairs a new callback with old data. A
// null callback means that nobody is asked.
void FtpWorkerEngine::SetCancelAllCallback(bool (*callback)(void*), void* data)
{
    wxCriticalSectionLocker lock(m_lock);
    m_cancelAllCallback = callback;
    m_cancelAllData = data;
}

// By default no job is checked; a derived class that wants the question asked overrides this and
// OnAskConfirm.
bool FtpWorkerEngine::NeedsConfirmation(ftpWorkerMsg* /*job*/)
{
    return false;
}

void FtpWorkerEngine::OnAskConfirm(wxThreadEvent& /*event*/)
{
}

// Sets the result only. The caller stores the end state and sees to the notice.
void FtpWorkerEngine::MarkUnanswered(ftpWorkerMsg* job)
{
    job->m_curlResult = -1;
    job->m_resultText = wxGetTranslation(
        wxS("The job waits for a confirmation that nobody can give, so it was not run."));
}

// Does not notify, because the lock is held: the caller pins the job and calls NotifyPinned, or
// sends the event itself. A job that has already ended keeps its result.
bool FtpWorkerEngine::EndIfAsking(ftpWorkerMsg* job)
{
    if (job->getConfirm() != CF_ASK)
        return false;
    // Not queued yet: no worker changes its state meanwhile.
    if (job->getState() >= ST_DONE)
        return false;
    FTP_LOG(TS_WARNING, wxS("Job %d waits for a confirmation nobody asks for: ended."),
            AsInt(job->m_jobNumber));
    // The result is written before the state, so that whoever sees ST_ERROR finds the text already
    // set.
    MarkUnanswered(job);
    job->storeState(ST_ERROR);
    return true;
}
