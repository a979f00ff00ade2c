#ifndef GF_FTPWORKER_FTPWORKERTHREAD_H
#define GF_FTPWORKER_FTPWORKERTHREAD_H

#include <atomic>
#include <memory>
#include <string>

#include <wx/thread.h>

#include "FtpWorkerDefs.h"

class FtpCurlInfo;
class FtpWorkerEngine;
class ThreadPool;
class ThreadPoolMsg;
class ftpWorkerMsg;

// One worker of an engine's pool. Waits for work on the pool's semaphore,
// runs one job after the other on its own curl handle (kept while the
// server stays the same) and ends by itself after 20 idle rounds. Joinable:
// the pool joins it.
class FtpWorkerThread : public wxThread
{
public:
    FtpWorkerThread(ThreadPoolMsg* record, void (*onExit)(size_t, void*), void* data);
    ~FtpWorkerThread() override;

    // A command's failure on a connection (the job's curl result): drops
    // the connection, limits the job's server to one connection and queues
    // the job again for a fresh one. True when the job was queued again; the
    // caller must then leave its state alone. False when the caller ends the
    // job itself (nothing to recover, the server was already limited, or
    // the client cleaned the job up). Asked before the final state is set.
    bool ConnectionErrorHandler(ftpWorkerMsg* job);
    // The same for a command's current job, given the must-end data it was
    // started with (the worker thread; null asks nobody).
    static bool RetryAfterConnectionError(void* thread);
    // After the job's own command refused it, given the command's must-end
    // data: a job still paused is let go of at once, so that a resume
    // queues it again. True when a resume came first and set the job going
    // while this worker held it: nobody else would run it, so it runs now.
    static bool KeepsResumedJob(void* thread, const ftpWorkerMsg* job);
    // Polled by running commands.
    static bool MustEndCallBack(void* thread);

    size_t GetActiveJobNumber() const;
    bool isPaused() const;
    ThreadPoolMsg* GetThreadPoolMsg() const { return m_record; }
    // The job the worker holds; written only under the engine's lock, the
    // one a resume decides under whether the worker still holds the job.
    ftpWorkerMsg* GetCurrentJob() const { return m_currentJob; }
    bool WasStarted() const { return m_started.load(); }
    void SetStarted() { m_started.store(true); }

    static bool IsRetryableResult(int curlResult);

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    bool FindJob();
    void doTransfer();
    void RunJobCommand(ftpWorkerMsg* job);
    // True when the job may run now (no conflict, or the engine answered the
    // question); false when the job ended here.
    bool CheckConflicts(ftpWorkerMsg* job);
    // The same on the server; false also when the check failed the job.
    bool CheckRemoteConflict(ftpWorkerMsg* job);
    // Gives the held job its final state and tells the client; a job that
    // was paused or cancelled meanwhile is let go instead.
    bool FinishJob(StateType finalState);
    void ReleaseCurrentJob();
    void DisposeOfJob(ftpWorkerMsg* job);
    bool ForcedToEnd();
    FtpWorkerEngine* Engine() const;
    ThreadPool* Pool() const;

    ThreadPoolMsg* m_record;
    ftpWorkerMsg* m_currentJob = nullptr;
    // Whether the engine frees the current job after it ran, as read when
    // the job was taken.
    bool m_currentAutoDelete = false;
    // Jobs nobody else will free: found without a listener, or private.
    std::unique_ptr<ftpWorkerMsg> m_ownedJob;
    void (*m_onExit)(size_t, void*);
    void* m_onExitData;
    std::unique_ptr<FtpCurlInfo> m_connection;
    int m_idleRounds = 0;
    std::string m_userAgent;
    std::atomic<bool> m_started{false};
};

#endif
