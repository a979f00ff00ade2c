// The time the workers' pause after each job holds the engine back.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FtpWorkerEngine.h"
#include "PauseClock.h"
#include "TransferTestSupport.h"

using namespace transfertest;
using namespace std::chrono_literals;

namespace
{
typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
}

// Only a pause while no worker runs a job holds the engine back; one that
// is still going on counts up to the moment asked.
TEST(PauseClock, CountsPausesWhileNoWorkerRunsAJob)
{
    PauseClock clock;
    {
        const PauseClock::Span job(clock, PauseClock::Kind::Job);
        const PauseClock::Span pause(clock, PauseClock::Kind::Pause);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(clock.Seconds(), 0.0) << "a pause beside another worker's job";

    const Clock::time_point start = Clock::now();
    {
        const PauseClock::Span pause(clock, PauseClock::Kind::Pause);
        const PauseClock::Span second(clock, PauseClock::Kind::Pause);
        std::this_thread::sleep_for(20ms);
        const double going = clock.Seconds();
        EXPECT_GE(going, 0.020) << "a pause going on";
        std::this_thread::sleep_for(10ms);
        EXPECT_GT(clock.Seconds(), going);
    }
    const double counted = clock.Seconds();
    // Two workers pausing at once count once.
    EXPECT_GE(counted, 0.030);
    EXPECT_LE(counted, SecondsSince(start));
    // Time that passes with no pause open.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(clock.Seconds(), counted) << "nothing counts once every pause ended";
    EXPECT_EQ(clock.LatestSeconds(), counted) << "one stretch so far";
    {
        const PauseClock::Span pause(clock, PauseClock::Kind::Pause);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(clock.LatestSeconds(), 0.005);
    EXPECT_NEAR(clock.Seconds(), counted + clock.LatestSeconds(), 1e-9);
}

// A worker that runs jobs one after the other pauses after each: the
// engine counts the pauses it took, not a product of jobs and a length.
TEST(PauseClock, TheEngineCountsItsWorkersPauses)
{
    NoticeLog notices;
    FtpWorkerEngine engine{1};
    const Clock::time_point start = Clock::now();
    std::vector<size_t> numbers;
    for (int i = 0; i < 3; ++i)
    {
        ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
        job->setConfirm(CF_SKIP);
        numbers.push_back(job->m_jobNumber);
        engine.AddJob(job, true, false);
    }
    for (const size_t number : numbers)
        ASSERT_TRUE(notices.WaitForState(number, ST_SKIPPED, 10s)) << "job " << number;
    const double paused = engine.GetPausedSeconds();
    // The pauses after the first two jobs came before the third ended.
    EXPECT_GE(paused, 0.2);
    EXPECT_LE(paused, SecondsSince(start));
}
