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
    HeldWorker() : m_engine(new FtpWorkerEngine(1))
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(m_engine->GetNewJobNumber(), nullptr, OF_NONE);
        job->m_jobType = static_cast<FtpJobType>(23);  // fails at once
        job->setCallback(&HeldWorker::Hold, this);
        m_engine->AddJob(job, true, false);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }

    ~HeldWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        m_engine.reset();
    }

    FtpWorkerEngine& Engine() { return *m_engine; }

private:
    static void Hold(size_t job, void* data)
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

    std::unique_ptr<FtpWorkerEngine> m_engine;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_release = false;
};

}  // namespace gf::bench
