#ifndef GF_FTPWORKER_FTPWORKERTHREADPOOL_H
#define GF_FTPWORKER_FTPWORKERTHREADPOOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/thread.h>

#include "DirectAccBase.h"
#include "FtpWorkerDefs.h"
#include "ThreadPoolMsg.h"

class FtpWorkerEngine;
class ftpWorkerMsg;

struct SServerThreadsInfo
{
    int allowed = 0;  // 0: not managed
    bool locked = false;
};

// The worker pool of one engine: the numbers of waiting jobs in a table of
// an in-memory database, the workers, per-server connection limits. Every
// operation runs under the engine's lock (recursive), which also guards the
// engine's jobs map, so there is no lock order to keep.
class ThreadPool
{
public:
    explicit ThreadPool(FtpWorkerEngine* engine);
    // Stops and joins every worker.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    bool Init();
    // Asks the workers to end, waits up to about 5 s for them to do so,
    // then stops the rest; joins them all. New workers are no longer
    // started, and a worker asked to end takes no more queued jobs.
    void Shutdown();
    // The pause a worker takes after each job: it ends early once the pool
    // is asked to end. False when it ended early.
    bool PauseUnlessEnding(std::chrono::milliseconds length);

    // Writes the job's row and wakes a worker. With notify the job is set
    // to ST_QUEUED first and its client told (outside the lock); a job that
    // was cancelled, paused or cleaned up meanwhile is then not queued.
    void AddJobToQueue(ftpWorkerMsg* job, bool notify);
    // As above, but only when the job is still in the state the caller saw.
    bool AddJobToQueueFrom(ftpWorkerMsg* job, StateType seen);
    int GetJobQueueCount(bool runnableOnly, int serverId);
    size_t GetJobFromQueue(ftpWorkerMsg** job, int preferredServer, ConfirmType confirm,
                           bool keepRow);
    bool GetJobFromQueue(size_t* jobNumber, ConfirmType confirm);
    int FindJobNumInQueue(int statementId, int value);
    void DelJobNumFromQueue(size_t jobNumber);
    void DeleteJobFromQueue(size_t jobNumber);
    void DeleteAllJobsFromQueue();
    int HasSpareThreadPerServer(int serverId);
    int SetMaxThreadNumber(int serverId, int allowed, bool lock);
    void SetMaxThreads(size_t maximum);
    bool JobsAvailable(int& serverId);
    // knownRunnable: the caller just queued a runnable row, so the count of
    // runnable rows (a scan of the whole queue) can be skipped.
    void ScheduleThread(bool knownRunnable = false);
    void AddThread(int serverId);
    void RemoveThread(size_t threadId);
    static void OnThreadExit(size_t threadId, void* pool);
    void ResetConnections(int serverId);
    int ActiveJobCount();
    bool IsActiveJob(size_t jobNumber, size_t* threadId);
    size_t ThreadCount();

    wxCriticalSection* GetCriticalSection() const;
    FtpWorkerEngine* GetFtpWorker() const { return m_engine; }
    wxSemaphore& GetSemaphore() { return m_semaphore; }

private:
    void InsertJobRow(ftpWorkerMsg* job, StateType before, bool notified);
    bool QueueWithNotice(ftpWorkerMsg* job, bool checkSeen, StateType seen);
    int ChooseJobNumber(int preferredServer, ConfirmType confirm);
    ftpWorkerMsg* FirstJobWithSpareConnection();
    bool IsRunnable(const ftpWorkerMsg* job);
    void PostSemaphore();
    // Joins workers that ended on their own; call without the lock.
    void ReapFinishedThreads();
    ThreadPoolMsg* FindRecord(size_t threadId);

    wxSemaphore m_semaphore{0, 0};
    std::vector<std::unique_ptr<ThreadPoolMsg>> m_threads;
    // Workers that ended on their own, joined later by another thread.
    std::vector<WorkerThreadPtr> m_finished;
    FtpWorkerEngine* m_engine;
    std::map<int, SServerThreadsInfo> m_serverThreads;
    size_t m_nextThreadId = 0;
    std::atomic<size_t> m_maxThreads{1};
    bool m_shuttingDown = false;
    bool m_shutDown = false;
    // Set once by the shutdown; the workers' pauses wait on it.
    std::mutex m_endingLock;
    std::condition_variable m_endingAsked;
    bool m_ending = false;
    DirectAccBase m_queue;
};

#endif
