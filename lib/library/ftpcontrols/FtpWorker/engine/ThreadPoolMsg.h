#ifndef GF_FTPWORKER_THREADPOOLMSG_H
#define GF_FTPWORKER_THREADPOOLMSG_H

#include <atomic>
#include <deque>
#include <memory>

#include <wx/thread.h>

class FtpWorkerEngine;
class FtpWorkerThread;
class ThreadPool;
class ftpWorkerMsg;

// Joins a started worker before freeing it.
struct WorkerThreadJoiner
{
    void operator()(FtpWorkerThread* thread) const;
};
typedef std::unique_ptr<FtpWorkerThread, WorkerThreadJoiner> WorkerThreadPtr;

// The pool's record of one worker: its thread, its private job queue, its
// waiting and must-end flags, its pool-local id and the server it works
// for. Flags that the worker reads without the lock are atomic.
class ThreadPoolMsg
{
public:
    ThreadPoolMsg(ThreadPool* pool, size_t id, void (*onExit)(size_t, void*), void* data,
                  int serverId);
    // Deletes the jobs still in the private queue; joins a thread it still
    // holds.
    ~ThreadPoolMsg();

    ThreadPoolMsg(const ThreadPoolMsg&) = delete;
    ThreadPoolMsg& operator=(const ThreadPoolMsg&) = delete;

    // Accepted unless sameServerOnly asks for this record's server and the
    // job is for another (or none).
    bool AddJob(ftpWorkerMsg* job, bool sameServerOnly, bool atBack);
    // The next job of the private queue (the one added last at the back);
    // a job that already ended leaves the queue and yields null.
    ftpWorkerMsg* GetPrivateJob();

    void setMustEnd();
    bool mustEnd() const { return m_mustEnd.load(); }
    void setBuzy(bool busy);
    bool isWaiting() const { return m_waiting.load(); }
    size_t getId() const { return m_id; }
    int GetServerId() const { return m_serverId.load(); }
    ThreadPoolMsg* SetServerId(int serverId);
    // Creates and starts the worker thread.
    wxThreadError execute();

    FtpWorkerEngine* GetFtpWorker() const;
    ThreadPool* GetThreadPool() const { return m_pool; }
    FtpWorkerThread* GetThread() const { return m_thread.get(); }
    // Hands the thread over, to be joined once it has finished.
    WorkerThreadPtr TakeThread() { return std::move(m_thread); }
    // True while its worker holds a paused job (under the pool's lock).
    bool HoldsPausedJob() const;

private:
    WorkerThreadPtr m_thread;
    ThreadPool* m_pool;
    std::deque<ftpWorkerMsg*> m_privateQueue;
    std::atomic<bool> m_mustEnd{false};
    std::atomic<bool> m_waiting{true};
    size_t m_id;
    std::atomic<int> m_serverId;
};

#endif
