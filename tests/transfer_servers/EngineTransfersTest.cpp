// Real transfers driven through the engine: a server that cannot be reached,
// cancel, pause and resume of slow transfers, the progress notices, an
// engine destroyed while a transfer runs, and the process's signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "CPostParametersList.h"
#include "TestTime.h"
#include "TransferRig.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

const char kSlowPattern[] = "abcdefghijklmnopqrstuvwxyz0123456789\n";

// What the recorder's /slow sends for count bytes.
std::string SlowBody(size_t count)
{
    const std::string pattern(kSlowPattern);
    std::string body;
    while (body.size() < count)
        body += pattern;
    body.resize(count);
    return body;
}

// Writes to a pipe nobody reads: the errno of the failed write, 0 when it
// did not fail. Where SIGPIPE is neither blocked nor ignored, the process
// ends here.
int WriteToBrokenPipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    close(ends[0]);
    const ssize_t written = write(ends[1], "x", 1);
    const int error = written < 0 ? errno : 0;
    close(ends[1]);
    return error;
}

size_t CountOf(const std::vector<StateType>& states, StateType state)
{
    return static_cast<size_t>(std::count(states.begin(), states.end(), state));
}

class EngineTransfersTest : public ::testing::Test
{
protected:
    EngineTransfersTest()
        : m_rig(RigConfig::load()),
          m_nginx(m_rig.server("nginx")),
          m_recorder(m_rig.server("post_recorder"))
    {
    }

    // A POST whose reply of count bytes comes in 1000-byte pieces every 50 ms.
    ftpWorkerMsg* SlowPost(size_t count) const
    {
        const std::string url = "https://" + m_recorder.host + ":" + std::to_string(m_recorder.port)
            + "/slow?bytes=" + std::to_string(count) + "&chunk=1000&interval=0.05&n="
            + gf::test::uniqueName("slow");
        ftpWorkerMsg* job = NewJob(JT_POST, PR_HTTPS, wxString::FromUTF8(url));
        job->m_postFields = new CPostParametersList;
        job->m_postFields->AddParameter(wxS("message"), std::string("slow"));
        return job;
    }

    // A GET of a file of the given size from nginx's rate-limited location.
    ftpWorkerMsg* SlowGet(const ServerFolder& folder, size_t size) const
    {
        folder.write("big.bin", gf::test::testBytes(size));
        const std::string path = m_nginx.extraString("slow_path").substr(1) + folder.below("big.bin");
        return NewJob(JT_HTTPGET, PR_HTTP, GetUrl(m_nginx, path));
    }

    RigConfig m_rig;
    const RigServer& m_nginx;
    const RigServer& m_recorder;
};

TEST_F(EngineTransfersTest, UnreachableServerIsRetriedOnceThenFails)
{
    // Nothing listens on port 1.
    const int serverId = 4000 + static_cast<int>(getpid() % 1000);
    const wxString url = wxS("http://127.0.0.1:1/");
    LogCapture log;
    EngineRun run;
    ftpWorkerMsg* first = NewJob(JT_HTTPGET, PR_HTTP, url);
    first->m_serverId = serverId;
    const size_t job = run.Add(first);
    ASSERT_EQ(run.WaitFinal(job), ST_ERROR);
    const std::vector<StateType> states = run.States(job);
    EXPECT_EQ(states, (std::vector<StateType>{ST_QUEUED, ST_STARTED, ST_QUEUED, ST_STARTED, ST_ERROR}));
    EXPECT_EQ(log.Count("server " + std::to_string(serverId) + ", allow connections 1 (locked)"), 1u);
    EXPECT_EQ(log.Count("Could not recover from connection error for job " + std::to_string(job)), 1u);
    EXPECT_EQ(run.Job(job)->m_curlResult, CURLE_COULDNT_CONNECT);

    // The server stays limited: the next job is not queued again.
    ftpWorkerMsg* next = NewJob(JT_HTTPGET, PR_HTTP, url);
    next->m_serverId = serverId;
    const size_t second = run.Add(next);
    ASSERT_EQ(run.WaitFinal(second), ST_ERROR);
    EXPECT_EQ(CountOf(run.States(second), ST_QUEUED), 1u);
    EXPECT_TRUE(log.Contains("Prevented update to locked entry in Threads-per-server list: server "
                             + std::to_string(serverId)));
}

TEST_F(EngineTransfersTest, CancelStopsARunningTransferAtOnceAndSilently)
{
    ServerFolder folder(m_nginx, "cancel");
    LogCapture log;
    EngineRun run;
    const size_t job = run.Add(SlowGet(folder, 1024 * 1024));  // about 16 s at the slow rate
    ASSERT_TRUE(run.WaitState(job, ST_STARTED));
    // A plain GET reports no bytes: it gets a moment to be under way, though
    // a cancel while it connects must stop it as well.
    std::this_thread::sleep_for(milliseconds(300));
    const size_t noticesBefore = run.States(job).size();
    const auto cancelled = std::chrono::steady_clock::now();
    run.Engine().CancelJob(job);
    const std::string number = std::to_string(job);
    EXPECT_TRUE(log.WaitFor("Canceled job " + number + " (previous state 2)", seconds(1)));
    ASSERT_TRUE(log.WaitFor("Transfer of job " + number + " has been KILLED", seconds(3)));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, gf::test::scaled(milliseconds(1500)));
    // Once the worker has let go of the job, no notice of it can follow.
    ASSERT_TRUE(gf::test::waitUntil([&] { return run.Engine().IsIdle(); }, seconds(5)));
    EXPECT_EQ(run.States(job).size(), noticesBefore) << "a notice after the cancel";
    EXPECT_EQ(run.Job(job)->getState(), ST_KILLED);
    EXPECT_EQ(log.Count("Transfer of job " + number + " has been KILLED"), 1u);
}

TEST_F(EngineTransfersTest, ProgressNoticesComeAtMostEvery300Ms)
{
    const size_t size = 40000;  // 40 pieces, about 2 s
    EngineRun run;
    const size_t job = run.Add(SlowPost(size));
    ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
    EXPECT_TRUE(run.Job(job)->m_resultText == wxString::FromUTF8(SlowBody(size)));
    const std::vector<milliseconds> times = run.ElapsedAtNotices(job, ST_TRANSFERRING);
    ASSERT_GE(times.size(), 3u) << "too few progress notices";
    // The elapsed time comes from the wall clock, the engine's spacing from
    // the monotonic one: a few milliseconds allow for that.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE((times[i] - times[i - 1]).count(), 295) << "notice " << i;
    EXPECT_EQ(run.Job(job)->getBytesDone(), static_cast<double>(size));
    EXPECT_EQ(run.Job(job)->getBytesTotal(), static_cast<double>(size));
}

TEST_F(EngineTransfersTest, PauseHoldsTheTransferAndResumeFinishesItIntact)
{
    const size_t size = 40000;
    EngineRun run;
    const size_t job = run.Add(SlowPost(size));
    ASSERT_TRUE(run.WaitState(job, ST_TRANSFERRING));
    ASSERT_TRUE(run.Engine().PauseJob(job));
    const size_t atPause = run.States(job).size();
    // The hold under test: unpaused, this would bring several progress notices.
    std::this_thread::sleep_for(milliseconds(1200));
    std::vector<StateType> states = run.States(job);
    const std::vector<StateType> whilePaused(states.begin() + static_cast<long>(atPause) - 1,
                                             states.end());
    EXPECT_EQ(whilePaused, std::vector<StateType>{ST_PAUSED});
    EXPECT_EQ(run.Job(job)->getState(), ST_PAUSED);

    ASSERT_TRUE(run.Engine().ResumeJob(job));
    ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
    states = run.States(job);
    const std::vector<StateType> afterResume(states.begin() + static_cast<long>(atPause),
                                             states.end());
    ASSERT_GE(afterResume.size(), 3u);
    EXPECT_EQ(afterResume.front(), ST_STARTED);
    EXPECT_EQ(afterResume[1], ST_TRANSFERRING);
    EXPECT_EQ(afterResume.back(), ST_DONE);
    EXPECT_TRUE(run.Job(job)->m_resultText == wxString::FromUTF8(SlowBody(size)))
        << "the body changed across the pause";
}

TEST_F(EngineTransfersTest, DestroyingTheEngineStopsARunningTransfer)
{
    ServerFolder folder(m_nginx, "destroy");
    EngineRun run;
    const size_t job = run.Add(SlowGet(folder, 1024 * 1024));
    ASSERT_TRUE(run.WaitState(job, ST_STARTED));
    // A plain GET reports no bytes: it gets a moment to be under way.
    std::this_thread::sleep_for(milliseconds(200));
    const auto began = std::chrono::steady_clock::now();
    run.DestroyEngine();
    EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(6500));
}

TEST_F(EngineTransfersTest, WorkersLeaveTheSignalsToTheApplication)
{
    // The application keeps SIGPIPE's default, as a new process has it.
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &before), 0);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &standard, nullptr), 0);

    std::atomic<int> inTransfer{0};
    std::atomic<int> changed{0};
    std::atomic<int> pipeError{-1};
    {
        EngineRun run;
        const std::function<void(size_t, StateType)> stamp = run.Notices().hook;
        // Progress notices come from inside libcurl's turns, the final one
        // after them: both on the worker.
        run.Notices().hook = [&, stamp](size_t job, StateType state)
        {
            stamp(job, state);
            struct sigaction now = {};
            sigaction(SIGPIPE, nullptr, &now);
            if (state == ST_TRANSFERRING)
            {
                ++inTransfer;
                if (now.sa_handler != SIG_DFL)
                    ++changed;
            }
            if (state == ST_DONE)
                pipeError = WriteToBrokenPipe();
        };
        const size_t job = run.Add(SlowPost(20000));  // about 1 s
        EXPECT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
    }
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_GT(inTransfer.load(), 0) << "no progress notice to look from";
    EXPECT_EQ(changed.load(), 0) << "SIGPIPE's handler was changed during the transfer";
    EXPECT_EQ(pipeError.load(), EPIPE);
}

} // namespace
} // namespace transfertest
