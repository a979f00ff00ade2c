// The engine's bookkeeping: numbers, the jobs map, clean-up, cancel, pause
// and resume.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "FtpInfo.h"
#include "FtpWorkerEngine.h"
#include "TestTime.h"
#include "TransferTestSupport.h"
#include "ftpWorkerThreadPool.h"

using namespace transfertest;
using namespace std::chrono_literals;

namespace
{

// Waits (bounded) until no worker holds the job any more.
bool WaitUntilLetGo(FtpWorkerEngine& engine, size_t job)
{
    return gf::test::waitUntil([&] { return !engine.GetThreadPool()->IsActiveJob(job, nullptr); }, 5s);
}

TEST(Engine, NumbersStartAtZeroAndBatchesAtOne)
{
    FtpWorkerEngine engine(1);
    EXPECT_EQ(engine.GetNewJobNumber(), 0u);
    EXPECT_EQ(engine.GetNewJobNumber(), 1u);
    EXPECT_EQ(engine.GetNewBatchNumber(), 1u);
    EXPECT_EQ(engine.GetNewBatchNumber(), 2u);
    EXPECT_EQ(engine.GetProtocolsCount(), 8);
}

TEST(Engine, NumbersAreNeverHandedOutTwiceAcrossThreads)
{
    FtpWorkerEngine engine(1);
    std::vector<size_t> numbers[4];
    std::vector<std::thread> threads;
    for (auto& list : numbers)
        threads.emplace_back([&engine, &list] {
            for (int i = 0; i < 2000; ++i)
                list.push_back(engine.GetNewJobNumber());
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<size_t> all;
    for (const auto& list : numbers)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), 8000u);
}

TEST(Engine, AddJobRenumbersATakenNumber)
{
    FtpWorkerEngine engine(1);
    ftpWorkerMsg* first = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    first->m_jobType = JT_GET;
    engine.AddJob(first, true, true);
    ftpWorkerMsg* second = new ftpWorkerMsg(first->m_jobNumber, nullptr, OF_NONE);
    second->m_jobType = JT_GET;
    engine.AddJob(second, true, true);
    EXPECT_EQ(first->m_jobNumber, 0u);
    EXPECT_EQ(second->m_jobNumber, 1u);
    EXPECT_EQ(engine.GetMsgByNumber(0), first);
    EXPECT_EQ(engine.GetMsgByNumber(1), second);
    EXPECT_EQ(engine.GetNewJobNumber(), 2u);
}

// Numbers a client picked itself may already be taken by the time the
// counter reaches them: a colliding job moves on until its number is free,
// however many taken numbers lie in its way, and no job is overwritten.
TEST(Engine, AddJobRenumbersPastEveryTakenNumber)
{
    FtpWorkerEngine engine(1);
    std::vector<ftpWorkerMsg*> jobs;
    const auto add = [&](size_t number)
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(number, nullptr, OF_NONE);
        job->m_jobType = JT_GET;
        engine.AddJob(job, true, true);
        jobs.push_back(job);
        return job->m_jobNumber;
    };
    EXPECT_EQ(add(engine.GetNewJobNumber()), 0u);
    // By hand, the counter's next values: 1, 2 and 3 are taken without it.
    EXPECT_EQ(add(1), 1u);
    EXPECT_EQ(add(2), 2u);
    EXPECT_EQ(add(3), 3u);
    // 0 is taken, and so are 1, 2 and 3 that the counter hands out next.
    EXPECT_EQ(add(0), 4u);
    // Taken again: 5 is the counter's next and free.
    EXPECT_EQ(add(2), 5u);
    EXPECT_EQ(add(engine.GetNewJobNumber()), 6u);

    for (const ftpWorkerMsg* job : jobs)
        EXPECT_EQ(engine.GetMsgByNumber(job->m_jobNumber), job) << job->m_jobNumber;
    FtpInfo info;
    ASSERT_TRUE(engine.GetInfoQ(&info, false));
    EXPECT_EQ(info.jobCount, static_cast<int>(jobs.size()));
}

TEST(Engine, SafeCleanUpOfIdleJobs)
{
    FtpWorkerEngine engine(1);
    EXPECT_TRUE(engine.SafeCleanUp(12345, false, false));  // unknown

    ftpWorkerMsg* deleted = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    engine.AddJob(deleted, true, true);
    EXPECT_TRUE(engine.SafeCleanUp(deleted->m_jobNumber, false, false));
    EXPECT_EQ(engine.GetMsgByNumber(0), nullptr);

    ftpWorkerMsg* kept = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    engine.AddJob(kept, true, true);
    EXPECT_TRUE(engine.SafeCleanUp(kept->m_jobNumber, true, false));
    EXPECT_EQ(engine.GetMsgByNumber(kept->m_jobNumber), nullptr);
    delete kept;  // the caller's now

    ftpWorkerMsg* forced = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    engine.AddJob(forced, true, true);
    EXPECT_TRUE(engine.SafeCleanUp(forced->m_jobNumber, false, true));
    EXPECT_EQ(engine.GetMsgByNumber(2), nullptr);
}

TEST(Engine, AJobAWorkerHoldsIsParkedEvenWhenForcedAndFreedLater)
{
    BusyWorker busy;
    FtpWorkerEngine& engine = busy.Engine();
    const size_t held = busy.HeldNumber();

    EXPECT_FALSE(engine.SafeCleanUp(held, false, false));
    EXPECT_FALSE(engine.SafeCleanUp(held, false, true));
    EXPECT_EQ(engine.GetValidMsgByNumber(held), nullptr);
    bool parked = false;
    EXPECT_EQ(engine.GetMsgByNumber(held, &parked), busy.Held());
    EXPECT_TRUE(parked);
    EXPECT_FALSE(engine.SafeRestoreJob(held));  // never un-parked

    busy.Release();
    ASSERT_TRUE(WaitUntilLetGo(engine, held));
    EXPECT_TRUE(engine.SafeCleanUp(9999, false, false));  // any call purges
    EXPECT_EQ(engine.GetMsgByNumber(held), nullptr);
}

TEST(Engine, CancelOfAQueuedJobIsSilentAndRemovesItsRow)
{
    BusyWorker busy;
    FtpWorkerEngine& engine = busy.Engine();
    ftpWorkerMsg* queued = busy.Queue(23, -1);
    ASSERT_EQ(engine.GetJobQueueCount(false), 1);
    const size_t before = busy.Notices().StatesOf(queued->m_jobNumber).size();

    LogCapture log;
    engine.CancelJob(queued->m_jobNumber, false);
    EXPECT_EQ(queued->getState(), ST_KILLED);
    EXPECT_EQ(engine.GetJobQueueCount(false), 0);
    EXPECT_EQ(busy.Notices().StatesOf(queued->m_jobNumber).size(), before);
    EXPECT_FALSE(queued->hasListener());
    EXPECT_EQ(log.Count("Canceled job " + std::to_string(queued->m_jobNumber) + " (previous state 1)"),
              1u);

    const LogCapture second;
    engine.CancelJob(queued->m_jobNumber, true);  // state 7: left alone
    EXPECT_TRUE(second.Lines().empty());
    EXPECT_NE(engine.GetMsgByNumber(queued->m_jobNumber), nullptr);

    engine.CancelJob(4242, false);
    EXPECT_TRUE(second.Contains(
        "Tried to cancel job 4242, but the job could not be found in the jobs_map."));
}

TEST(Engine, CancelWithCleanUpFreesAnIdleJob)
{
    BusyWorker busy;
    ftpWorkerMsg* queued = busy.Queue(23, -1);
    const size_t number = queued->m_jobNumber;
    busy.Engine().CancelJob(number, true);
    EXPECT_EQ(busy.Engine().GetMsgByNumber(number), nullptr);
}

TEST(Engine, CancelOfAFinishedJobDoesNothing)
{
    FtpWorkerEngine engine(1);
    ftpWorkerMsg* done = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    done->storeState(ST_DONE);
    engine.AddJob(done, true, true);
    const LogCapture log;
    engine.CancelJob(done->m_jobNumber, true);
    EXPECT_EQ(done->getState(), ST_DONE);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Engine, PauseOnlyActiveJobsOfFtpLikeProtocols)
{
    FtpWorkerEngine engine(1);
    static const struct
    {
        StateType state;
        EFtpWorkerProtocols protocol;
        bool pauses;
    } cases[] = {
        {ST_QUEUED, PR_FTP, true},    {ST_STARTED, PR_SFTP, true}, {ST_TRANSFERRING, PR_HTTPS, true},
        {ST_QUEUED, PR_KORVO, false}, {ST_PAUSED, PR_FTP, false},  {ST_DONE, PR_FTP, false},
        {ST_ERROR, PR_FTP, false},    {ST_KILLED, PR_FTP, false},
    };
    for (const auto& c : cases)
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
        job->storeState(c.state);
        job->m_protocol = c.protocol;
        engine.AddJob(job, true, true);
        const LogCapture log;
        EXPECT_EQ(engine.PauseJob(job->m_jobNumber), c.pauses) << c.state << "/" << c.protocol;
        EXPECT_EQ(job->getState(), c.pauses ? ST_PAUSED : c.state);
        EXPECT_EQ(log.Contains("Can't PAUSE job"), !c.pauses);
        EXPECT_EQ(log.Contains("Pausing job"), c.pauses);
    }
    const LogCapture log;
    EXPECT_FALSE(engine.PauseJob(777));
    EXPECT_TRUE(log.Contains("Can't find job 777."));
}

TEST(Engine, PauseAndResumeOfAQueuedJob)
{
    BusyWorker busy;
    FtpWorkerEngine& engine = busy.Engine();
    ftpWorkerMsg* job = busy.Queue(23, -1);
    const size_t number = job->m_jobNumber;

    ASSERT_TRUE(engine.PauseJob(number));
    EXPECT_EQ(engine.GetJobQueueCount(false), 0);
    ASSERT_TRUE(engine.ResumeJob(number));
    EXPECT_EQ(job->getState(), ST_QUEUED);
    EXPECT_EQ(engine.GetJobQueueCount(false), 1);
    EXPECT_FALSE(engine.ResumeJob(number));  // not paused
    EXPECT_EQ((busy.Notices().StatesOf(number)),
              (std::vector<StateType>{ST_QUEUED, ST_PAUSED, ST_QUEUED}));

    busy.Release();
    ASSERT_TRUE(busy.Notices().WaitForState(number, ST_ERROR, 10s));
    EXPECT_FALSE(engine.ResumeJob(number));  // a finished job does not run again
}

TEST(Engine, ResumeOfAPausedJobItsWorkerStillHoldsNotifiesStarted)
{
    BusyWorker busy;
    FtpWorkerEngine& engine = busy.Engine();
    // As a command pauses: the worker keeps holding the job.
    busy.Held()->storeState(ST_PAUSED);
    ASSERT_TRUE(engine.ResumeJob(busy.HeldNumber()));
    EXPECT_EQ(busy.Held()->getState(), ST_STARTED);
    EXPECT_EQ(busy.Notices().StatesOf(busy.HeldNumber()).back(), ST_STARTED);
    EXPECT_EQ(engine.GetJobQueueCount(false), 0);
}

TEST(Engine, SafeRestoreJobAnswersForKnownJobsOnly)
{
    FtpWorkerEngine engine(1);
    ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    engine.AddJob(job, true, true);
    EXPECT_TRUE(engine.SafeRestoreJob(job->m_jobNumber));
    const LogCapture log;
    EXPECT_FALSE(engine.SafeRestoreJob(99));
    EXPECT_TRUE(log.Contains("Could not restored job 99 to jobs-map. To-be-deleted queue size: 0."));
}

TEST(Engine, DestructionDeletesEveryJobLeft)
{
    // The leak check of the sanitizer build sees any record left behind.
    LogCapture log;
    {
        FtpWorkerEngine engine(1);
        for (int type : {JT_GET, JT_POST, JT_RDIR, JT_CLOSE})
        {
            ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
            job->m_jobType = static_cast<FtpJobType>(type);
            engine.AddJob(job, true, true);
        }
        // A parked one as well.
        ftpWorkerMsg* parked = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
        engine.AddJob(parked, true, true);
        wxCriticalSectionLocker lock(*engine.GetCriticalSection());
        engine.PinJob(parked);
        EXPECT_FALSE(engine.SafeCleanUp(parked->m_jobNumber, false, false));
    }
    EXPECT_EQ(log.Count("Delete job "), 5u);
    EXPECT_TRUE(log.Contains("Clear job queue and job message list"));
}

TEST(Engine, InfoCountsJobsByState)
{
    FtpWorkerEngine engine(1);
    FtpInfo info;
    EXPECT_TRUE(engine.GetInfoQ(&info, false));
    EXPECT_FALSE(info.valid);
    struct Job
    {
        StateType state;
        FtpJobType type;
        ConfirmType confirm;
        double done;
    };
    const Job jobs[] = {
        {ST_PAUSED, JT_GET, CF_NONE, 0},       {ST_QUEUED, JT_GET, CF_NONE, 0},
        {ST_STARTED, JT_GET, CF_NONE, 100},    {ST_TRANSFERRING, JT_PUT, CF_NONE, 40},
        {ST_TRANSFERRING, JT_GET, CF_ASK, 5},  {ST_STARTED, JT_CLOSE, CF_NONE, 0},
        {ST_DONE, JT_GET, CF_NONE, 0},         {ST_DONE_WARNING, JT_GET, CF_NONE, 0},
        {ST_ERROR, JT_GET, CF_NONE, 0},        {ST_KILLED, JT_GET, CF_NONE, 0},
        {ST_SKIPPED, JT_GET, CF_NONE, 0},
    };
    for (const Job& wanted : jobs)
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
        job->storeState(wanted.state);
        job->m_jobType = wanted.type;
        job->setConfirm(wanted.confirm);
        job->setBytesDone(wanted.done);
        job->setBytesTotal(wanted.done * 2);
        engine.AddJob(job, true, true);
    }
    ASSERT_TRUE(engine.GetInfoQ(&info, false));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.jobCount, 11);
    EXPECT_EQ(info.paused, 2);  // paused, and waiting for an answer
    EXPECT_EQ(info.queued, 1);
    EXPECT_EQ(info.active, 2);
    EXPECT_EQ(info.done, 1);
    EXPECT_EQ(info.otherEnd, 3);
    EXPECT_EQ(info.downloadDone, wxULongLong(100));
    EXPECT_EQ(info.downloadTotal, wxULongLong(200));
    EXPECT_EQ(info.uploadDone, wxULongLong(40));
    EXPECT_FALSE(engine.GetInfoQ(&info, true));  // refreshed a moment ago
}

TEST(Engine, CancelAllJobsKillsTheActiveOnesAndCleansEverythingUp)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    std::vector<size_t> numbers;
    for (StateType state : {ST_QUEUED, ST_PAUSED, ST_DONE, ST_ERROR})
    {
        ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
        job->storeState(state);
        numbers.push_back(job->m_jobNumber);
        engine.AddJob(job, true, true);
    }
    engine.CancelAllJobs();
    for (size_t number : numbers)
        EXPECT_EQ(engine.GetMsgByNumber(number), nullptr) << number;
    // The two active jobs were told, after the lock (their records then
    // still readable), and nobody else.
    EXPECT_EQ(notices.Count(), 2u);
    EXPECT_EQ(notices.StatesOf(numbers[0]), std::vector<StateType>{ST_KILLED});
    EXPECT_EQ(notices.StatesOf(numbers[1]), std::vector<StateType>{ST_KILLED});
    EXPECT_TRUE(engine.IsCancelled());
    EXPECT_FALSE(engine.IsCancelled());
}

TEST(Engine, EraseClientJobsByClientOrSubId)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    auto add = [&](unsigned long client, long sub, StateType state)
    {
        ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
        job->m_clientId = client;
        job->m_clientSubId = sub;
        job->storeState(state);
        engine.AddJob(job, true, true);
        return job->m_jobNumber;
    };
    const size_t a = add(1, 10, ST_QUEUED);
    const size_t b = add(1, 11, ST_DONE);
    const size_t c = add(2, 10, ST_QUEUED);
    EXPECT_EQ(engine.SearchJobQonClientId(1), 2u);
    EXPECT_EQ(engine.EraseClientJobs(1, -1), 2u);
    EXPECT_EQ(engine.GetMsgByNumber(a), nullptr);
    EXPECT_EQ(engine.GetMsgByNumber(b), nullptr);
    EXPECT_NE(engine.GetMsgByNumber(c), nullptr);
    EXPECT_EQ(engine.EraseClientJobs(99, 10), 1u);
    EXPECT_EQ(engine.GetMsgByNumber(c), nullptr);
    EXPECT_EQ(notices.Count(), 0u);  // cancels are silent
}

TEST(Engine, SilenceAllJobsRemovesEveryListener)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
    engine.AddJob(job, true, true);
    engine.SilenceAllJobs();
    EXPECT_FALSE(job->hasListener());
}

// The owner of a callback lets go of its jobs: the queued one is cancelled
// and freed without a notice, and the detach returns only once the notice
// a worker is delivering to the owner has ended; none comes afterwards.
TEST(Engine, DetachCallbacksWaitsForTheRunningNoticeAndSilencesEveryJob)
{
    BusyWorker busy;
    FtpWorkerEngine& engine = busy.Engine();
    NoticeLog other;  // another owner's job is left alone
    ftpWorkerMsg* foreign = MakeJob(engine, other, 23);
    engine.AddJob(foreign, true, false);
    const size_t foreignNumber = foreign->m_jobNumber;
    const size_t queued = busy.Queue(23, -1)->m_jobNumber;
    const size_t before = busy.Notices().Count();

    auto detach = std::async(std::launch::async,
                             [&engine, &busy]() { return engine.DetachCallbacks(&busy.Notices()); });
    EXPECT_EQ(detach.wait_for(300ms), std::future_status::timeout)
        << "the detach returned while a notice to the owner still ran";
    busy.Release();
    ASSERT_EQ(detach.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(detach.get(), 2u);
    EXPECT_EQ(engine.GetMsgByNumber(queued), nullptr) << "the cancelled job is freed";
    EXPECT_EQ(busy.Notices().Count(), before) << "no notice after the detach began";
    EXPECT_TRUE(other.WaitForEnd(foreignNumber, 20s)) << "the other owner's job still runs";
    EXPECT_EQ(engine.DetachCallbacks(&busy.Notices()), 0u);
    // The other owner goes before the engine: it detaches too, which waits
    // for the end of the notice it was just given.
    engine.DetachCallbacks(&other);
}

// A cancel silences a running job while a notice of it may still be inside
// the owner: the detach waits for that notice too.
TEST(Engine, DetachCallbacksWaitsForANoticeOfASilencedJob)
{
    BusyWorker busy;
    FtpWorkerEngine& engine = busy.Engine();
    busy.Held()->silence();
    auto detach = std::async(std::launch::async,
                             [&engine, &busy]() { return engine.DetachCallbacks(&busy.Notices()); });
    EXPECT_EQ(detach.wait_for(300ms), std::future_status::timeout)
        << "the detach returned while a notice of a silenced job still ran inside the owner";
    busy.Release();
    ASSERT_EQ(detach.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(detach.get(), 1u);
    EXPECT_EQ(engine.DetachCallbacks(&busy.Notices()), 0u);
}

// A detach from inside one of the owner's own callbacks does not wait for
// that callback.
TEST(Engine, DetachCallbacksFromTheOwnersCallbackReturns)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    std::promise<size_t> detached;
    notices.hook = [&engine, &notices, &detached](size_t, StateType state)
    {
        if (state == ST_ERROR)
            detached.set_value(engine.DetachCallbacks(&notices));
    };
    engine.AddJob(MakeJob(engine, notices, 23), true, false);
    auto result = detached.get_future();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result.get(), 1u);
}

// Idle is the sign a test waits for before it checks that nothing more
// comes: it must not show while a worker has a job it has yet to tell of,
// not even in the moment between taking the job and starting on it.
TEST(Engine, IsIdleOnlyOnceEveryJobHasToldItsEnd)
{
    NoticeLog notices;
    FtpWorkerEngine engine(1);
    EXPECT_TRUE(engine.IsIdle()) << "an engine without jobs";
    int early = 0;
    for (int i = 0; i < 40; ++i)
    {
        // A new server each time: the worker drops its connection on taking
        // the job, which widens the moment.
        ftpWorkerMsg* job = MakeJob(engine, notices, 23, i);
        const size_t number = job->m_jobNumber;
        // From a worker that waits for work, not one still in its pause.
        ASSERT_TRUE(gf::test::waitUntil([&] { return engine.IsIdle(); }, 5s));
        engine.AddJob(job, true, false);
        const auto until = std::chrono::steady_clock::now() + gf::test::scaled(10s);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until)
        {
            const bool idle = engine.IsIdle();
            ended = !notices.StatesOf(number).empty() && notices.StatesOf(number).back() >= ST_DONE;
            early += idle && !ended ? 1 : 0;
            std::this_thread::yield();
        }
        ASSERT_TRUE(ended) << "job " << number << " never ended";
    }
    EXPECT_EQ(early, 0) << "idle while a job had not told its end";
    EXPECT_TRUE(gf::test::waitUntil([&] { return engine.IsIdle(); }, 5s));
}

TEST(Engine, UserAgentIsStored)
{
    FtpWorkerEngine engine(1);
    EXPECT_EQ(engine.GetUserAgent(), "");
    engine.SetUserAgent("Quillfern-Agent/2.0");
    EXPECT_EQ(engine.GetUserAgent(), "Quillfern-Agent/2.0");
}

} // namespace
