// The transfer engine's job queue: what queuing and handing out one job
// costs with many jobs waiting, and how many jobs per second one worker
// gets through when the jobs need no network.
//
// Run: bench/transfer_queue (built with -DGF_BUILD_BENCH=ON). The trace log
// writes to a temporary file with verbose output on, as the application
// runs it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "FtpWorkerEngine.h"
#include "TraceSystem.h"
#include "ftpWorkerThreadPool.h"
#include "bench_rows.h"
#include "held_worker.h"

namespace
{

void Ignore(size_t, void*)
{
}

ftpWorkerMsg* NewJob(FtpWorkerEngine& engine)
{
    ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_PASSIVE);
    job->m_jobType = JT_GET;
    job->setCallback(&Ignore, nullptr);
    return job;
}

// AddJob plus the hand-out of the oldest job, with range(0) jobs waiting.
void BM_QueueAndHandOut(benchmark::State& state)
{
    gf::bench::HeldWorker held;
    FtpWorkerEngine& engine = held.Engine();
    ThreadPool& pool = *engine.GetThreadPool();
    for (int64_t i = 0; i < state.range(0); ++i)
        engine.AddJob(NewJob(engine), true, false);
    for (auto _ : state)
    {
        engine.AddJob(NewJob(engine), true, false);
        ftpWorkerMsg* next = nullptr;
        pool.GetJobFromQueue(&next, -1, CF_NO_CHECK, false);
        if (next == nullptr)
        {
            state.SkipWithError("no job handed out");
            break;
        }
        engine.SafeCleanUp(next->m_jobNumber, false, false);
    }
    state.counters["waiting"] = static_cast<double>(engine.GetJobQueueCount(false));
}
BENCHMARK(BM_QueueAndHandOut)
    ->Apply([](benchmark::internal::Benchmark* b) {
        // Every run of this function queues the jobs anew, and the engine's
        // teardown then waits for its worker (up to 5 s): a quick smoke run
        // is one run over 1,000 waiting jobs.
        if (gf::bench::Quick())
        {
            b->Arg(1000)->Iterations(200);
            return;
        }
        b->Arg(10000);
        b->Arg(100000);
    })
    ->Unit(benchmark::kMicrosecond);

// 200 jobs that need no network through the one worker, as the engine runs
// them (a pause of 100 ms follows every job).
void BM_WorkerThroughput(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::atomic<int> ended{0};
        std::unique_ptr<FtpWorkerEngine> engine(new FtpWorkerEngine(1));
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
        {
            ftpWorkerMsg* job = new ftpWorkerMsg(engine->GetNewJobNumber(), nullptr, OF_NONE);
            job->m_jobType = JT_GET;
            job->setConfirm(CF_SKIP);
            job->setCallback([](size_t, void* data) { ++*static_cast<std::atomic<int>*>(data); },
                             &ended);
            engine->AddJob(job, true, false);
        }
        // Each job notifies state 1 when queued and state 8 when skipped.
        while (ended.load() < 2 * count)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        state.counters["jobs_per_second"] = count / seconds;
        engine.reset();
    }
}
BENCHMARK(BM_WorkerThroughput)->Arg(gf::bench::Quick() ? 20 : 200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer wx;
    char dir[] = "/tmp/gf-bench-transfer-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    const std::string log = std::string(dir) + "/bench log.txt";
    TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString::FromUTF8(log), true,
                                     true, false, false);
    TraceSystem::GetInstance()->SetVerboseMode(true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TraceSystem::ReleaseInstance();
    std::remove(log.c_str());
    rmdir(dir);
    return 0;
}
