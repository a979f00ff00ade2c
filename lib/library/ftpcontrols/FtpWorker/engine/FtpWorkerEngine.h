#ifndef GF_FTPWORKER_FTPWORKERENGINE_H
#define GF_FTPWORKER_FTPWORKERENGINE_H

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "FtpWorkerDefs.h"
#include "PauseClock.h"
#include "ftpWorkerMsg.h"

class FtpInfo;
class ThreadPool;

// The front of the transfer engine. It owns every job from AddJob until
// SafeCleanUp, queues jobs in its worker pool and lets clients pause,
// resume, cancel and clean up jobs by number.
//
// One recursive lock guards the jobs maps and the pool. Clients are never
// called back while it is held: notices go out after it is released, and a
// job being notified counts as held, so a clean-up from any thread parks it
// instead of freeing it under the notifier.
class FtpWorkerEngine : public wxEvtHandler
{
public:
    explicit FtpWorkerEngine(int unused);
    // Joins the workers first, then deletes the remaining jobs.
    ~FtpWorkerEngine() override;

    FtpWorkerEngine(const FtpWorkerEngine&) = delete;
    FtpWorkerEngine& operator=(const FtpWorkerEngine&) = delete;

    size_t GetNewJobNumber();
    unsigned long GetNewBatchNumber();
    void AddJob(ftpWorkerMsg* job, bool lock = true, bool noQueue = false);
    ftpWorkerMsg* GetMsgByNumber(size_t job, bool* parked = nullptr);
    // Null for unknown and for parked jobs.
    ftpWorkerMsg* GetValidMsgByNumber(size_t job);
    bool SafeCleanUp(size_t job, bool keepMsg = false, bool force = false);
    void CancelJob(size_t job, bool cleanUp = false);
    bool PauseJob(size_t job);
    bool ResumeJob(size_t job);
    void RemoveFromQ(size_t job);
    void RemoveJobFromMap(size_t job);
    bool SafeRestoreJob(size_t job);
    void deleteJobMessageMap();
    void ReleaseThreads(bool recreate);
    void SetJobCallback(cbJobNotify callback);
    void SetUserAgent(const std::string& agent);
    // File-name patterns ("*.html;*.txt") of the files that automatic mode
    // transfers as ASCII.
    void SetTransferExtensions(const std::vector<wxString>& patterns);
    std::string GetUserAgent() const;
    static wxString ErrorMessage(int code);
    static wxString GetProtocolStrForURL(EFtpWorkerProtocols protocol);
    static wxString GetProtocolDescription(EFtpWorkerProtocols protocol);

    // The owner of callbackData lets go of its jobs: those still queued or
    // running are cancelled and cleaned up, every one is silenced, and a
    // notice to the owner running now on another thread is waited for.
    // Once this returns no callback reaches the owner through the engine.
    // Call it without a lock that the owner's callbacks take. The number
    // of jobs let go.
    size_t DetachCallbacks(const void* callbackData);
    void CancelAllJobs();
    void ResetConnections(int serverId);
    void SilenceAllJobs();
    int PauseAllJobs(bool pause);
    size_t EraseClientJobs(size_t clientId, long subId);
    void CleanUp(size_t job, const wxThreadEvent& event);
    bool AddJobToQ(ftpWorkerMsg* job);
    bool GetFromQ(size_t* job, ConfirmType confirm);
    bool GetInfoQ(FtpInfo* info, bool throttle);
    size_t SearchJobQonClientId(size_t clientId);
    bool ExistsClientIDInQueue(size_t clientId, size_t exceptJob);
    int GetJobQueueCount(bool runnableOnly);
    int GetActiveJobCount();
    // Nothing runnable is queued and no worker holds a job, read together:
    // every notice of a job that ran has gone out.
    bool IsIdle();
    int SetThreadNumber(int serverId, int count);
    int SetMaxThreadNumber(size_t count);
    bool IsCancelled();
    void SetCancelAllCallback(bool (*callback)(void*), void* data);
    int GetProtocolsCount() const { return 8; }

    // Whether a worker checks the job's target before running it.
    virtual bool NeedsConfirmation(ftpWorkerMsg* job);
    // The question about a job whose target exists (int: job number,
    // payload: the job). Called on the worker thread without the lock; the
    // answer is the job's confirm mark: CF_NONE or CF_RESUME runs the job,
    // CF_SKIP skips it. A question left at CF_ASK ends the job as failed.
    virtual void OnAskConfirm(wxThreadEvent& event);
    // Ends a job whose question nobody answered: its result says why.
    static void MarkUnanswered(ftpWorkerMsg* job);

    // The time the workers' pause after each job held the engine back.
    PauseClock& GetPauseClock() { return m_pauseClock; }
    double GetPausedSeconds() const { return m_pauseClock.Seconds(); }

    wxCriticalSection* GetCriticalSection() { return &m_lock; }
    ThreadPool* GetThreadPool() const { return m_pool.get(); }

    // Bookkeeping for the pool and the workers; call with the lock held.
    bool IsHeld(const ftpWorkerMsg* job);
    bool IsParked(const ftpWorkerMsg* job) const;
    void PinJob(const ftpWorkerMsg* job);
    void UnpinJob(const ftpWorkerMsg* job);
    void PurgeParkedJobs();
    // A worker is done with a job that nobody else frees (auto-delete).
    void DisposeOfJob(ftpWorkerMsg* job);

private:
    typedef std::map<size_t, ftpWorkerMsg*> JobMap;

    // Tells the client about a state the engine set under its lock, then
    // lets go of the pin taken for it. resumed: the notice is a resume's,
    // which its worker waits for.
    void NotifyPinned(ftpWorkerMsg* job, bool resumed = false);
    // A job queued while it waits for an answer would wait for ever (no
    // worker takes it, nothing asks the client): it fails at once instead.
    // Call with the lock held; true when the job ended and wants its notice.
    bool EndIfAsking(ftpWorkerMsg* job);
    ftpWorkerMsg* FindJob(size_t job) const;
    // Once the workers are gone, a job still queued, or stopped while it
    // ran, would wait for ever: it ends as cancelled and its client is
    // told, as CancelAllJobs tells it. A paused job stays paused.
    void EndUnfinishedJobs();
    // One pass of DetachCallbacks over the jobs not yet silenced.
    size_t DetachCallbacksOnce(const void* callbackData);

    mutable wxCriticalSection m_lock;
    // Before the pool: its workers count into it until they are joined.
    PauseClock m_pauseClock;
    JobMap m_jobs;
    std::atomic<unsigned long> m_batchCounter{0};
    int m_cancelCounter = 0;
    bool m_cancelAll = false;
    bool (*m_cancelAllCallback)(void*) = nullptr;
    void* m_cancelAllData = nullptr;
    std::unique_ptr<ThreadPool> m_pool;
    cbJobNotify m_jobCallback = nullptr;
    JobMap m_parked;
    // Jobs whose notice is going out right now, with a count each.
    std::map<const ftpWorkerMsg*, int> m_pinned;
    std::atomic<size_t> m_jobCounter{0};
    std::string m_userAgent;

    wxDECLARE_EVENT_TABLE();
};

#endif
