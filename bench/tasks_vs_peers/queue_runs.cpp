/*
 * Runs single tasks of the queue, measures them and prints races as rows. RunTask hooks a
 * TaskWaiter into the task's callbacks, starts the task and blocks until a notice shows a final
 * state, while QueueCpu adds up the CPU that engine reports cost. Wall time, pauses, jobs and CPU
 * end up in a QueueRun, whose outcome.failure is empty on success. TakeTurns repeats both sides of
 * a race and keeps a median run of each, and PrintRow sets the figures against the target.
 * QueueCpu's counters are static, so tasks have to be measured one at a time.
 */
#include "queue_runs.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "bench_rows.h"
#include "peer_process.h"
#include "ftpWorkerMsg.h"

namespace gf::bench {

namespace
{

using rig::Outcome;
using Clock = std::chrono::steady_clock;

// A task that reports nothing for this long has hung.
const auto kQuietLimit = std::chrono::seconds(120);

// Counts the calling thread's CPU only, so a difference means something only between two readings
// on the same thread.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The queue's CPU on the worker thread: every engine report goes through
// this wrapper of the manager's own callback.
struct QueueCpu
{
    // Static because the callback's one free pointer already carries the manager, and atomic
    // because reports and RunTask use them from different threads.
    static std::atomic<long long> nanoseconds;
    static std::atomic<int> running;

    static void Reset() { nanoseconds = 0; }
    static double Seconds() { return static_cast<double>(nanoseconds.load()) * 1e-9; }

    static void Feedback(size_t job, void* manager)
    {
        // Raised before the work and lowered only after the time has been added, so once WaitIdle
        // sees 0, the finished reports are all in nanoseconds.
        ++running;
        const double start = ThreadCpuSeconds();
        CommTasker::OnFtpFeedbackCB(job, manager);
        nanoseconds += static_cast<long long>((ThreadCpuSeconds() - start) * 1e9);
        --running;
    }

    // Until the reports that are running have returned (bounded).
    static void WaitIdle()
    {
        // 5000 waits of 1 ms: a report that never returns costs about 5 s instead of hanging the
        // benchmark.
        for (int i = 0; i < 5000 && running.load() != 0; ++i)
            usleep(1000);
    }
};

std::atomic<long long> QueueCpu::nanoseconds{0};
std::atomic<int> QueueCpu::running{0};

// Learns of every notification of one task and of its final state.
class TaskWaiter
{
public:
    explicit TaskWaiter(CommTasker& owner) : m_owner(owner) {}

    // The user parameter is the waiter itself. Only a status notice leads to a look at the task's
    // state; a progress notice just proves that the task is alive.
    static void OnStatus(long taskId, int, void* data) { static_cast<TaskWaiter*>(data)->Changed(taskId, true); }
    static void OnProgress(long taskId, unsigned long, void* data)
    {
        static_cast<TaskWaiter*>(data)->Changed(taskId, false);
    }

    // False when the task went quiet before it ended.
    bool WaitFinal()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Each new notice starts the quiet limit afresh, so a task that reports every 100 s may
        // run for hours, while one silent for 120 s is given up.
        size_t seen = m_notices;
        while (!m_final)
        {
            if (!m_changed.wait_for(lock, kQuietLimit, [&] { return m_notices != seen || m_final; }))
                return false;
            seen = m_notices;
        }
        return true;
    }

    Clock::time_point Ended() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }

    // The engine's pause clock when the task ended.
    double PausedAtEnd() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pausedAtEnd;
    }

private:
    void Changed(long taskId, bool status)
    {
        bool final = false;
        if (status)
        {
            // This lock is released before m_mutex is taken, so the two are never held together
            // and cannot block each other in opposite order. A task no longer in the list does not
            // count as final.
            std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
            CommTaskerDat* task = m_owner.GetList() != nullptr ? m_owner.GetList()->GetTask(taskId) : nullptr;
            // Relies on the order of the states: whatever comes after ST_TRANSFERRING is taken as
            // ended.
            final = task != nullptr && task->GetState() > ST_TRANSFERRING;
        }
        // Read before waiting for m_mutex, so that the wait is not added to the task's time.
        const Clock::time_point now = Clock::now();
        const double paused = final ? m_owner.GetFtpEngine()->GetPausedSeconds() : 0.0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_notices;
            // The first final notice fixes the end; later ones still count as notices but do not
            // move it.
            if (final && !m_final)
            {
                m_final = true;
                m_ended = now;
                m_pausedAtEnd = paused;
            }
        }
        m_changed.notify_all();
    }

    CommTasker& m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_notices = 0;
    bool m_final = false;
    Clock::time_point m_ended;
    double m_pausedAtEnd = 0;
};

}  // namespace

QueueRun RunTask(QueueOwner& owner, CommTaskerDat* task)
{
    TaskWaiter waiter(owner);
    QueueRun run;
    // Set before ExecTask, since notices may come from another thread as soon as the task starts.
    task->SetStatusCallback(&TaskWaiter::OnStatus);
    task->SetProgressCallback(&TaskWaiter::OnProgress);
    task->SetUserParm(&waiter);
    QueueCpu::Reset();
    // The engine's pause clock runs on from task to task, so only the difference from this reading
    // belongs to this one.
    const double pausedBefore = owner.GetFtpEngine()->GetPausedSeconds();
    const Clock::time_point start = Clock::now();
    const double callerStart = ThreadCpuSeconds();
    if (!owner.ExecTask(task))
    {
        wxString text;
        owner.GetExecResult(&text);
        run.outcome.failure = "the task did not start: " + std::string(text.utf8_str().data());
        return run;
    }
    // What the queue spent on this thread to start the task; the reports' share is added to it
    // below.
    const double callerCpu = ThreadCpuSeconds() - callerStart;
    const long id = owner.GetLastTaskId();
    std::set<unsigned long> jobs;
    {
        // The job numbers are copied under the lock, and the loop below works on the copy without
        // it. If the task is already gone, the set stays empty.
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        if (CommTaskerDat* listed = owner.GetList()->GetTask(id))
            jobs = listed->GetAssociatedJobNums();
    }
    // The reports of a job that has started already go uncounted: a few
    // out of thousands, the ExecTask time above holds its queued ones.
    for (const unsigned long job : jobs)
    {
        // A job without a message record in the engine is passed over.
        if (ftpWorkerMsg* record = owner.GetFtpEngine()->GetMsgByNumber(job))
            record->setCallback(&QueueCpu::Feedback, static_cast<CommTasker*>(&owner));
    }
    const bool ended = waiter.WaitFinal();
    // For a task that went quiet the time runs up to now and includes the silent wait.
    run.outcome.seconds = std::chrono::duration<double>((ended ? waiter.Ended() : Clock::now()) - start).count();
    // WaitFinal can return while a report is still running, and that report adds its CPU only at
    // its end, so the wait has to come before the sum.
    QueueCpu::WaitIdle();
    run.queueCpu = callerCpu + QueueCpu::Seconds();
    run.outcome.jobs = jobs.size();
    // What the engine's pauses took of our time: the pause after the last
    // job comes after the end and is not in it.
    run.outcome.pauses = (ended ? waiter.PausedAtEnd() : owner.GetFtpEngine()->GetPausedSeconds()) - pausedBefore;
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        CommTaskerDat* listed = owner.GetList()->GetTask(id);
        wxString text;
        // A hung task is named first, whatever its state. For the rest, ST_DONE alone is not
        // enough: Success has to agree.
        if (!ended)
            run.outcome.failure = "the task stopped reporting";
        else if (listed == nullptr)
            run.outcome.failure = "the task left the list";
        else if (listed->GetState() != ST_DONE || !listed->Success(&text))
        {
            // A failed state need not come with a failure's severity.
            if (text.empty())
                text = listed->GetFailMessage();
            run.outcome.failure = "state " + std::to_string(listed->GetState()) + ": "
                + std::string(text.utf8_str().data());
        }
    }
    owner.GetList()->Delete(id);
    return run;
}

// Throws when the queue makes no task, whereas RunNewTask turns the same case into a failed run,
// so that its row prints as FAILED and the other races go on.
CommTaskerDat* NewTask(QueueOwner& owner, TaskType type)
{
    CommTaskerDat* task = owner.CreateTaskDat(type, owner.Server(), nullptr, nullptr, -1);
    if (task == nullptr)
        throw std::runtime_error("the queue made no task of type " + std::to_string(type));
    return task;
}

QueueRun RunNewTask(QueueOwner& owner, TaskType type, const std::function<void(CommTaskerDat*)>& fill)
{
    CommTaskerDat* task = owner.CreateTaskDat(type, owner.Server(), nullptr, nullptr, -1);
    if (task == nullptr)
    {
        QueueRun run;
        run.outcome.failure = "the queue made no task of type " + std::to_string(type);
        return run;
    }
    // Has to set everything the task needs, because it is started right after.
    fill(task);
    return RunTask(owner, task);
}

void PrintHeader()
{
    // The widths match PrintRow's columns, with the unit counted in: %7s stands over %6.2fx and
    // %9s over %8.3fs. Change both together.
    std::printf("%-22s %8s %8s %7s %6s %8s %6s %8s %7s %9s %6s  %s\n", "", "ours s", "peer s", "ratio", "jobs",
                "pauses s", "share", "rest s", "rest/pr", "queue cpu", "share", "target");
    std::fflush(stdout);
}

bool PrintRow(const RaceRow& row, double cpuTarget)
{
    const std::string rowName = "tasks " + row.what + (row.targetOnRest ? " (less pauses)" : "");
    std::printf("%-22s ", row.what.c_str());
    // When both sides failed, ours is the main message and the peer's follows it.
    const std::string& failure = !row.ours.outcome.failure.empty() ? row.ours.outcome.failure : row.theirs.failure;
    if (!failure.empty())
    {
        const bool oursFailed = !row.ours.outcome.failure.empty();
        std::printf("FAILED (%s: %s)", oursFailed ? "queue" : row.peer.c_str(), failure.c_str());
        // Each side's own figures need no other side.
        if (!oursFailed)
            std::printf("; ours %.2f s, queue cpu %.3f s (%.2f%% of wall)", row.ours.outcome.seconds,
                        row.ours.queueCpu, 100.0 * row.ours.queueCpu / row.ours.outcome.seconds);
        else if (row.theirs.failure.empty())
            std::printf("; %s %.2f s, checked", row.peer.c_str(), row.theirs.seconds);
        else
            std::printf("; %s also failed: %s", row.peer.c_str(), row.theirs.failure.c_str());
        std::printf("\n");
        std::fflush(stdout);
        // The race still gets its entry in the results, with NaN for the ratio that could not be
        // measured.
        bench::Row(rowName, row.peer, std::numeric_limits<double>::quiet_NaN(), row.target);
        return false;
    }
    const double ours = row.ours.outcome.seconds;
    const double pauses = row.ours.outcome.pauses;
    const double rest = ours - pauses;
    // The test is also false for NaN, which pairedRatio returns when no pair is usable; the
    // quotient of the two separate times then stands in.
    const double ratio = row.pairRatio > 0 ? row.pairRatio : ours / row.theirs.seconds;
    // Scales the ratio by the share of our time that was not pause. With 12 s, 9 s of them pauses,
    // against 2 s, the ratio is 6 and this gives 6 * 3 / 12 = 1.5.
    const double restRatio = ratio * rest / ours;
    const double measured = row.targetOnRest ? restRatio : ratio;
    const double cpuShare = row.ours.queueCpu / ours;
    bool met = measured <= row.target;
    std::printf("%8.2f %8.2f %6.2fx %6zu %8.1f %5.1f%% %8.2f %6.2fx %8.3fs %5.2f%%  %s <= %.2fx %s", ours,
                row.theirs.seconds, ratio, row.ours.outcome.jobs, pauses, 100.0 * pauses / ours, rest, restRatio,
                row.ours.queueCpu, 100.0 * cpuShare, row.targetOnRest ? "rest" : "wall", row.target,
                Verdict(measured, row.target));
    bench::Row(rowName, row.peer, measured, row.target);
    // cpuTarget is a fraction of wall time, 0.05 printing as 5%. Zero switches the check off, and
    // rows judged on wall time skip it.
    if (cpuTarget > 0 && row.targetOnRest)
    {
        std::printf("; queue cpu < %.0f%% of wall %s", 100.0 * cpuTarget, Verdict(cpuShare, cpuTarget));
        bench::Row("tasks " + row.what + ": queue CPU / wall", "(own figure)", cpuShare, cpuTarget);
        met = met && cpuShare <= cpuTarget;
    }
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

void TakeTurns(RaceRow* row, const std::function<QueueRun()>& ours, const std::function<Outcome()>& theirs)
{
    std::vector<QueueRun> ourRuns;
    std::vector<Outcome> theirRuns;
    // A failed run's pair counts for no ratio.
    std::vector<double> ourSeconds;
    std::vector<double> theirSeconds;
    // The -1 marks a failed run: pairedRatio leaves out a pair with a negative time on either
    // side.
    const auto secondsOf = [](const Outcome& outcome) { return outcome.failure.empty() ? outcome.seconds : -1.0; };
    // Both sides return true even after a failure, so all rounds run and entry i of both lists
    // comes from the same round.
    takeTurns(Runs(kPairs), {[&] {
                                 ourRuns.push_back(ours());
                                 ourSeconds.push_back(secondsOf(ourRuns.back().outcome));
                                 return true;
                             },
                             [&] {
                                 theirRuns.push_back(theirs());
                                 theirSeconds.push_back(secondsOf(theirRuns.back()));
                                 return true;
                             }});
    // One failed run is enough to make this side failed, even if other pairs gave a ratio.
    row->ours = MedianRun(ourRuns);
    row->theirs = MedianOutcome(theirRuns);
    row->pairRatio = pairedRatio(ourSeconds, theirSeconds);
}

// The first failed run is returned in place of a median. Otherwise the runs are sorted by wall
// time and the middle one is returned whole, so its figures belong together; of 4 runs it is the
// third fastest. The list must not be empty.
QueueRun MedianRun(std::vector<QueueRun> runs)
{
    for (const QueueRun& run : runs)
    {
        if (!run.outcome.failure.empty())
            return run;
    }
    std::sort(runs.begin(), runs.end(),
              [](const QueueRun& a, const QueueRun& b) { return a.outcome.seconds < b.outcome.seconds; });
    return runs[runs.size() / 2];
}

Outcome MedianOutcome(const std::vector<Outcome>& outcomes)
{
    std::vector<QueueRun> runs;
    // Wrapped with a queue CPU of 0, which the sort does not look at, to share MedianRun's rules.
    for (const Outcome& outcome : outcomes)
        runs.push_back(QueueRun{outcome, 0});
    return MedianRun(runs).outcome;
}

// Checks one copy of the big file, then removes it and lets its pages go to
// disk, so the next run starts as this one did.
void CheckBigCopy(Outcome* outcome, const std::string& source, const std::string& copy)
{
    if (outcome->failure.empty())
        outcome->failure = rig::CompareFiles(source, copy);
    // Done after a failed run as well, since a partial copy would be in the next run's way.
    std::remove(copy.c_str());
    sync();
}

std::string SizeLabel(unsigned long long mib)
{
    // Only whole GiB are shortened: 2048 gives "2 GiB", 1536 stays "1536 MiB".
    return mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB" : std::to_string(mib) + " MiB";
}

}  // namespace gf::bench
