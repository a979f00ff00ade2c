// The progress path of a transfer: libcurl's progress callback into the
// command, for a job with a listener, as a download reports its numbers.
// bench/transfer_vs_curl multiplies the time per call by the number of
// calls a real transfer made.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <wx/init.h>

#include "TraceSystem.h"

#include "FtpCurlInfo.h"
#include "ftpWorkerCmdBase.h"
#include "ftpWorkerMsg.h"

namespace
{

void Notice(size_t, void*)
{
}

void BM_ProgressCallback(benchmark::State& state)
{
    ftpWorkerMsg job(1, nullptr, OF_PASSIVE);
    job.m_jobType = static_cast<FtpJobType>(state.range(0));
    job.m_protocol = PR_FTP;
    job.setRemoteUrl(wxS("ftp://127.0.0.1:1/"));
    job.setCallback(&Notice, nullptr);
    job.m_startTime = wxDateTime::UNow();
    FtpCurlInfo curl(nullptr);
    ftpWorkerCmdBase command(&curl);
    if (!command.Init(&job, nullptr, nullptr, std::string()))
    {
        state.SkipWithError("the command did not bind its job");
        return;
    }
    curl_off_t done = 0;
    const curl_off_t total = curl_off_t(1) << 30;
    for (auto _ : state)
    {
        done = (done + 16384) % total;
        benchmark::DoNotOptimize(ftpWorkerCmdBase::ProgressCallback(&command, total, done, total, done));
    }
}
BENCHMARK(BM_ProgressCallback)->Arg(JT_GET)->Arg(JT_PUT);

} // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        wxInitializer wx;
        // Lines go nowhere, as in a run whose log is not verbose.
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false,
                                         false, false);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        TraceSystem::ReleaseInstance();
    }
    curl_global_cleanup();
    return 0;
}
