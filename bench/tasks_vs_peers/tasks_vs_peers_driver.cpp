// Upload tasks of the transfer task queue against command-line peers on the
// rig's vsftpd, in one run:
//   tasks_vs_peers_driver [--files N] [--mib N] [--large] [--rig FILE]
// - a file-list upload task (PUTFILES) of N files of 4 KiB against
//   lftp "mirror -R --parallel=1" of the same folder;
// - a single-file upload task (PUTFILE) of a file of N MiB against curl -T
//   (medians of three runs each, taking turns).
// The queue runs as the application runs it: one engine worker, with the
// worker's pause after each job. Every copy is checked (names and bytes)
// before its ratio prints; a run that fails prints FAILED.
//
// Printed per row: wall times, the ratio, the pauses (jobs x 100 ms) in
// seconds and as a share of our time, the ratio of the rest, and the
// queue's own CPU: the manager's handling of the engine's reports on the
// worker thread plus ExecTask on the caller's thread, in seconds and as a
// share of our wall time. --large (10,000 files) holds that share to 5 %.
// Exits 1 when a run failed or a target was missed.
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>


#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "ftpWorkerMsg.h"

#include "bench_rows.h"
#include "queue_owner.h"
#include "rig_peers.h"

namespace
{

using namespace gf::bench::rig;
using gf::bench::QueueOwner;
using Clock = std::chrono::steady_clock;

const size_t kFileBytes = 4096;
const double kPauseSeconds = 0.1;
const double kFilesTarget = 20.0;      // the rest of the time, against lftp
const double kBigFileTarget = 1.10;    // wall time, against curl
const double kQueueCpuTarget = 0.05;   // share of wall, with --large
const size_t kLargeFiles = 10000;
// A task that reports nothing for this long has hung.
const auto kQuietLimit = std::chrono::seconds(120);

struct Options
{
    size_t files = gf::bench::Quick() ? 20 : 1000;
    unsigned long long mib = gf::bench::Quick() ? 16 : 1024;
    bool large = false;
    std::string rigFile;
};

bool ParseNumber(const std::string& text, unsigned long long* value)
{
    char* end = nullptr;
    *value = std::strtoull(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && *value > 0;
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--large")
        {
            options->large = true;
            options->files = kLargeFiles;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        unsigned long long number = 0;
        if (name == "--files" && ParseNumber(value, &number))
            options->files = static_cast<size_t>(number);
        else if (name == "--mib" && ParseNumber(value, &number))
            options->mib = number;
        else if (name == "--rig")
            options->rigFile = value;
        else
            return false;
    }
    return true;
}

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
    static std::atomic<long long> nanoseconds;
    static std::atomic<int> running;

    static void Reset() { nanoseconds = 0; }
    static double Seconds() { return static_cast<double>(nanoseconds.load()) * 1e-9; }

    static void Feedback(size_t job, void* manager)
    {
        ++running;
        const double start = ThreadCpuSeconds();
        CommTasker::OnFtpFeedbackCB(job, manager);
        nanoseconds += static_cast<long long>((ThreadCpuSeconds() - start) * 1e9);
        --running;
    }

    // Until the reports that are running have returned (bounded).
    static void WaitIdle()
    {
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

    static void OnStatus(long taskId, int, void* data) { static_cast<TaskWaiter*>(data)->Changed(taskId, true); }
    static void OnProgress(long taskId, unsigned long, void* data)
    {
        static_cast<TaskWaiter*>(data)->Changed(taskId, false);
    }

    // False when the task went quiet before it ended.
    bool WaitFinal()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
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

private:
    void Changed(long taskId, bool status)
    {
        bool final = false;
        if (status)
        {
            std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
            CommTaskerDat* task = m_owner.GetList() != nullptr ? m_owner.GetList()->GetTask(taskId) : nullptr;
            final = task != nullptr && task->GetState() > ST_TRANSFERRING;
        }
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_notices;
            if (final && !m_final)
            {
                m_final = true;
                m_ended = now;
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
};

struct QueueRun
{
    Outcome outcome;
    double queueCpu = 0;  // seconds
};

// Runs a prepared task to its end: ExecTask, then every engine report of
// its jobs through the CPU-counting wrapper.
QueueRun RunTask(QueueOwner& owner, CommTaskerDat* task, TaskWaiter& waiter)
{
    QueueRun run;
    task->SetStatusCallback(&TaskWaiter::OnStatus);
    task->SetProgressCallback(&TaskWaiter::OnProgress);
    task->SetUserParm(&waiter);
    QueueCpu::Reset();
    const Clock::time_point start = Clock::now();
    const double callerStart = ThreadCpuSeconds();
    if (!owner.ExecTask(task))
    {
        wxString text;
        owner.GetExecResult(&text);
        run.outcome.failure = "the task did not start: " + std::string(text.utf8_str().data());
        return run;
    }
    const double callerCpu = ThreadCpuSeconds() - callerStart;
    const long id = owner.GetLastTaskId();
    std::set<unsigned long> jobs;
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        if (CommTaskerDat* listed = owner.GetList()->GetTask(id))
            jobs = listed->GetAssociatedJobNums();
    }
    // The reports of a job that has started already go uncounted: a few
    // out of thousands, the ExecTask time above holds its queued ones.
    for (const unsigned long job : jobs)
    {
        if (ftpWorkerMsg* record = owner.GetFtpEngine()->GetMsgByNumber(job))
            record->setCallback(&QueueCpu::Feedback, static_cast<CommTasker*>(&owner));
    }
    const bool ended = waiter.WaitFinal();
    run.outcome.seconds = std::chrono::duration<double>((ended ? waiter.Ended() : Clock::now()) - start).count();
    QueueCpu::WaitIdle();
    run.queueCpu = callerCpu + QueueCpu::Seconds();
    run.outcome.jobs = jobs.size();
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        CommTaskerDat* listed = owner.GetList()->GetTask(id);
        wxString text;
        if (!ended)
            run.outcome.failure = "the task stopped reporting";
        else if (listed == nullptr)
            run.outcome.failure = "the task left the list";
        else if (listed->GetState() != ST_DONE || !listed->Success(&text))
            run.outcome.failure = "state " + std::to_string(listed->GetState()) + ": "
                + std::string(text.utf8_str().data());
    }
    owner.GetList()->Delete(id);
    return run;
}

CommTaskerDat* NewTask(QueueOwner& owner, TaskType type)
{
    CommTaskerDat* task = owner.CreateTaskDat(type, owner.Server(), nullptr, nullptr, -1);
    if (task == nullptr)
        throw std::runtime_error("the queue made no task of type " + std::to_string(type));
    return task;
}

struct Row
{
    std::string what;
    std::string peer;
    QueueRun ours;
    Outcome theirs;
    double target;
    bool targetOnRest;  // the target holds the time less the pauses
};

void PrintHeader()
{
    std::printf("%-18s %8s %8s %7s %6s %8s %6s %8s %7s %9s %6s  %s\n", "", "ours s", "peer s", "ratio", "jobs",
                "pauses s", "share", "rest s", "rest/pr", "queue cpu", "share", "target");
    std::fflush(stdout);
}

// The worker pauses after every job; the pause after the last one comes
// after the task has ended, outside our time.
double PausesInside(size_t jobs)
{
    return jobs > 0 ? static_cast<double>(jobs - 1) * kPauseSeconds : 0.0;
}

// One line of the table; false when a run failed or its target was missed.
bool PrintRow(const Row& row, bool large)
{
    const std::string rowName = "tasks " + row.what + (row.targetOnRest ? " (less pauses)" : "");
    std::printf("%-18s ", row.what.c_str());
    const std::string& failure = !row.ours.outcome.failure.empty() ? row.ours.outcome.failure : row.theirs.failure;
    if (!failure.empty())
    {
        const bool oursFailed = !row.ours.outcome.failure.empty();
        std::printf("FAILED (%s: %s)", oursFailed ? "queue" : row.peer.c_str(), failure.c_str());
        // The queue's own figures need no peer.
        if (!oursFailed)
            std::printf("; ours %.2f s, queue cpu %.3f s (%.2f%% of wall)", row.ours.outcome.seconds,
                        row.ours.queueCpu, 100.0 * row.ours.queueCpu / row.ours.outcome.seconds);
        std::printf("\n");
        std::fflush(stdout);
        gf::bench::Row(rowName, row.peer, std::numeric_limits<double>::quiet_NaN(), row.target);
        return false;
    }
    const double ours = row.ours.outcome.seconds;
    const double pauses = PausesInside(row.ours.outcome.jobs);
    const double rest = ours - pauses;
    const double ratio = ours / row.theirs.seconds;
    const double restRatio = rest / row.theirs.seconds;
    const double measured = row.targetOnRest ? restRatio : ratio;
    const double cpuShare = row.ours.queueCpu / ours;
    bool met = measured <= row.target;
    std::printf("%8.2f %8.2f %6.2fx %6zu %8.1f %5.1f%% %8.2f %6.2fx %8.3fs %5.2f%%  %s <= %.2fx %s", ours,
                row.theirs.seconds, ratio, row.ours.outcome.jobs, pauses, 100.0 * pauses / ours, rest, restRatio,
                row.ours.queueCpu, 100.0 * cpuShare, row.targetOnRest ? "rest" : "wall", row.target,
                gf::bench::Verdict(measured, row.target));
    gf::bench::Row(rowName, row.peer, measured, row.target);
    if (large && row.targetOnRest)
    {
        std::printf("; queue cpu < 5%% of wall %s", gf::bench::Verdict(cpuShare, kQueueCpuTarget));
        gf::bench::Row("tasks " + row.what + ": queue CPU / wall", "(own figure)", cpuShare, kQueueCpuTarget);
        met = met && cpuShare <= kQueueCpuTarget;
    }
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

// The file-list upload task against lftp's mirror of the same folder.
Row BenchFiles(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
               size_t count)
{
    Files source;
    const std::string local = scratch.path() + "/source";
    for (size_t i = 0; i < count; ++i)
        source["f" + std::to_string(100000 + i) + ".bin"] = FileBytes(i, kFileBytes);
    WriteFiles(local, source);
    const std::string queueCopy = folder.onDisk("queue");
    if (mkdir(queueCopy.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + queueCopy);
    GiveToTestUser(queueCopy);

    Row row{std::to_string(count) + " files", "lftp mirror -R", {}, {}, kFilesTarget, true};
    {
        QueueOwner owner(gf::bench::FtpServerRecord(server.port, rig.user, rig.password));
        TaskWaiter waiter(owner);
        CommTaskerDat* task = NewTask(owner, TT_PUTFILES);
        for (const auto& file : source)
        {
            FtpFileInfo entry;
            entry.SetName(wxString::FromUTF8(file.first));
            entry.SetSize(file.second.size());
            task->GetFileInfoList().push_back(entry);
        }
        task->SetLocal(wxString::FromUTF8(local), wxString());
        task->SetRemote(wxString::FromUTF8(folder.remote() + "/queue/"), wxString());
        row.ours = RunTask(owner, task, waiter);
    }
    Check(&row.ours.outcome, source, queueCopy);
    row.theirs = RunLftp(scratch, rig,
                         WriteLftpScript(scratch, rig, server,
                                         "mirror -R --parallel=1 " + LftpQuoted(local) + " "
                                             + LftpQuoted(folder.remote() + "/lftp")));
    Check(&row.theirs, source, folder.onDisk("lftp"));
    return row;
}

// The run of median time; a failed run, when any failed.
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
    for (const Outcome& outcome : outcomes)
        runs.push_back(QueueRun{outcome, 0});
    return MedianRun(runs).outcome;
}

// Checks one copy of the big file, then removes it and lets its pages go to
// disk, so the next run starts as this one did.
void CheckBigCopy(Outcome* outcome, const std::string& source, const std::string& copy)
{
    if (outcome->failure.empty())
        outcome->failure = CompareFiles(source, copy);
    std::remove(copy.c_str());
    sync();
}

// One single-file upload task of the big file, checked.
QueueRun QueueBigFile(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
                      const std::string& source)
{
    QueueRun run;
    {
        QueueOwner owner(gf::bench::FtpServerRecord(server.port, rig.user, rig.password));
        TaskWaiter waiter(owner);
        CommTaskerDat* task = NewTask(owner, TT_PUTFILE);
        task->SetLocal(wxString::FromUTF8(scratch.path()), wxS("big.bin"));
        task->SetRemote(wxString::FromUTF8(folder.remote() + "/"), wxS("big-queue.bin"));
        run = RunTask(owner, task, waiter);
    }
    CheckBigCopy(&run.outcome, source, folder.onDisk("big-queue.bin"));
    return run;
}

// The single-file upload task against curl -T: a few runs each, the two
// taking turns to go first, the medians compared (a single pair of runs
// of a few seconds swings with the machine's other load).
Row BenchBigFile(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
                 unsigned long long mib)
{
    const std::string source = scratch.path() + "/big.bin";
    WriteBigFile(source, mib << 20);
    sync();
    const std::string label = mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB" : std::to_string(mib) + " MiB";
    Row row{"1 file of " + label, "curl -T", {}, {}, kBigFileTarget, false};
    std::vector<QueueRun> ours;
    std::vector<Outcome> theirs;
    const int runs = gf::bench::Runs(3);
    for (int i = 0; i < runs; ++i)
    {
        if (i % 2 == 0)
            ours.push_back(QueueBigFile(rig, server, folder, scratch, source));
        theirs.push_back(RunCurlUpload(scratch, rig, server, source, folder.remote() + "/big-curl.bin"));
        CheckBigCopy(&theirs.back(), source, folder.onDisk("big-curl.bin"));
        if (i % 2 == 1)
            ours.push_back(QueueBigFile(rig, server, folder, scratch, source));
    }
    std::remove(source.c_str());
    row.ours = MedianRun(ours);
    row.theirs = MedianOutcome(theirs);
    return row;
}

int RunAll(const Options& options)
{
    const Rig rig = LoadRig(RigFile(options.rigFile));
    if (rig.servers.count("vsftpd") == 0)
        throw std::runtime_error("no vsftpd in the rig");
    const Server& server = rig.servers.at("vsftpd");
    ScratchFolder scratch("gf-bench-tasks");
    RemoteFolder folder(server, "gf-bench-tasks");
    std::printf("vsftpd on 127.0.0.1:%d; queue: one engine worker, %.0f ms pause after each job; peers: lftp"
                " mirror -R --parallel=1, curl -T; every copy checked; the list once each, the single file %d time%s each"
                " (medians). rest = ours less the pauses,"
                " rest/pr = rest / peer; queue cpu = the manager's handling of the engine's reports plus ExecTask\n",
                server.port, kPauseSeconds * 1000, gf::bench::Runs(3), gf::bench::Runs(3) == 1 ? "" : "s");
    PrintHeader();
    bool allMet = PrintRow(BenchFiles(rig, server, folder, scratch, options.files), options.large);
    if (!options.large)
        allMet = PrintRow(BenchBigFile(rig, server, folder, scratch, options.mib), false) && allMet;
    return allMet ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: tasks_vs_peers_driver [--files N] [--mib N] [--large] [--rig FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return Usage();
    return RunDriver("tasks_vs_peers", [&] { return RunAll(options); });
}
