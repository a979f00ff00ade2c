// One transfer through the engine's commands, for bench/transfer_vs_curl:
//   transfer_vs_curl_driver get|put ftp|ftpes|sftp|http NAME LOCAL_PATH
// reads the folder URL (with its login) from standard input, so no
// password shows on a command line. HTTP uploads run the engine's PUT
// command (job type 9); everything else the download (type 0) and upload
// (type 9) commands. Prints "ok calls=N" (libcurl's progress calls) and
// where the time went, as seconds: "init=" from main to the command's start,
// "exec=" the command's run, within it libcurl's own figures of the last
// transfer ("pretransfer=", "starttransfer=", "total="), and "end=" from the
// command's end to the exit; or "failed code=C text". Exits 0 or 1.
//   transfer_vs_curl_driver get|put ftp|ftpes|sftp|http NAME LOCAL_PATH engine
// runs the same job through the engine (AddJob, its worker) instead and
// prints "ok calls=0 engine=" the seconds from AddJob to the final notice,
// with "started=" and "transferring=" the seconds to the first notice of
// those states, "nice=" the niceness of the thread that gave the final
// notice (the engine's worker), at which the peer is run in turn, and
// "notices=" how many notices the job gave.
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <curl/curl.h>
#include <wx/init.h>

#include "TraceSystem.h"

#include "FtpCurlInfo.h"
#include "FtpWorkerEngine.h"
#include "ftpWorkerCmd_GET.h"
#include "ftpWorkerCmd_HTTPPUT.h"
#include "ftpWorkerCmd_PUT.h"
#include "ftpWorkerMsg.h"

namespace
{

unsigned long g_progressCalls = 0;

// libcurl's times of the command's last transfer, read before the command
// resets its handle.
struct CurlTimes
{
    double pretransfer = 0;
    double starttransfer = 0;
    double total = 0;
} g_curlTimes;

double Seconds(CURL* handle, CURLINFO info)
{
    curl_off_t micros = 0;
    curl_easy_getinfo(handle, info, &micros);
    return static_cast<double>(micros) / 1e6;
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts libcurl's progress calls on the way to the command's own.
template <class Command>
class Counted : public Command
{
public:
    using Command::Command;

    void BuildQuoteCommand() override
    {
        Command::BuildQuoteCommand();
        CountProgress();
    }

    void BuildQuoteCommandSFTP() override
    {
        Command::BuildQuoteCommandSFTP();
        CountProgress();
    }

    bool GetFeedback() override
    {
        g_curlTimes.pretransfer = Seconds(this->Curl(), CURLINFO_PRETRANSFER_TIME_T);
        g_curlTimes.starttransfer = Seconds(this->Curl(), CURLINFO_STARTTRANSFER_TIME_T);
        g_curlTimes.total = Seconds(this->Curl(), CURLINFO_TOTAL_TIME_T);
        return Command::GetFeedback();
    }

private:
    void CountProgress()
    {
        curl_easy_setopt(this->Curl(), CURLOPT_XFERINFODATA, static_cast<ftpWorkerCmdBase*>(this));
        curl_easy_setopt(this->Curl(), CURLOPT_XFERINFOFUNCTION, &Counted::Progress);
    }

    static int Progress(void* command, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow)
    {
        ++g_progressCalls;
        return ftpWorkerCmdBase::ProgressCallback(command, dltotal, dlnow, ultotal, ulnow);
    }
};

// A client that listens, as the application's does.
void Notice(size_t, void*)
{
}

// The engine's notices of one job: when each state was first seen.
class EngineWatch
{
public:
    explicit EngineWatch(FtpWorkerEngine* engine) : m_engine(engine), m_start(Clock::now()) {}

    static void Notice(size_t job, void* data) { static_cast<EngineWatch*>(data)->Record(job); }

    void Start() { m_start = Clock::now(); }

    // The final state, or -1 when none came within a minute.
    int WaitFinal()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_final >= 0; }))
            return -1;
        return m_final;
    }

    double SecondsTo(int state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen[state];
    }

    unsigned long Notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }

    int WorkerNice()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_workerNice;
    }

private:
    void Record(size_t job)
    {
        const ftpWorkerMsg* record = m_engine->GetMsgByNumber(job);
        const int state = record != nullptr ? record->getState() : -1;
        const double at = Since(m_start);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_notices;
            if (state >= 0 && state <= ST_SKIPPED && m_seen[state] == 0)
                m_seen[state] = at;
            if (state >= ST_DONE)
            {
                m_final = state;
                m_workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            }
        }
        m_changed.notify_all();
    }

    FtpWorkerEngine* m_engine;
    Clock::time_point m_start;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    double m_seen[ST_SKIPPED + 1] = {};
    int m_final = -1;
    int m_workerNice = 0;
    unsigned long m_notices = 0;
};

// The job through a fresh engine; 0 when it ended done.
int RunThroughEngine(std::unique_ptr<ftpWorkerMsg> job)
{
    FtpWorkerEngine engine(0);
    EngineWatch watch(&engine);
    job->m_jobNumber = engine.GetNewJobNumber();
    job->setCallback(&EngineWatch::Notice, &watch);
    watch.Start();
    engine.AddJob(job.release());
    const int final = watch.WaitFinal();
    if (final != ST_DONE)
    {
        std::printf("failed state=%d\n", final);
        return 1;
    }
    std::printf("ok calls=0 engine=%.6f started=%.6f transferring=%.6f nice=%d notices=%lu\n",
                watch.SecondsTo(ST_DONE), watch.SecondsTo(ST_STARTED), watch.SecondsTo(ST_TRANSFERRING),
                watch.WorkerNice(), watch.Notices());
    return 0;
}

bool ProtocolOf(const std::string& name, EFtpWorkerProtocols* protocol)
{
    const struct
    {
        const char* name;
        EFtpWorkerProtocols protocol;
    } rows[] = {{"ftp", PR_FTP}, {"ftpes", PR_FTPS_EXPLICIT_TLS}, {"sftp", PR_SFTP}, {"http", PR_HTTP}};
    for (const auto& row : rows)
    {
        if (name == row.name)
        {
            *protocol = row.protocol;
            return true;
        }
    }
    return false;
}

int Usage()
{
    std::fprintf(stderr, "usage: transfer_vs_curl_driver get|put ftp|ftpes|sftp|http NAME LOCAL_PATH [engine]"
                         " < folder-url\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const Clock::time_point started = Clock::now();
    std::setlocale(LC_ALL, "C.UTF-8");
    EFtpWorkerProtocols protocol = PR_FTP;
    const bool viaEngine = argc == 6 && std::string(argv[5]) == "engine";
    const std::string direction = argc == 5 || viaEngine ? argv[1] : "";
    if ((direction != "get" && direction != "put") || !ProtocolOf(argv[2], &protocol))
        return Usage();
    std::string folderUrl;
    if (!std::getline(std::cin, folderUrl) || folderUrl.empty())
        return Usage();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    double exec = 0;
    Clock::time_point execEnd;
    {
        wxInitializer wx;
        // Lines go nowhere, as in a run whose log is not verbose.
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false,
                                         false, false);
        if (viaEngine)
        {
            auto engineJob = std::make_unique<ftpWorkerMsg>(0, nullptr, OF_PASSIVE);
            engineJob->m_protocol = protocol;
            engineJob->m_jobType = direction == "get" ? JT_GET : JT_PUT;
            engineJob->setRemoteUrl(wxString::FromUTF8(folderUrl));
            engineJob->m_fileName = wxString::FromUTF8(argv[3]);
            engineJob->m_localPath = wxString::FromUTF8(argv[4]);
            status = RunThroughEngine(std::move(engineJob));
            TraceSystem::ReleaseInstance();
            curl_global_cleanup();
            return status;
        }
        ftpWorkerMsg job(1, nullptr, OF_PASSIVE);
        job.m_protocol = protocol;
        job.m_jobType = direction == "get" ? JT_GET : JT_PUT;
        job.setRemoteUrl(wxString::FromUTF8(folderUrl));
        job.m_fileName = wxString::FromUTF8(argv[3]);
        job.m_localPath = wxString::FromUTF8(argv[4]);
        job.setCallback(&Notice, nullptr);
        FtpCurlInfo curl(nullptr);
        std::unique_ptr<ftpWorkerCmdBase> command;
        if (direction == "get")
            command.reset(new Counted<ftpWorkerCmdGet>(&curl));
        else if (protocol == PR_HTTP)
            command.reset(new Counted<ftpWorkerCmdHttpPut>(&curl));
        else
            command.reset(new Counted<ftpWorkerCmdPut>(&curl));
        const double init = Since(started);
        const Clock::time_point execStart = Clock::now();
        if (command->AutoExec(&job, nullptr, nullptr, std::string()))
        {
            exec = Since(execStart);
            status = 0;
        }
        else
        {
            std::printf("failed code=%d %s\n", job.m_curlResult,
                        static_cast<const char*>(job.m_resultText.utf8_str()));
        }
        execEnd = Clock::now();
        command.reset();
        TraceSystem::ReleaseInstance();
        if (status == 0)
            std::printf("ok calls=%lu init=%.6f exec=%.6f pretransfer=%.6f starttransfer=%.6f total=%.6f",
                        g_progressCalls, init, exec, g_curlTimes.pretransfer, g_curlTimes.starttransfer,
                        g_curlTimes.total);
    }
    curl_global_cleanup();
    if (status == 0)
        std::printf(" end=%.6f\n", Since(execEnd));
    return status;
}
