// Pause, resume and cancel of file downloads and uploads while their data
// flows, on FTP, SFTP and HTTP: a paused transfer moves no byte and ends
// intact once resumed; a cancelled one ends at once, leaves no partial file
// and frees its worker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "FileJobs.h"
#include "TestTime.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;

// One transfer to try: a server (the slow ones throttle the data, the others
// run at the loopback's pace), a download or an upload, and a file size.
struct Way
{
    FileServer server;
    int type;     // JT_GET or JT_PUT
    size_t size;  // large enough to be under way at the second progress report
    bool slowPath = false;  // nginx: below its rate-limited location
    // An upload that the loopback's socket buffers (a few MB) take whole:
    // libcurl has handed over every byte before a pause can hold any, and
    // the throttled server still reads them for seconds.
    bool inSocketBuffers = false;

    bool download() const { return type == JT_GET; }
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.server.label() << (way.download() ? " download" : " upload") << " of "
         << way.size << " bytes";
}

const Way kPauseWays[] = {
    {{"ftpstub_throttle", PR_FTP}, JT_GET, 192 * 1024},
    {{"sshd", PR_SFTP}, JT_GET, 128 * 1024 * 1024},
    {{"nginx", PR_HTTP}, JT_GET, 256 * 1024, true},
    {{"nginx", PR_HTTPS, "https", "https_port"}, JT_GET, 256 * 1024, true},
    {{"sshd", PR_SFTP}, JT_PUT, 128 * 1024 * 1024},
};

const Way kCancelWays[] = {
    {{"ftpstub_throttle", PR_FTP}, JT_GET, 192 * 1024},
    {{"sshd", PR_SFTP}, JT_GET, 128 * 1024 * 1024},
    {{"nginx", PR_HTTP}, JT_GET, 256 * 1024, true},
    {{"ftpstub_throttle", PR_FTP}, JT_PUT, 192 * 1024, false, true},
    {{"sshd", PR_SFTP}, JT_PUT, 128 * 1024 * 1024},
};

// A transfer through an engine of its own whose worker waits in the first
// progress report after bytes of the file have moved until the test opens
// the gate: a pause or cancel made meanwhile lands mid-data however fast the
// loopback carries the file. Members end in reverse order: the engine before
// the gate its callback waits at, the folders last.
class MidDataTransfer
{
public:
    MidDataTransfer(const RigConfig& rig, const Way& way, const std::string& prefix)
        : m_way(way),
          m_folder(rig.server(way.server.key), prefix),
          m_bytes(gf::test::testBytes(way.size))
    {
        const std::function<void(size_t, StateType)> stamp = m_run.Notices().hook;
        m_run.Notices().hook = [this, stamp](size_t number, StateType state)
        {
            stamp(number, state);
            if (m_onNotice)
                m_onNotice(state);
            if (state == ST_TRANSFERRING && m_run.Job(number)->getBytesDone() > 0
                && m_first.exchange(false))
                m_gate.WaitOpen();
        };
        m_job = Add(rig, "moving.bin", m_bytes);
        // A transfer that ends first never gets there.
        const auto ended = [this] { return m_run.WaitFinal(m_job, milliseconds(0)) != -1; };
        gf::test::waitUntil([&] { return m_gate.WaitArrivals(1, milliseconds(50)) || ended(); },
                            seconds(60));
        m_reached = m_gate.WaitArrivals(1, milliseconds(0));
    }

    ~MidDataTransfer() { m_gate.Open(); }

    // Queues a transfer of this way for a file of these bytes.
    size_t Add(const RigConfig& rig, const std::string& name, const std::string& bytes)
    {
        std::string local = m_local.file(name);
        if (m_way.download())
            m_folder.write(name, bytes);
        else
            local = m_source.write(name, bytes);
        const std::string below = m_way.slowPath
            ? rig.server(m_way.server.key).extraString("slow_path").substr(1) + m_folder.name()
            : m_folder.name();
        return m_run.Add(FileJob(rig, m_way.type, m_way.server, below, name, local));
    }

    // Runs inside each later notice of the job, after it is recorded. Set
    // only while the worker is held, so it never races the hook's read.
    void OnNotice(std::function<void(StateType)> look) { m_onNotice = std::move(look); }

    // Whether the worker waits mid-data at the gate.
    bool Reached() const { return m_reached; }
    void Open() { m_gate.Open(); }
    EngineRun& Run() { return m_run; }
    size_t Number() const { return m_job; }
    ftpWorkerMsg* Record() { return m_run.Job(m_job); }
    const std::string& Bytes() const { return m_bytes; }

    // Where the data goes, and what arrived there so far.
    std::string Target() const { return m_way.download() ? m_local.path() : m_folder.onDisk(); }
    std::uintmax_t Arrived() const { return BytesIn(Target()); }
    std::string FileThere(const std::string& name) const
    {
        return ReadBytes(Target() + "/" + name);
    }
    std::set<std::string> NamesThere() const { return NamesIn(Target()); }

    // Waits until neither the job's count nor the destination has moved for
    // a while: the pause lets the chunk that libcurl was reading finish, and
    // the sockets drain what they held. False when the data keeps flowing.
    bool WaitSettled()
    {
        auto look = [this] { return std::make_pair(Record()->getBytesDone(), Arrived()); };
        auto last = look();
        auto since = std::chrono::steady_clock::now();
        return gf::test::waitUntil(
            [&]
            {
                const auto now = look();
                if (now != last)
                {
                    last = now;
                    since = std::chrono::steady_clock::now();
                }
                // Longer than the throttled servers' pause between chunks.
                const auto quiet = std::chrono::steady_clock::now() - since;
                return quiet >= gf::test::scaled(milliseconds(1300));
            },
            seconds(30), milliseconds(50));
    }

private:
    Way m_way;
    ServerFolder m_folder;
    gf::test::ScratchDir m_local;
    gf::test::ScratchDir m_source;
    std::string m_bytes;
    Gate m_gate;
    std::atomic<bool> m_first{true};
    std::function<void(StateType)> m_onNotice;
    EngineRun m_run;
    size_t m_job = 0;
    bool m_reached = false;
};

class MidDataTest : public ::testing::TestWithParam<Way>
{
protected:
    MidDataTest() : m_rig(RigConfig::load()) {}

    RigConfig m_rig;
};

class PauseMidDataTest : public MidDataTest
{
};

class CancelMidDataTest : public MidDataTest
{
};

TEST_P(PauseMidDataTest, HoldsEveryByteAndResumeEndsIntact)
{
    MidDataTransfer transfer(m_rig, GetParam(), "pause-mid");
    ASSERT_TRUE(transfer.Reached()) << "no report after the first bytes: "
                                    << Describe(transfer.Record());
    EngineRun& run = transfer.Run();
    const size_t job = transfer.Number();
    const double size = static_cast<double>(transfer.Bytes().size());
    ASSERT_TRUE(run.Engine().PauseJob(job));
    transfer.Open();

    ASSERT_TRUE(transfer.WaitSettled()) << "the data went on flowing after the pause: "
                                        << transfer.Record()->getBytesDone() << " of " << size;
    const double done = transfer.Record()->getBytesDone();
    const std::uintmax_t arrived = transfer.Arrived();
    EXPECT_GT(done, 0.0);
    EXPECT_LT(done, size);
    EXPECT_LT(arrived, transfer.Bytes().size());
    // A second quiet window: a hold that leaks moves the count or the file
    // within it (even the throttled servers send a chunk every second), and
    // the figures then differ from the ones the first window ended on.
    ASSERT_TRUE(transfer.WaitSettled()) << "the data moved again while paused";
    EXPECT_EQ(transfer.Record()->getState(), ST_PAUSED) << Describe(transfer.Record());
    EXPECT_EQ(transfer.Record()->getBytesDone(), done) << "bytes counted while paused";
    EXPECT_EQ(transfer.Arrived(), arrived) << "bytes arrived while paused";
    const size_t noticesAtHold = run.States(job).size();

    // The client hears of the resume before the data moves again: while its
    // notice runs, on this thread, the worker neither moves a byte nor
    // reports. The window is the one the held worker needs to take the
    // transfer up (its progress call comes at least once a second).
    // Only the resume's own notice is looked at. The look outlives this
    // body: the engine's end, after it, sends its last notices on this
    // thread too, while the job record goes.
    struct Look
    {
        bool resuming = true;
        bool heardResume = false;
        bool movedInNotice = false;
    };
    const auto look = std::make_shared<Look>();
    const std::thread::id self = std::this_thread::get_id();
    transfer.OnNotice(
        [&transfer, &run, job, look, self](StateType state)
        {
            // The worker's own notices (after the resume) pass by.
            if (std::this_thread::get_id() != self || !look->resuming)
                return;
            look->heardResume = state == ST_STARTED;
            const double before = transfer.Record()->getBytesDone();
            const size_t notices = run.States(job).size();
            look->movedInNotice = gf::test::waitUntil(
                [&]
                {
                    return transfer.Record()->getBytesDone() != before
                        || run.States(job).size() != notices;
                },
                milliseconds(2500));
        });
    const bool resumed = run.Engine().ResumeJob(job);
    look->resuming = false;
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(look->heardResume) << "the resume was not told as started";
    EXPECT_FALSE(look->movedInNotice) << "the worker went on before the client heard of the resume";
    ASSERT_EQ(WaitFinalCapped(run, job, size * 2), ST_DONE) << Describe(transfer.Record());
    EXPECT_TRUE(transfer.FileThere("moving.bin") == transfer.Bytes())
        << "the file changed across the pause";
    EXPECT_EQ(transfer.NamesThere(), std::set<std::string>{"moving.bin"})
        << "a partial file was left";
    EXPECT_EQ(transfer.Record()->getBytesDone(), size);

    // Paused with one notice, taken up again by its own worker, then done.
    const std::vector<StateType> states = run.States(job);
    ASSERT_GE(noticesAtHold, 1u);
    ASSERT_GE(states.size(), noticesAtHold + 3);
    EXPECT_EQ(states[noticesAtHold - 1], ST_PAUSED);
    EXPECT_EQ(std::count(states.begin(), states.end(), ST_PAUSED), 1);
    EXPECT_EQ(states[noticesAtHold], ST_STARTED);
    for (size_t i = noticesAtHold + 1; i + 1 < states.size(); ++i)
        EXPECT_EQ(states[i], ST_TRANSFERRING) << "notice " << i;
    EXPECT_EQ(states.back(), ST_DONE);
}

TEST_P(CancelMidDataTest, EndsAtOnceLeavesNoPartAndFreesTheWorker)
{
    // Cancelled while the data flows, and while a pause holds it.
    for (const bool held : {false, true})
    {
        if (held && GetParam().inSocketBuffers)
            continue;
        SCOPED_TRACE(held ? "paused" : "flowing");
        MidDataTransfer transfer(m_rig, GetParam(), "cancel-mid");
        ASSERT_TRUE(transfer.Reached()) << "no report after the first bytes: "
                                        << Describe(transfer.Record());
        EngineRun& run = transfer.Run();
        const size_t job = transfer.Number();
        if (held)
        {
            ASSERT_TRUE(run.Engine().PauseJob(job));
            transfer.Open();
            ASSERT_TRUE(transfer.WaitSettled()) << "the pause did not hold";
        }
        const size_t noticesBefore = run.States(job).size();
        run.Engine().CancelJob(job);
        const auto cancelled = std::chrono::steady_clock::now();
        transfer.Open();

        ASSERT_TRUE(gf::test::waitUntil([&] { return run.Engine().IsIdle(); }, seconds(10)))
            << "the worker kept the cancelled job";
        const auto took =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - cancelled);
        EXPECT_LT(took.count(), gf::test::scaled(seconds(3)).count())
            << "ms from the cancel to a free worker";
        EXPECT_EQ(transfer.Record()->getState(), ST_KILLED) << Describe(transfer.Record());
        EXPECT_EQ(run.States(job).size(), noticesBefore) << "a notice after the cancel";
        if (!GetParam().download())
        {
            EXPECT_GT(transfer.Record()->m_resumePos, 0) << "the bytes sent are not kept";
        }
        EXPECT_EQ(transfer.NamesThere(), std::set<std::string>{}) << "the partial file stayed";

        // The worker goes on with the next job of the server.
        const std::string next = gf::test::testBytes(16 * 1024);
        const size_t second = transfer.Add(m_rig, "next.bin", next);
        ASSERT_EQ(WaitFinalCapped(run, second, 64 * 1024), ST_DONE) << Describe(run.Job(second));
        EXPECT_TRUE(transfer.FileThere("next.bin") == next);
        EXPECT_EQ(transfer.NamesThere(), std::set<std::string>{"next.bin"});
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PauseMidDataTest, ::testing::ValuesIn(kPauseWays));
INSTANTIATE_TEST_SUITE_P(Ways, CancelMidDataTest, ::testing::ValuesIn(kCancelWays));

} // namespace
} // namespace transfertest
