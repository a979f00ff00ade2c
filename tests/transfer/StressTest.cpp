// Two client threads against one engine while its worker runs jobs. Meant
// for the ThreadSanitizer build as much as for the checks below.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FtpWorkerEngine.h"
#include "TestTime.h"
#include "TransferTestSupport.h"

using namespace std::chrono_literals;

namespace
{

class StressClient
{
public:
    explicit StressClient(FtpWorkerEngine& engine) : m_engine(engine) {}
    // An owner lets go of its jobs before it goes: the engine calls none of
    // them back afterwards, also those still queued or running.
    ~StressClient() { m_engine.DetachCallbacks(this); }
    StressClient(const StressClient&) = delete;
    StressClient& operator=(const StressClient&) = delete;

    static void Callback(size_t job, void* data)
    {
        StressClient* self = static_cast<StressClient*>(data);
        const int state = self->StateOf(job);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_notices[job].push_back(state);
        }
        // Half the clients clean up from the final callback, on the worker.
        if ((state == ST_ERROR || state == ST_SKIPPED) && job % 2 == 0)
            self->m_engine.SafeCleanUp(job, false, false);
    }

    // Read under the engine lock: another client may free the record.
    int StateOf(size_t job)
    {
        wxCriticalSectionLocker lock(*m_engine.GetCriticalSection());
        const ftpWorkerMsg* record = m_engine.GetMsgByNumber(job);
        return record != nullptr ? record->getState() : -1;
    }

    size_t Add(int kind)
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(m_engine.GetNewJobNumber(), nullptr, OF_PASSIVE);
        switch (kind)
        {
        case 0:
            job->m_jobType = JT_GET;
            job->setConfirm(CF_SKIP);
            break;
        case 1:
            job->m_jobType = static_cast<FtpJobType>(23);
            break;
        default:
            job->m_jobType = JT_RDIR;
            break;
        }
        job->setCallback(&StressClient::Callback, this);
        const size_t number = job->m_jobNumber;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_added.push_back(number);
        }
        m_engine.AddJob(job, true, false);
        return number;
    }

    void Hammer(unsigned seed, int rounds)
    {
        std::mt19937 random(seed);
        std::vector<size_t> mine;
        for (int round = 0; round < rounds; ++round)
        {
            if (round % 4 == 0 || mine.empty())
                mine.push_back(Add(static_cast<int>(random() % 3)));
            const size_t job = mine[random() % mine.size()];
            switch (random() % 5)
            {
            case 0:
                m_engine.CancelJob(job, random() % 2 == 0);
                break;
            case 1:
                m_engine.PauseJob(job);
                break;
            case 2:
                m_engine.ResumeJob(job);
                break;
            case 3:
                m_engine.SafeCleanUp(job, false, false);
                break;
            default:
                break;
            }
            // A random gap, so the calls meet the worker at every stage.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
    }

    std::map<size_t, std::vector<int>> Notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }

    std::vector<size_t> Added()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_added;
    }

private:
    FtpWorkerEngine& m_engine;
    std::mutex m_mutex;
    std::map<size_t, std::vector<int>> m_notices;
    std::vector<size_t> m_added;
};

bool IsFinal(int state)
{
    return state == ST_ERROR || state == ST_SKIPPED;
}

TEST(Stress, TwoClientsAndTheWorkerKeepEveryJobConsistent)
{
    FtpWorkerEngine engine(1);
    StressClient client(engine);
    std::thread first([&client] { client.Hammer(1, 160); });
    std::thread second([&client] { client.Hammer(2, 160); });
    first.join();
    second.join();

    // Let the worker finish what is still queued, and deliver the final
    // notice of each job that ended: the engine stores a final state before
    // it tells the owner, so a state read alone may run ahead of its notice.
    const bool settled = gf::test::waitUntil([&] {
        bool quiet = true;
        const auto seen = client.Notices();
        for (size_t job : client.Added())
        {
            const int state = client.StateOf(job);
            const auto found = seen.find(job);
            const bool told = found != seen.end()
                              && std::any_of(found->second.begin(), found->second.end(), IsFinal);
            quiet = quiet && !(state >= ST_QUEUED && state <= ST_TRANSFERRING)
                      && (!IsFinal(state) || told);
        }
        return quiet;
    }, 120s);
    EXPECT_TRUE(settled) << "jobs still running or untold";

    const auto notices = client.Notices();
    size_t ended = 0;
    for (size_t job : client.Added())
    {
        const int state = client.StateOf(job);
        const auto found = notices.find(job);
        const std::vector<int> seen = found == notices.end() ? std::vector<int>() : found->second;
        int finals = 0;
        for (int observed : seen)
            finals += IsFinal(observed) ? 1 : 0;
        // Every job ends once at most, and every job still known ended or
        // waits paused or cancelled.
        EXPECT_LE(finals, 1) << "job " << job;
        EXPECT_TRUE(state == -1 || state == ST_PAUSED || state == ST_KILLED || IsFinal(state))
            << "job " << job << " stuck in state " << state;
        // A job cancelled, or paused and never resumed, never ran.
        if (state == ST_KILLED || state == ST_PAUSED)
        {
            EXPECT_EQ(finals, 0) << "job " << job << " ended in state " << state;
        }
        if (IsFinal(state))
        {
            EXPECT_EQ(finals, 1) << "job " << job;
        }
        ended += static_cast<size_t>(finals);
    }
    EXPECT_GT(ended, 0u);
}

} // namespace
