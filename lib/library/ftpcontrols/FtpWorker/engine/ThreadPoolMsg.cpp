/*
 * Ties one worker thread to the pool: jobs meant for just this worker pass through a private
 * queue, and the thread is started by execute and joined when its pointer is released. Queue and
 * flag changes take the pool's critical section, not a lock of the record's own. The server id
 * follows the job taken from the private queue and is cleared when the worker turns idle.
 */
#include "ThreadPoolMsg.h"

#include "FtpLog.h"
#include "FtpWorkerThread.h"
#include "ftpWorkerMsg.h"
#include "ftpWorkerThreadPool.h"

void WorkerThreadJoiner::operator()(FtpWorkerThread* thread) const
{
    // A thread that was never started has nothing to join.
    if (thread->WasStarted())
        thread->Wait();
    delete thread;
}

ThreadPoolMsg::ThreadPoolMsg(ThreadPool* pool, size_t id, void (*onExit)(size_t, void*),
                             void* data, int serverId)
    : m_pool(pool), m_id(id), m_serverId(serverId)
{
    // The thread object exists from here on but does not run until execute.
    m_thread.reset(new FtpWorkerThread(this, onExit, data));
}

ThreadPoolMsg::~ThreadPoolMsg()
{
    for (ftpWorkerMsg* job : m_privateQueue)
        delete job;
}

bool ThreadPoolMsg::AddJob(ftpWorkerMsg* job, bool sameServerOnly, bool atBack)
{
    wxCriticalSectionLocker lock(*m_pool->GetCriticalSection());
    if (sameServerOnly && (job->m_serverId == -1 || job->m_serverId != GetServerId()))
        return false;
    if (atBack)
        m_privateQueue.push_back(job);
    else
        m_privateQueue.push_front(job);
    return true;
}

ftpWorkerMsg* ThreadPoolMsg::GetPrivateJob()
{
    wxCriticalSectionLocker lock(*m_pool->GetCriticalSection());
    if (m_privateQueue.empty())
        return nullptr;
    ftpWorkerMsg* job = m_privateQueue.back();
    // Taken from the back, so a job added at the front waits until those behind it have gone.
    m_privateQueue.pop_back();
    // Set before the state is checked, so even a dropped job leaves its server's id here.
    SetServerId(job->m_serverId);
    if (job->getState() < ST_DONE)
    {
        FTP_LOG(TS_VERBOSE, wxS("Get job %d from *private* queue of thread %d (remain %d)."),
                static_cast<int>(job->m_jobNumber), static_cast<int>(m_id),
                static_cast<int>(m_privateQueue.size()));
        return job;
    }
    FTP_LOG(TS_VERBOSE,
            wxS("Remove job %d from *private* queue of thread %d (remain %d, job state %d)."),
            static_cast<int>(job->m_jobNumber), static_cast<int>(m_id),
            static_cast<int>(m_privateQueue.size()), static_cast<int>(job->getState()));
    return nullptr;
}

void ThreadPoolMsg::setMustEnd()
{
    wxCriticalSectionLocker lock(*m_pool->GetCriticalSection());
    m_mustEnd.store(true);
}

void ThreadPoolMsg::setBuzy(bool busy)
{
    wxCriticalSectionLocker lock(*m_pool->GetCriticalSection());
    m_waiting.store(!busy);
    // An idle worker belongs to no server and so does not use up a server's allowed connections.
    if (!busy)
        m_serverId.store(-1);
}

ThreadPoolMsg* ThreadPoolMsg::SetServerId(int serverId)
{
    m_serverId.store(serverId);
    return this;
}

wxThreadError ThreadPoolMsg::execute()
{
    const wxThreadError created = m_thread->Create();
    if (created != wxTHREAD_NO_ERROR)
        return created;
    const wxThreadError started = m_thread->Run();
    // Marked only after a successful Run, because the joiner waits for marked threads alone.
    if (started == wxTHREAD_NO_ERROR)
        m_thread->SetStarted();
    return started;
}

FtpWorkerEngine* ThreadPoolMsg::GetFtpWorker() const
{
    return m_pool->GetFtpWorker();
}

bool ThreadPoolMsg::HoldsPausedJob() const
{
    // The pointer is null once TakeThread has handed the thread over.
    const ftpWorkerMsg* job = m_thread ? m_thread->GetCurrentJob() : nullptr;
    return job != nullptr && job->getState() == ST_PAUSED;
}
