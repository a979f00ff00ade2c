// What one engine report costs the transfer task queue as a file-list
// upload task grows: the completion of one job and one progress report
// (unthrottled), with 1,000, 10,000 and 100,000 jobs in the task. Both
// should stay flat; the ratios against the smallest task print at the end
// (target <= 2x) and go to bench/run's table.
//
// The engine's one worker is held, so the jobs stay queued and the
// benchmark plays the worker: it sets a job's state and reports it as the
// engine's callback would. No network: the jobs never run.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "TraceSystem.h"
#include "ftpWorkerMsg.h"

#include "bench_rows.h"
#include "held_worker.h"
#include "peer_ratios.h"
#include "queue_owner.h"

namespace
{

const double kFlatTarget = 2.0;
// Nothing listens there; the held worker never connects anyway.
const int kUnusedPort = 9;

std::vector<long> Sizes()
{
    if (gf::bench::Quick())
        return {100, 1000};
    return {1000, 10000, 100000};
}

long Reports() { return gf::bench::Quick() ? 100 : 1000; }

// A started file-list upload task of `jobs` files whose jobs wait behind
// the held worker.
class QueuedTask
{
public:
    explicit QueuedTask(long jobs)
        : m_owner(gf::bench::FtpServerRecord(kUnusedPort, "bench", "bench")), m_held(*m_owner.GetFtpEngine())
    {
        CommTaskerDat* task = m_owner.CreateTaskDat(TT_PUTFILES, m_owner.Server(), nullptr, nullptr, -1);
        if (task == nullptr)
            return;
        for (long i = 0; i < jobs; ++i)
        {
            FtpFileInfo entry;
            entry.SetName(wxString::Format(wxS("f%06ld.bin"), i));
            entry.SetSize(4096);
            task->GetFileInfoList().push_back(entry);
        }
        // Never read: the jobs never run.
        task->SetLocal(wxS("/tmp/gf-bench-tasks-queue-unused"), wxString());
        task->SetRemote(wxS("/up/"), wxString());
        if (!m_owner.ExecTask(task))
            return;
        m_id = m_owner.GetLastTaskId();
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        const std::set<unsigned long>& numbers = m_owner.GetList()->GetTask(m_id)->GetAssociatedJobNums();
        m_jobs.assign(numbers.begin(), numbers.end());
    }

    ~QueuedTask()
    {
        // Jobs ended here are still in the engine's queue: off it, and the
        // others cancelled, so the released worker finds nothing to run.
        for (size_t i = 0; i < m_ended && i < m_jobs.size(); ++i)
            m_held.Engine().RemoveFromQ(m_jobs[i]);
        m_owner.Release();
    }

    bool Started() const { return m_id != 0 && !m_jobs.empty(); }
    size_t Jobs() const { return m_jobs.size(); }
    gf::bench::QueueOwner& Owner() { return m_owner; }

    // The next job, ended by the "worker": done, all bytes sent.
    size_t EndNext()
    {
        const size_t number = m_jobs[m_ended++ % m_jobs.size()];
        if (ftpWorkerMsg* job = m_held.Engine().GetMsgByNumber(number))
        {
            job->setBytesTotal(4096);
            job->setBytesDone(4096);
            job->storeState(ST_DONE);
        }
        return number;
    }

    // The last job, transferring.
    size_t Transferring(double bytes)
    {
        const size_t number = m_jobs.back();
        if (ftpWorkerMsg* job = m_held.Engine().GetMsgByNumber(number))
        {
            job->setBytesTotal(4096);
            job->setBytesDone(bytes);
            job->storeState(ST_TRANSFERRING);
        }
        return number;
    }

private:
    // The owner's engine outlives the hold: the owner goes last.
    gf::bench::QueueOwner m_owner;
    gf::bench::HeldWorker m_held;
    long m_id = 0;
    std::vector<unsigned long> m_jobs;
    size_t m_ended = 0;
};

std::string Name(const char* what, long jobs) { return std::string(what) + "/" + std::to_string(jobs) + " jobs"; }

void Completion(benchmark::State& state, long jobs)
{
    QueuedTask task(jobs);
    if (!task.Started())
    {
        state.SkipWithError("the task did not start");
        return;
    }
    for (auto _ : state)
        CommTasker::OnFtpFeedbackCB(task.EndNext(), &task.Owner());
    state.counters["jobs"] = static_cast<double>(task.Jobs());
}

void Progress(benchmark::State& state, long jobs)
{
    QueuedTask task(jobs);
    if (!task.Started())
    {
        state.SkipWithError("the task did not start");
        return;
    }
    double bytes = 0;
    for (auto _ : state)
    {
        bytes = bytes >= 4096 ? 1 : bytes + 1;
        task.Owner().Report(task.Transferring(bytes));
    }
    state.counters["jobs"] = static_cast<double>(task.Jobs());
}

void Register()
{
    for (const long jobs : Sizes())
    {
        // Fixed counts: each run builds its task once, and completions
        // never run out of jobs.
        benchmark::RegisterBenchmark(Name("completion", jobs).c_str(), &Completion, jobs)
            ->Iterations(std::min(jobs, Reports()))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(Name("progress", jobs).c_str(), &Progress, jobs)
            ->Iterations(Reports())
            ->Unit(benchmark::kMicrosecond);
    }
}

void PrintFlatness(const gf::bench::RecordingReporter& reporter)
{
    const std::vector<long> sizes = Sizes();
    std::printf("\n");
    for (const char* what : {"completion", "progress"})
    {
        for (size_t i = 1; i < sizes.size(); ++i)
        {
            gf::bench::PrintRatio(std::string("task queue ") + what + " per report, " + std::to_string(sizes[i])
                                      + " jobs vs " + std::to_string(sizes[0]) + " jobs",
                                  reporter.Cpu(Name(what, sizes[i])), reporter.Cpu(Name(what, sizes[0])),
                                  kFlatTarget);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer wx;
    // Lines go nowhere, as in a run whose log is not verbose.
    TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false, false, false);
    benchmark::Initialize(&argc, argv);
    Register();
    gf::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintFlatness(reporter);
    benchmark::Shutdown();
    TraceSystem::ReleaseInstance();
    return 0;
}
