#ifndef GF_TESTS_TRANSFER_TRANSFERTESTSUPPORT_H
#define GF_TESTS_TRANSFER_TRANSFERTESTSUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FtpWorkerEngine.h"
#include "TempFolder.h"
#include "ftpWorkerThreadPool.h"
#include "ftpWorkerMsg.h"

namespace transfertest
{

// The trace log of this test process: a fresh file with verbose output on,
// started before the first test and released after the last.
std::string LogPath();

// The log lines written after it was made.
class LogCapture
{
public:
    LogCapture();
    std::vector<std::string> Lines() const;
    size_t Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) != 0; }
    // Waits (bounded) until a line holding text appears.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit, size_t count = 1) const;
    // The first line after this capture began holding the text, or "".
    std::string FirstWith(const std::string& text) const;
    // Index of the first line holding text, -1 when none.
    long IndexOf(const std::string& text) const;

private:
    size_t m_start;
};

struct Notice
{
    size_t job;
    StateType state;
    std::string thread;  // "main" or "other"
};

// Collects job callbacks from any thread; a hook may act inside them.
class NoticeLog
{
public:
    static void Callback(size_t job, void* data);

    std::vector<Notice> Notices() const;
    std::vector<StateType> StatesOf(size_t job) const;
    // Waits (bounded) until the job was notified with the state.
    bool WaitForState(size_t job, StateType state, std::chrono::milliseconds limit) const;
    // Waits (bounded) until the job was notified with any final state.
    bool WaitForEnd(size_t job, std::chrono::milliseconds limit) const;
    // Waits (bounded) until holds is true of the notices so far.
    bool WaitFor(const std::function<bool(const std::vector<Notice>&)>& holds,
                 std::chrono::milliseconds limit) const;
    size_t Count() const;

    // Set again for every job made while a worker may be notifying.
    void SetEngine(FtpWorkerEngine* engine) { m_engine.store(engine); }
    // Runs inside every callback, after the notice is recorded.
    std::function<void(size_t job, StateType state)> hook;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    std::atomic<FtpWorkerEngine*> m_engine{nullptr};
};

// A gate a callback can wait at until the test opens it.
class Gate
{
public:
    void WaitOpen();
    void Open();
    // The number of threads that reached it so far.
    bool WaitArrivals(int count, std::chrono::milliseconds limit);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_arrivals = 0;
};

// A job with the notice log's callback, ready for AddJob.
ftpWorkerMsg* MakeJob(FtpWorkerEngine& engine, NoticeLog& log, int type, int serverId = -1);

// An engine whose one worker is kept busy: it holds a failed job of the
// given server inside that job's final callback until the gate opens. Jobs
// queued meanwhile stay in the queue.
class BusyWorker
{
public:
    explicit BusyWorker(int serverId = -1);
    ~BusyWorker();  // opens the gate, then destroys the engine

    FtpWorkerEngine& Engine() { return *m_engine; }
    ThreadPool& Pool();
    NoticeLog& Notices() { return m_notices; }
    ftpWorkerMsg* Held() const { return m_held; }
    size_t HeldNumber() const { return m_heldNumber; }
    void Release() { m_gate.Open(); }
    // Destroys the engine without opening the gate (another thread must).
    void DestroyEngine() { m_engine.reset(); }
    // Queues a job of the server (no worker will take it while busy).
    ftpWorkerMsg* Queue(int type, int serverId);

private:
    std::unique_ptr<FtpWorkerEngine> m_engine;
    NoticeLog m_notices;
    Gate m_gate;
    ftpWorkerMsg* m_held = nullptr;
    size_t m_heldNumber = 0;
};

} // namespace transfertest

#endif
