// The worker pool: its queue, the choice of the next job, per-server
// limits, starting workers and shutting them down.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FtpWorkerEngine.h"
#include "TestTime.h"
#include "TransferTestSupport.h"
#include "ftpWorkerThreadPool.h"

using namespace transfertest;
using namespace std::chrono_literals;

namespace
{

TEST(Pool, AnEmptyQueueHandsOutNothingAndStartsNoWorker)
{
    FtpWorkerEngine engine(1);
    ThreadPool& pool = *engine.GetThreadPool();
    LogCapture log;
    ftpWorkerMsg* job = reinterpret_cast<ftpWorkerMsg*>(&engine);
    EXPECT_EQ(pool.GetJobFromQueue(&job, -1, CF_NO_CHECK, false), 0u);
    EXPECT_EQ(job, nullptr);
    pool.ScheduleThread();
    EXPECT_EQ(pool.ThreadCount(), 0u);
    EXPECT_FALSE(log.Contains("Added thread"));
}

TEST(Pool, TheFirstJobStartsOneWorkerForNoServer)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    LogCapture log;
    ftpWorkerMsg* job = MakeJob(engine, notices, 23, 7);
    engine.AddJob(job, true, false);
    ASSERT_TRUE(notices.WaitForState(job->m_jobNumber, ST_ERROR, 10s));
    EXPECT_EQ(log.Count("Added thread"), 1u);
    EXPECT_TRUE(log.Contains("Added thread 0 for server -1 to the pool"));
    EXPECT_TRUE(log.Contains("Insert/Update job " + std::to_string(job->m_jobNumber)
                             + " (confirm 1, state 1) for server 7 to job queue with notification event."));
}

TEST(Pool, OnlyRowsWaitingForAnAnswerStartNothingYetListTheirServer)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    ThreadPool& pool = *engine.GetThreadPool();
    LogCapture log;
    ftpWorkerMsg* asking = MakeJob(engine, notices, JT_GET, 9);
    asking->setConfirm(CF_ASK);
    // The engine refuses such a job; the pool's own rule is seen past it.
    engine.AddJob(asking, true, true);
    pool.AddJobToQueue(asking, true);
    EXPECT_EQ(engine.GetJobQueueCount(false), 1);
    EXPECT_EQ(engine.GetJobQueueCount(true), 0);
    EXPECT_EQ(pool.ThreadCount(), 0u);
    ftpWorkerMsg* handed = nullptr;
    EXPECT_EQ(pool.GetJobFromQueue(&handed, -1, CF_NO_CHECK, false), 1u);
    EXPECT_EQ(handed, nullptr);
    int server = -1;
    {
        wxCriticalSectionLocker lock(*engine.GetCriticalSection());
        EXPECT_TRUE(pool.JobsAvailable(server));
    }
    EXPECT_EQ(server, 9);
    EXPECT_TRUE(log.Contains("Server 9 can use more threads."));
    // Found by its confirm value, and the row stays.
    size_t number = 0;
    EXPECT_TRUE(engine.GetFromQ(&number, CF_ASK));
    EXPECT_EQ(number, asking->m_jobNumber);
    EXPECT_EQ(engine.GetJobQueueCount(false), 1);
    EXPECT_FALSE(log.Contains("Added thread"));
}

TEST(Pool, AJobQueuedTwiceKeepsOneRowPlacedLast)
{
    BusyWorker busy;
    ftpWorkerMsg* first = busy.Queue(23, -1);
    ftpWorkerMsg* second = busy.Queue(23, -1);
    busy.Pool().AddJobToQueue(first, true);
    EXPECT_EQ(busy.Engine().GetJobQueueCount(false), 2);
    ftpWorkerMsg* handed = nullptr;
    EXPECT_EQ(busy.Pool().GetJobFromQueue(&handed, -1, CF_NO_CHECK, false), 2u);
    EXPECT_EQ(handed, second);
    EXPECT_EQ(busy.Pool().GetJobFromQueue(&handed, -1, CF_NO_CHECK, false), 1u);
    EXPECT_EQ(handed, first);
    EXPECT_EQ(busy.Notices().StatesOf(first->m_jobNumber),
              (std::vector<StateType>{ST_QUEUED, ST_QUEUED}));
}

TEST(Pool, TheServerAWorkerIsConnectedToComesFirst)
{
    BusyWorker busy(3);
    ftpWorkerMsg* other = busy.Queue(23, 9);
    ftpWorkerMsg* same = busy.Queue(23, 7);
    ftpWorkerMsg* handed = nullptr;
    busy.Pool().GetJobFromQueue(&handed, 7, CF_NO_CHECK, false);
    EXPECT_EQ(handed, same);
    busy.Pool().GetJobFromQueue(&handed, 7, CF_NO_CHECK, false);
    EXPECT_EQ(handed, other);
}

TEST(Pool, AServerAtItsLimitYieldsToOtherServers)
{
    BusyWorker busy(7);  // one busy connection to server 7
    ThreadPool& pool = busy.Pool();
    EXPECT_EQ(busy.Engine().SetThreadNumber(7, 1), 0);
    EXPECT_EQ(pool.HasSpareThreadPerServer(7), 0);

    ftpWorkerMsg* seven = busy.Queue(23, 7);
    ftpWorkerMsg* nine = busy.Queue(23, 9);
    ftpWorkerMsg* handed = nullptr;
    pool.GetJobFromQueue(&handed, 7, CF_NO_CHECK, false);
    EXPECT_EQ(handed, nine);

    ftpWorkerMsg* nineAgain = busy.Queue(23, 9);
    LogCapture log;
    pool.GetJobFromQueue(&handed, -1, CF_NO_CHECK, false);
    EXPECT_EQ(handed, nineAgain);
    EXPECT_TRUE(log.Contains("Left job " + std::to_string(seven->m_jobNumber)
                             + " for server 7 in queue table (preferred server was -1) because too "
                               "many connections open."));
    EXPECT_EQ(busy.Engine().GetJobQueueCount(false), 1);  // server 7's job waits

    pool.GetJobFromQueue(&handed, -1, CF_NO_CHECK, false);
    EXPECT_EQ(handed, nullptr);
}

TEST(Pool, PerServerLimitsLockForGood)
{
    FtpWorkerEngine engine(1);
    ThreadPool& pool = *engine.GetThreadPool();
    LogCapture log;
    EXPECT_EQ(pool.HasSpareThreadPerServer(4), 1);
    EXPECT_TRUE(log.Contains("Thread count of server 4 is not managed, allow more connections"));
    EXPECT_EQ(pool.SetMaxThreadNumber(4, 3, false), 0);
    EXPECT_EQ(pool.SetMaxThreadNumber(4, 2, false), 3);
    EXPECT_EQ(pool.HasSpareThreadPerServer(4), 2);
    EXPECT_EQ(pool.SetMaxThreadNumber(5, 1, true), 0);
    EXPECT_TRUE(log.Contains("Threads-per-server list update: server 5, allow connections 1 (locked)"));
    EXPECT_EQ(pool.SetMaxThreadNumber(5, 4, false), -1);
    EXPECT_TRUE(log.Contains("Prevented update to locked entry in Threads-per-server list: server 5, "
                             "allow connections 1"));
    EXPECT_EQ(pool.SetMaxThreadNumber(-1, 1, false), -1);
    EXPECT_TRUE(log.Contains("There is no server id to reset the allowed connections"));
}

// A worker counts as active from the moment it takes a job off the queue:
// the engine never reads idle (nothing queued, nothing running) while a job
// it was given has yet to end.
TEST(Pool, AJobTakenOffTheQueueCountsAsActiveAtOnce)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    auto idle = [&engine] { return engine.GetJobQueueCount(false) == 0 && engine.GetActiveJobCount() == 0; };
    for (int round = 0; round < 40; ++round)
    {
        // Each job finds the worker waiting, not still busy with the last.
        ASSERT_TRUE(gf::test::waitUntil(idle, 10s)) << round;
        ftpWorkerMsg* job = MakeJob(engine, notices, 23, 7);
        const size_t number = job->m_jobNumber;
        engine.AddJob(job, true, false);
        while (!notices.WaitForEnd(number, 0ms))
        {
            // Idle first, then not ended: an end told before the idle read
            // would be seen.
            const bool readIdle = idle();
            ASSERT_FALSE(readIdle && !notices.WaitForEnd(number, 0ms))
                << "round " << round << ": the engine read idle before its job ended";
        }
    }
}

TEST(Pool, AWorkerHoldingAPausedJobCountsNeitherAgainstMaximumNorServer)
{
    BusyWorker busy(7);
    ThreadPool& pool = busy.Pool();
    busy.Engine().SetThreadNumber(7, 1);
    EXPECT_EQ(pool.HasSpareThreadPerServer(7), 0);
    EXPECT_EQ(busy.Engine().GetActiveJobCount(), 1);
    size_t thread = 99;
    EXPECT_TRUE(pool.IsActiveJob(busy.HeldNumber(), &thread));
    EXPECT_EQ(thread, 0u);

    busy.Held()->storeState(ST_PAUSED);  // as a running command is paused
    EXPECT_EQ(pool.HasSpareThreadPerServer(7), 1);
    LogCapture log;
    ftpWorkerMsg* next = busy.Queue(23, 7);
    ASSERT_TRUE(busy.Notices().WaitForState(next->m_jobNumber, ST_ERROR, 10s));
    EXPECT_TRUE(log.Contains("Added thread 1 for server 7 to the pool"));
}

TEST(Pool, ATakenJobPausedOrCancelledMeanwhileIsDroppedNotRun)
{
    BusyWorker busy;
    ftpWorkerMsg* cancelled = busy.Queue(23, -1);
    ftpWorkerMsg* runs = busy.Queue(23, -1);
    // As the task queue cancels: state first, its row a moment later.
    cancelled->storeState(ST_KILLED);
    LogCapture log;
    busy.Release();
    ASSERT_TRUE(busy.Notices().WaitForState(runs->m_jobNumber, ST_ERROR, 10s));
    EXPECT_TRUE(log.Contains("Dropped job " + std::to_string(cancelled->m_jobNumber) + " (state 7)"));
    EXPECT_FALSE(log.Contains("starts on job " + std::to_string(cancelled->m_jobNumber)));
}

TEST(Pool, DestroyingTheEngineWithQueuedJobsJoinsTheBusyWorker)
{
    LogCapture log;
    BusyWorker busy;
    for (int i = 0; i < 3; ++i)
        busy.Queue(23, -1);
    std::thread release([&busy] {
        // Lets the destructor's join loop run a few rounds first.
        std::this_thread::sleep_for(300ms);
        busy.Release();
    });
    busy.DestroyEngine();  // blocks until the worker is joined
    release.join();
    const std::string line = log.FirstWith("Killing threads: pool_size 0, loop_count ");
    ASSERT_FALSE(line.empty());
    const int loops = std::stoi(line.substr(line.rfind(' ') + 1));
    EXPECT_GE(loops, 3);  // the worker was still busy
    EXPECT_LT(loops, 52);
    EXPECT_TRUE(log.Contains("Thread 0 was *ASKED* to end."));
    EXPECT_TRUE(log.Contains("Thread 0 has invoked the end callback."));
    EXPECT_TRUE(log.Contains("Clear job queue and job message list"));
    EXPECT_FALSE(log.Contains("has not respond to end request"));
}

TEST(Pool, AWorkerThatNeverEndsIsStoppedAfterFiftyOnePasses)
{
    LogCapture log;
    BusyWorker busy;
    std::thread release([&] {
        log.WaitFor("has not respond to end request, call delete.", 20s);
        busy.Release();
    });
    const auto started = std::chrono::steady_clock::now();
    busy.DestroyEngine();
    const auto took = std::chrono::steady_clock::now() - started;
    release.join();
    EXPECT_GE(took, 5000ms);
    EXPECT_TRUE(log.Contains("Killing threads: pool_size 1, loop_count 52."));
    EXPECT_TRUE(log.Contains("Thread 0 has not respond to end request, call delete."));
    EXPECT_TRUE(log.Contains("Thread 0 was *FORCED* to end."));
}


// Quitting during a big publish: a pool asked to end takes none of the
// jobs still queued, each of which would cost its run and the pause after
// it (60 of them outlast the shutdown's own bound of about 5 s). Their
// clients are told they were cancelled, once, and none of them runs.
TEST(Pool, AShutdownEndsTheQueuedJobsInsteadOfRunningThem)
{
    constexpr int kQueued = 60;
    LogCapture log;
    BusyWorker busy;
    std::vector<size_t> queued;
    for (int i = 0; i < kQueued; ++i)
        queued.push_back(busy.Queue(23, -1)->m_jobNumber);
    std::thread release([&] {
        // The worker goes on only once it has been asked to end.
        EXPECT_TRUE(log.WaitFor("Asking 1 threads to end, " + std::to_string(kQueued) + " jobs queued.", 20s));
        busy.Release();
    });
    const auto started = std::chrono::steady_clock::now();
    busy.DestroyEngine();
    const auto took = std::chrono::steady_clock::now() - started;
    release.join();

    EXPECT_LT(took, 3000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_FALSE(log.Contains("has not respond to end request"));
    EXPECT_TRUE(log.Contains("Thread 0 was *ASKED* to end."));
    for (const size_t number : queued)
    {
        EXPECT_EQ(busy.Notices().StatesOf(number), (std::vector<StateType>{ST_QUEUED, ST_KILLED}))
            << "job " << number;
        EXPECT_FALSE(log.Contains("starts on job " + std::to_string(number) + ":")) << "job " << number;
    }
}

// The pause after a job ends as soon as the pool is asked to end, whether
// the ask comes before the pause or during it.
TEST(Pool, APauseEndsWhenThePoolIsAskedToEnd)
{
    FtpWorkerEngine engine(1);
    ThreadPool& pool = *engine.GetThreadPool();
    EXPECT_TRUE(pool.PauseUnlessEnding(1ms)) << "a pause that ran its time";
    std::atomic<bool> ranItsTime{true};
    const auto started = std::chrono::steady_clock::now();
    std::thread pausing([&] { ranItsTime = pool.PauseUnlessEnding(60s); });
    pool.Shutdown();
    pausing.join();
    EXPECT_FALSE(ranItsTime.load());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_FALSE(pool.PauseUnlessEnding(60s)) << "a pause after the ask";
}

} // namespace
