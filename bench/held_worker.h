#pragma once

// The transfer engine with its one worker kept inside a job's callback, so
// the jobs a benchmark queues stay queued and are handed out (or reported)
// by the benchmark itself. The worker is let go at destruction: whatever is
// still queued then runs.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "FtpWorkerEngine.h"

namespace gf::bench {

class HeldWorker
{
public:
    // An engine of its own, with one worker.
    HeldWorker() : m_owned(new FtpWorkerEngine(1)), m_engine(m_owned.get()) { Hold(); }
    // The caller's engine, which must have one worker and outlive this.
    explicit HeldWorker(FtpWorkerEngine& engine) : m_engine(&engine) { Hold(); }

    ~HeldWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        m_owned.reset();
    }

    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    FtpWorkerEngine& Engine() { return *m_engine; }

private:
    void Hold()
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(m_engine->GetNewJobNumber(), nullptr, OF_NONE);
        job->m_jobType = static_cast<FtpJobType>(23);  // fails at once
        job->setCallback(&HeldWorker::Holding, this);
        m_engine->AddJob(job, true, false);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }

    static void Holding(size_t job, void* data)
    {
        HeldWorker* self = static_cast<HeldWorker*>(data);
        const ftpWorkerMsg* record = self->m_engine->GetMsgByNumber(job);
        if (record == nullptr || record->getState() < ST_DONE)
            return;
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_holding = true;
        self->m_changed.notify_all();
        self->m_changed.wait(lock, [self] { return self->m_release; });
    }

    std::unique_ptr<FtpWorkerEngine> m_owned;
    FtpWorkerEngine* m_engine;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_release = false;
};

}  // namespace gf::bench
