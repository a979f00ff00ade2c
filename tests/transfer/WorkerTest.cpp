// Jobs through AddJob, the worker and the client's callback.
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <fstream>
#include <future>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "FtpJobTypeTable.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerThread.h"
#include "TestTime.h"
#include "ThreadPoolMsg.h"
#include "TransferTestSupport.h"
#include "ftpWorkerThreadPool.h"

using namespace transfertest;
using namespace std::chrono_literals;

namespace
{

class WorkerTest : public ::testing::Test
{
protected:
    ftpWorkerMsg* Add(int type, int serverId = -1)
    {
        ftpWorkerMsg* job = MakeJob(engine, notices, type, serverId);
        engine.AddJob(job, true, false);
        return job;
    }

    // Runs a job to its end and cleans it up from its final callback, as
    // clients do.
    std::vector<StateType> RunToEnd(ftpWorkerMsg* job, StateType final)
    {
        const size_t number = job->m_jobNumber;
        EXPECT_TRUE(notices.WaitForState(number, final, 10s)) << "job " << number;
        return notices.StatesOf(number);
    }

    // Declared first: workers may still call back while the engine stops.
    std::mutex hookMutex;
    std::map<size_t, bool> cleanedAtOnce;
    NoticeLog notices;
    FtpWorkerEngine engine{1};
};

TEST_F(WorkerTest, ConfirmSkipEndsSkippedWithoutACommand)
{
    LogCapture log;
    ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
    job->setConfirm(CF_SKIP);
    engine.AddJob(job, true, false);
    EXPECT_EQ(RunToEnd(job, ST_SKIPPED), (std::vector<StateType>{ST_QUEUED, ST_SKIPPED}));
    EXPECT_EQ(job->m_curlResult, 0);
    EXPECT_TRUE(log.Contains("Thread 0 starts on job " + std::to_string(job->m_jobNumber)
                             + ": Type 0, Confirm 5, Protocol FTP, ResumePos 0, Passive 1"));
    EXPECT_FALSE(log.Contains("has no transfer command"));
}

// A worker gives way to the user's other work, but is not put in the idle
// class, in which a transfer stops while every core is busy.
TEST_F(WorkerTest, WorkersRunAtALoweredPriorityOutsideTheIdleClass)
{
    // Shared with the hook, which the worker may still call after the test.
    struct Seen
    {
        std::mutex mutex;
        bool seen = false;
        int policy = -1;
        int nice = 0;
    };
    const auto seen = std::make_shared<Seen>();
    notices.hook = [seen](size_t, StateType state)
    {
        if (state != ST_SKIPPED)
            return;
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->policy = sched_getscheduler(0);
        seen->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        seen->seen = true;
    };
    ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
    job->setConfirm(CF_SKIP);
    engine.AddJob(job, true, false);
    RunToEnd(job, ST_SKIPPED);
    ASSERT_TRUE(gf::test::waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(seen->mutex);
            return seen->seen;
        },
        10s)) << "the worker never ran the job's command";
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->policy, SCHED_OTHER);
    EXPECT_GT(seen->nice, 0);
}

TEST_F(WorkerTest, NotAJobTypeFailsWithMinusOneAndItsText)
{
    LogCapture log;
    std::vector<ftpWorkerMsg*> jobs;
    for (int type : {4, 5, 11, 23})
        jobs.push_back(Add(type));
    for (ftpWorkerMsg* job : jobs)
    {
        EXPECT_EQ(RunToEnd(job, ST_ERROR), (std::vector<StateType>{ST_QUEUED, ST_ERROR}))
            << "type " << job->m_jobType;
        EXPECT_EQ(job->m_curlResult, -1);
        EXPECT_EQ(job->m_resultText, wxS("Unregnized FTP job type."));
    }
    EXPECT_TRUE(log.WaitFor("Undefined job type!", 2s, 4));
    EXPECT_EQ(log.Count("Undefined job type!"), 4u);
    // No connection handling.
    EXPECT_FALSE(log.Contains("Threads-per-server"));
    EXPECT_FALSE(log.Contains("Could not recover"));
}

TEST_F(WorkerTest, EveryJobTypeRunsItsCommandAndEnds)
{
    // No URL: every command ends at once (most fail), none is left running.
    std::vector<ftpWorkerMsg*> jobs;
    for (int type = JT_GET; type < JT_CLOSE; ++type)
    {
        if (FtpJobTypeTable::IsJobType(type))
            jobs.push_back(Add(type));
    }
    for (ftpWorkerMsg* job : jobs)
    {
        EXPECT_TRUE(notices.WaitForEnd(job->m_jobNumber, 20s)) << "type " << job->m_jobType;
    }
}

TEST_F(WorkerTest, CloseJobDropsTheConnectionAndEndsDone)
{
    LogCapture log;
    ftpWorkerMsg* job = Add(JT_CLOSE);
    EXPECT_EQ(RunToEnd(job, ST_DONE), (std::vector<StateType>{ST_QUEUED, ST_DONE}));
    EXPECT_EQ(job->m_curlResult, 0);
    EXPECT_FALSE(log.Contains("Threads-per-server"));
}

TEST_F(WorkerTest, CleanUpFromTheFinalCallbackParksAndTheNextCallFrees)
{
    // A job that fails at once can end, be cleaned up and let go before
    // AddJob returns, and AddJob's own purge would then free it: the first
    // job's final callback waits until AddJob has returned, so that the
    // next call is the test's. Numbers are taken before a job is handed over.
    ftpWorkerMsg* first = MakeJob(engine, notices, 23);
    const size_t number = first->m_jobNumber;
    std::promise<void> added;
    const std::shared_future<void> addedDone = added.get_future().share();
    notices.hook = [this, number, addedDone](size_t job, StateType state)
    {
        if (state < ST_DONE)
            return;
        if (job == number)
            addedDone.wait_for(gf::test::scaled(10s));
        const bool result = engine.SafeCleanUp(job, false, false);
        std::lock_guard<std::mutex> lock(hookMutex);
        cleanedAtOnce[job] = result;
    };
    engine.AddJob(first, true, false);
    added.set_value();
    ASSERT_TRUE(notices.WaitForState(number, ST_ERROR, 10s));
    ASSERT_TRUE(gf::test::waitUntil([&] { return !engine.GetThreadPool()->IsActiveJob(number, nullptr); }, 5s))
        << "the worker never let go of the job";
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        EXPECT_FALSE(cleanedAtOnce[number]);  // the worker still held it
    }
    bool parked = false;
    EXPECT_NE(engine.GetMsgByNumber(number, &parked), nullptr);
    EXPECT_TRUE(parked);
    ftpWorkerMsg* second = MakeJob(engine, notices, 23);
    const size_t secondNumber = second->m_jobNumber;
    engine.AddJob(second, true, false);
    ASSERT_TRUE(notices.WaitForState(secondNumber, ST_ERROR, 10s));
    EXPECT_EQ(engine.GetMsgByNumber(number), nullptr);  // freed by the next clean-up
}

TEST_F(WorkerTest, IdleWorkerEndsAfterItsRoundsAndTheNextJobGetsANewOne)
{
    LogCapture log;
    ftpWorkerMsg* job = Add(23);
    ASSERT_TRUE(notices.WaitForState(job->m_jobNumber, ST_ERROR, 10s));
    const auto lastJob = std::chrono::steady_clock::now();
    ASSERT_TRUE(log.WaitFor("Thread 0 ended, 0 cycles remained.", 10s));
    const auto idle = std::chrono::steady_clock::now() - lastJob;
    // 20 rounds of 75 ms, the first cut short by the job's own post; on a
    // loaded machine (or under a sanitizer) the rounds stretch.
    EXPECT_GE(idle, 1400ms);
    EXPECT_LE(idle, 6000ms);
    ASSERT_TRUE(log.WaitFor("Finished thread 0 removed from pool", 2s));
    EXPECT_LT(log.IndexOf("Thread 0 has invoked the end callback."),
              log.IndexOf("Finished thread 0 removed from pool"));
    EXPECT_EQ(engine.GetThreadPool()->ThreadCount(), 0u);

    ftpWorkerMsg* next = Add(23);
    ASSERT_TRUE(notices.WaitForState(next->m_jobNumber, ST_ERROR, 10s));
    EXPECT_TRUE(log.Contains("Added thread 1 for server -1 to the pool"));
}

TEST_F(WorkerTest, AJobWithoutListenerLeavesTheMapRunsAndIsFreed)
{
    LogCapture log;
    ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_NONE);
    job->m_jobType = static_cast<FtpJobType>(23);
    const size_t number = job->m_jobNumber;
    engine.AddJob(job, true, false);
    ASSERT_TRUE(log.WaitFor("Undefined job type!", 10s));
    EXPECT_TRUE(log.Contains("Thread 0 starts on job " + std::to_string(number)));
    EXPECT_EQ(engine.GetMsgByNumber(number), nullptr);
    // (The leak check of the sanitizer build sees it if it is not freed.)
}

TEST_F(WorkerTest, AnAutoDeleteJobIsFreedRightAfterItRan)
{
    ftpWorkerMsg* job = MakeJob(engine, notices, JT_CLOSE);
    job->SetAutoDelete();
    const size_t number = job->m_jobNumber;
    engine.AddJob(job, true, false);
    ASSERT_TRUE(notices.WaitForState(number, ST_DONE, 10s));
    EXPECT_TRUE(gf::test::waitUntil([&] { return engine.GetMsgByNumber(number) == nullptr; }, 5s))
        << "the job was not freed";
}

TEST_F(WorkerTest, ResetConnectionsGivesEachWorkerAPrivateCloseJob)
{
    BusyWorker busy;
    LogCapture log;
    busy.Engine().ResetConnections(-1);
    busy.Release();
    ASSERT_TRUE(log.WaitFor("Thread 0 starts on job 0: Type 22", 10s));
    EXPECT_TRUE(log.Contains("Get job 0 from *private* queue of thread 0 (remain 0)."));
}

// An engine that wants the target checked first and answers each question
// with a fixed confirm mark (CF_ASK: no answer).
class CheckingEngine : public FtpWorkerEngine
{
public:
    explicit CheckingEngine(ConfirmType answer) : FtpWorkerEngine(1), m_answer(answer) {}
    bool NeedsConfirmation(ftpWorkerMsg*) override { return true; }
    void OnAskConfirm(wxThreadEvent& event) override
    {
        ftpWorkerMsg* job = event.GetPayload<ftpWorkerMsg*>();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asked.push_back(event.GetInt());
        }
        job->setConfirm(m_answer);
    }
    std::vector<int> Asked() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }

private:
    const ConfirmType m_answer;
    mutable std::mutex m_mutex;
    std::vector<int> m_asked;
};

TEST(ConflictCheck, AnExistingLocalTargetIsAskedAboutAndNeverLeftWaiting)
{
    const gf::test::TempFolder dir("gf-conflict");
    const std::string existing = dir.file("exists.txt");
    std::ofstream(existing) << "x";

    // Unanswered, the job fails with a reason; skipped, it is skipped.
    // Neither runs its transfer, and the file stays as it was.
    const struct
    {
        ConfirmType answer;
        StateType end;
    } cases[] = {{CF_ASK, ST_ERROR}, {CF_SKIP, ST_SKIPPED}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("answer " + std::to_string(c.answer));
        LogCapture log;
        NoticeLog notices;
        CheckingEngine engine(c.answer);
        ftpWorkerMsg* asking = MakeJob(engine, notices, JT_GET);
        asking->m_localPath = wxString::FromUTF8(existing);
        ftpWorkerMsg* absent = MakeJob(engine, notices, JT_GET);
        absent->m_localPath = wxString::FromUTF8(dir.file("absent.txt"));
        ftpWorkerMsg* postInMemory = MakeJob(engine, notices, JT_POST);
        ftpWorkerMsg* upload = MakeJob(engine, notices, JT_PUT);
        for (ftpWorkerMsg* job : {asking, absent, postInMemory, upload})
            engine.AddJob(job, true, false);

        for (ftpWorkerMsg* job : {asking, absent, postInMemory, upload})
            ASSERT_TRUE(notices.WaitForEnd(job->m_jobNumber, 10s)) << job->m_jobNumber;
        EXPECT_EQ(notices.StatesOf(asking->m_jobNumber),
                  (std::vector<StateType>{ST_QUEUED, c.end}));
        EXPECT_EQ(engine.Asked(), std::vector<int>{static_cast<int>(asking->m_jobNumber)});
        EXPECT_TRUE(log.Contains("Thread 0 left job " + std::to_string(asking->m_jobNumber)
                                 + " in confirm-ASK state"));
        // A skip is the worker's own end of the job; a refusal never gets there.
        EXPECT_EQ(log.Contains("Thread 0 starts on job " + std::to_string(asking->m_jobNumber) + ":"),
                  c.end == ST_SKIPPED);
        if (c.end == ST_ERROR)
        {
            EXPECT_EQ(asking->m_curlResult, -1);
            EXPECT_NE(std::string(asking->m_resultText.utf8_str()).find("confirmation"),
                      std::string::npos);
        }
        EXPECT_EQ(asking->getConflictResult(), 3);
        EXPECT_EQ(absent->getConflictResult(), 2);
        EXPECT_EQ(postInMemory->getConflictResult(), 0);
        EXPECT_EQ(upload->getConflictResult(), 0);
        EXPECT_TRUE(log.Contains("Thread 0 checks conflicts for job " + std::to_string(absent->m_jobNumber)));
        std::ifstream kept(existing);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");
    }
}

// A job that arrives already waiting for an answer is never handed to a
// worker: queued, it would wait for ever. It fails at once, by every way
// into the queue, and the client hears of it.
TEST(ConflictCheck, AJobQueuedWaitingForAnAnswerFailsAtOnce)
{
    NoticeLog notices;
    FtpWorkerEngine engine(1);
    const auto asking = [&]
    {
        ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);
        job->setConfirm(CF_ASK);
        return job;
    };
    ftpWorkerMsg* added = asking();
    engine.AddJob(added, true, false);
    ftpWorkerMsg* addedUnlocked = asking();
    {
        wxCriticalSectionLocker lock(*engine.GetCriticalSection());
        engine.AddJob(addedUnlocked, false, false);
    }
    ftpWorkerMsg* resumed = asking();
    engine.AddJob(resumed, true, true);
    resumed->storeState(ST_PAUSED);
    EXPECT_FALSE(engine.ResumeJob(resumed->m_jobNumber));
    ftpWorkerMsg* direct = asking();
    engine.AddJob(direct, true, true);
    EXPECT_FALSE(engine.AddJobToQ(direct));

    for (ftpWorkerMsg* job : {added, addedUnlocked, resumed, direct})
    {
        SCOPED_TRACE(job->m_jobNumber);
        // Ended before the call returned: nothing is left to wait on.
        EXPECT_EQ(notices.StatesOf(job->m_jobNumber), std::vector<StateType>{ST_ERROR});
        EXPECT_EQ(job->getState(), ST_ERROR);
        EXPECT_EQ(job->m_curlResult, -1);
        EXPECT_FALSE(job->m_resultText.empty());
    }
    EXPECT_EQ(engine.GetJobQueueCount(false), 0);

    // A job that asks nothing is queued as before.
    ftpWorkerMsg* plain = MakeJob(engine, notices, 23);
    engine.AddJob(plain, true, false);
    ASSERT_TRUE(notices.WaitForEnd(plain->m_jobNumber, 10s));
    EXPECT_EQ(notices.StatesOf(plain->m_jobNumber).front(), ST_QUEUED);
}

// An engine that pauses its first job as the worker takes it, before the
// job's command starts, and keeps the worker there until the gate opens.
class PausingEngine : public FtpWorkerEngine
{
public:
    PausingEngine() : FtpWorkerEngine(1) {}
    ~PausingEngine() override { gate.Open(); }
    bool NeedsConfirmation(ftpWorkerMsg* job) override
    {
        if (m_first.exchange(false))
        {
            EXPECT_TRUE(PauseJob(job->m_jobNumber));
            gate.WaitOpen();
        }
        return false;
    }

    Gate gate;

private:
    std::atomic<bool> m_first{true};
};

TEST(PauseAndResume, AJobPausedBeforeItsCommandStartedRunsWhenResumed)
{
    // The command refuses the paused job and its worker lets go of it. A
    // resume either finds the worker still holding the job (it then runs
    // there) or finds it let go (it is queued again); it never falls between.
    for (const bool whileHeld : {true, false})
    {
        SCOPED_TRACE(whileHeld ? "resumed while its worker holds it" : "resumed once let go");
        LogCapture log;
        NoticeLog notices;  // outlives the engine's workers
        PausingEngine engine;
        ftpWorkerMsg* job = MakeJob(engine, notices, JT_GET);  // no URL: fails once run
        const size_t number = job->m_jobNumber;
        engine.AddJob(job, true, false);
        ASSERT_TRUE(engine.gate.WaitArrivals(1, 10s));
        const std::string refused = "Job " + std::to_string(number) + " is not run: its state is 0.";
        if (whileHeld)
        {
            // The worker cannot let go of the job while this lock is held.
            wxCriticalSectionLocker lock(*engine.GetCriticalSection());
            engine.gate.Open();
            ASSERT_TRUE(log.WaitFor(refused, 10s));
            EXPECT_TRUE(engine.ResumeJob(number));
        }
        else
        {
            engine.gate.Open();
            ASSERT_TRUE(log.WaitFor(refused, 10s));
            ASSERT_TRUE(gf::test::waitUntil(
                [&] { return !engine.GetThreadPool()->IsActiveJob(number, nullptr); }, 10s));
            EXPECT_TRUE(engine.ResumeJob(number));
        }
        ASSERT_TRUE(notices.WaitForState(number, ST_ERROR, 10s))
            << "left in state " << job->getState();
        const std::vector<StateType> states = notices.StatesOf(number);
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states[1], ST_PAUSED);
        EXPECT_EQ(states[2], whileHeld ? ST_STARTED : ST_QUEUED);
        // Run by its command, which failed for want of a URL.
        EXPECT_EQ(job->m_curlResult, CURLE_URL_MALFORMAT) << job->m_resultText;
        EXPECT_EQ(log.Count("Thread 0 starts on job " + std::to_string(number) + ":"),
                  whileHeld ? 1u : 2u);
    }
}

TEST(ConnectionErrors, AFirstErrorLimitsTheServerAndQueuesTheJobAgain)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    ThreadPool* pool = engine.GetThreadPool();
    // A worker record that is never started, standing in for the worker
    // whose command failed.
    ThreadPoolMsg record(pool, 99, nullptr, nullptr, 5);
    FtpWorkerThread* worker = record.GetThread();

    ftpWorkerMsg* first = MakeJob(engine, notices, 23, 5);
    engine.AddJob(first, true, true);
    first->storeState(ST_TRANSFERRING);
    first->m_curlResult = 7;
    LogCapture log;
    EXPECT_TRUE(worker->ConnectionErrorHandler(first));
    EXPECT_TRUE(log.Contains("Threads-per-server list update: server 5, allow connections 1 (locked)"));
    // Queued again with one state-1 notice, then run by a real worker.
    ASSERT_TRUE(notices.WaitForState(first->m_jobNumber, ST_ERROR, 10s));
    EXPECT_EQ(notices.StatesOf(first->m_jobNumber),
              (std::vector<StateType>{ST_QUEUED, ST_ERROR}));

    ftpWorkerMsg* second = MakeJob(engine, notices, 23, 5);
    engine.AddJob(second, true, true);
    second->storeState(ST_TRANSFERRING);
    second->m_curlResult = 56;
    EXPECT_FALSE(worker->ConnectionErrorHandler(second));
    EXPECT_TRUE(log.Contains("Could not recover from connection error for job "
                             + std::to_string(second->m_jobNumber) + " in thread 99."));
    EXPECT_TRUE(notices.StatesOf(second->m_jobNumber).empty());
    EXPECT_EQ(second->getState(), ST_TRANSFERRING);  // the command ends it
}

TEST(ConnectionErrors, ResultsThatANewConnectionCannotHelpAreNotRetried)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    ThreadPoolMsg record(engine.GetThreadPool(), 99, nullptr, nullptr, 5);
    LogCapture log;
    for (int code : {-1, 0, 2, 21, 22, 23, 26, 27, 42, 67})
    {
        ftpWorkerMsg* job = MakeJob(engine, notices, 23, 5);
        engine.AddJob(job, true, true);
        job->storeState(ST_TRANSFERRING);
        job->m_curlResult = code;
        EXPECT_FALSE(record.GetThread()->ConnectionErrorHandler(job)) << "code " << code;
        EXPECT_FALSE(FtpWorkerThread::IsRetryableResult(code)) << "code " << code;
    }
    EXPECT_FALSE(log.Contains("Threads-per-server"));
    EXPECT_EQ(notices.Count(), 0u);
    EXPECT_TRUE(FtpWorkerThread::IsRetryableResult(7));
    EXPECT_TRUE(FtpWorkerThread::IsRetryableResult(28));
    EXPECT_FALSE(FtpWorkerThread::RetryAfterConnectionError(nullptr));
}

TEST(ConnectionErrors, AJobItsClientCleanedUpIsNotRunAgain)
{
    NoticeLog notices;  // outlives the engine's workers
    FtpWorkerEngine engine(1);
    ThreadPoolMsg record(engine.GetThreadPool(), 99, nullptr, nullptr, 5);
    ftpWorkerMsg* job = MakeJob(engine, notices, 23, 5);
    engine.AddJob(job, true, true);
    job->storeState(ST_TRANSFERRING);
    job->m_curlResult = 7;
    {
        // Held, as by its worker, while its client cleans it up.
        wxCriticalSectionLocker lock(*engine.GetCriticalSection());
        engine.PinJob(job);
    }
    EXPECT_FALSE(engine.SafeCleanUp(job->m_jobNumber, false, false));
    EXPECT_FALSE(record.GetThread()->ConnectionErrorHandler(job));
    EXPECT_EQ(engine.GetJobQueueCount(false), 0);
    EXPECT_TRUE(notices.StatesOf(job->m_jobNumber).empty());
    wxCriticalSectionLocker lock(*engine.GetCriticalSection());
    engine.UnpinJob(job);
    engine.PurgeParkedJobs();
}

} // namespace
