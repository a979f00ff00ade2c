// Folder transfers through the engine against lftp's mirror, in one run:
//   folder_vs_lftp_driver [--files N] [--servers vsftpd,proftpd,sshd] [--rig FILE]
// Per server: a tree of N files of 4 KiB (10 to a folder) goes up with a
// folder upload (job type 10) and with "mirror -R --parallel=1", and comes
// down with a folder download (job type 6) and with "mirror --parallel=1".
// The engine runs with its default worker count and its pause after each
// job; the pauses printed and taken off are the time they held the engine
// back, as it counts them (a pause beside another worker's job costs
// nothing). Every run is checked (files and bytes on both sides) before its
// ratio is printed; a run that fails prints FAILED. Exits 1 when any did.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>



#include "FtpWorkerEngine.h"
#include "ftpWorkerCmdBase.h"
#include "ftpWorkerMsg.h"
#include "bench_rows.h"
#include "rig_peers.h"

namespace
{

namespace fs = std::filesystem;
using namespace gf::bench::rig;
using Clock = std::chrono::steady_clock;

const size_t kFileBytes = 4096;
const size_t kFilesPerFolder = 10;
// Folders come in groups: one at the top holding nine below it.
const size_t kFoldersPerGroup = 10;
const double kPauseSeconds = 0.1;
// A walk or a file job that reports nothing for this long has hung.
const auto kQuietLimit = std::chrono::seconds(120);

struct Options
{
    size_t files = 2000;
    std::vector<std::string> servers{"vsftpd", "proftpd", "sshd"};
    std::string rigFile;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
    {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (name == "--files")
        {
            char* end = nullptr;
            options->files = std::strtoul(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0')
                return false;
        }
        else if (name == "--servers")
            options->servers = Split(value, ',');
        else if (name == "--rig")
            options->rigFile = value;
        else
            return false;
    }
    return options->files > 0 && !options->servers.empty();
}

std::string TwoDigits(size_t number)
{
    return std::string(1, static_cast<char>('0' + number / 10 % 10)) + static_cast<char>('0' + number % 10);
}

// The folder of the n-th group of files: "dGG" or "dGG/sSS".
std::string FolderOf(size_t folder)
{
    const std::string top = "d" + TwoDigits(folder / kFoldersPerGroup);
    const size_t inner = folder % kFoldersPerGroup;
    return inner == 0 ? top : top + "/s" + TwoDigits(inner);
}

Files SourceFiles(size_t count)
{
    Files files;
    for (size_t i = 0; i < count; ++i)
        files[FolderOf(i / kFilesPerFolder) + "/f" + TwoDigits(i % kFilesPerFolder) + ".bin"] = FileBytes(i, kFileBytes);
    return files;
}

// Counts the jobs the engine reports and the ones that reached a final
// state; a waiter learns of every change.
class JobTally
{
public:
    static void Notice(size_t job, void* data)
    {
        static_cast<JobTally*>(data)->Record(job);
    }

    void SetEngine(FtpWorkerEngine* engine) { m_engine = engine; }

    // Waits until count jobs are final; false when nothing changed for the
    // quiet limit.
    bool WaitFinal(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        size_t seen = m_notices;
        while (m_final.size() < count)
        {
            if (!m_changed.wait_for(lock, kQuietLimit, [&] { return m_notices != seen; }))
                return false;
            seen = m_notices;
        }
        return true;
    }

    size_t Jobs() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_jobs.size();
    }

    // The engine's pause clock when the last job became final: the pauses
    // after that one come after the run.
    double PausedAtLastFinal() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pausedAtFinal;
    }

    // The final states other than done, with one job's text each.
    std::string Failures() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::ostringstream text;
        for (const auto& job : m_final)
        {
            if (job.second.state != ST_DONE)
            {
                text << "job " << job.first << " state " << job.second.state << " \"" << job.second.text << "\"";
                break;
            }
        }
        return text.str();
    }

private:
    struct Final
    {
        int state;
        std::string text;
    };

    void Record(size_t job)
    {
        const ftpWorkerMsg* record = m_engine != nullptr ? m_engine->GetMsgByNumber(job) : nullptr;
        const int state = record != nullptr ? record->getState() : -1;
        const double paused = m_engine != nullptr ? m_engine->GetPausedSeconds() : 0.0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_notices;
            m_jobs.insert(job);
            if (state >= ST_DONE)
            {
                m_final[job] = Final{state, record->m_resultText.utf8_str().data()};
                m_pausedAtFinal = paused;
            }
        }
        m_changed.notify_all();
    }

    FtpWorkerEngine* m_engine = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_notices = 0;
    std::set<size_t> m_jobs;
    std::map<size_t, Final> m_final;
    double m_pausedAtFinal = 0;
};

std::string EngineUrl(const Rig& rig, const Server& server, const RemoteFolder& folder)
{
    const wxString login = ftpWorkerCmdBase::UrlEncodeCredential(wxString::FromUTF8(rig.user)) + wxS(":")
        + ftpWorkerCmdBase::UrlEncodeCredential(wxString::FromUTF8(rig.password)) + wxS("@");
    // In an FTP URL the first "/" only ends the host: "//x" is the absolute "/x".
    const std::string slash = server.scheme == "ftp" ? "/" : "";
    return server.scheme + "://" + std::string(login.utf8_str().data()) + rig.host + ":"
        + std::to_string(server.port) + slash + folder.remote() + "/";
}

// One folder job through a fresh engine, timed until it and every file job
// it queued are final.
Outcome RunEngine(FtpJobType type, const Server& server, const std::string& url, const std::string& name,
                  const std::string& localPath, size_t files)
{
    JobTally tally;
    Outcome outcome;
    auto engine = std::make_unique<FtpWorkerEngine>(0);
    tally.SetEngine(engine.get());
    auto job = std::make_unique<ftpWorkerMsg>(0, nullptr, OF_PASSIVE);
    job->m_jobType = type;
    job->m_protocol = server.scheme == "sftp" ? PR_SFTP : PR_FTP;
    job->setRemoteUrl(wxString::FromUTF8(url));
    job->m_fileName = wxString::FromUTF8(name);
    job->m_localPath = wxString::FromUTF8(localPath);
    job->m_jobNumber = engine->GetNewJobNumber();
    job->setCallback(&JobTally::Notice, &tally);
    const Clock::time_point start = Clock::now();
    engine->AddJob(job.release());
    const bool ended = tally.WaitFinal(files + 1);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.jobs = tally.Jobs();
    outcome.pauses = tally.PausedAtLastFinal();
    if (!ended)
        outcome.failure = "jobs stopped reporting";
    else
        outcome.failure = tally.Failures();
    engine.reset();
    return outcome;
}

struct Row
{
    std::string server;
    std::string direction;
    Outcome engine;
    Outcome lftp;
    double target;
};

// One line of the table; false when a run failed or a target was missed.
bool PrintRow(const Row& row, size_t files)
{
    std::printf("%-8s %-4s ", row.server.c_str(), row.direction.c_str());
    if (!row.engine.failure.empty() || !row.lftp.failure.empty())
    {
        const std::string& why = !row.engine.failure.empty() ? row.engine.failure : row.lftp.failure;
        std::printf("FAILED (%s: %s)\n", !row.engine.failure.empty() ? "engine" : "lftp", why.c_str());
        gf::bench::Row("folder " + row.direction + " " + row.server + " (less pauses)", "lftp mirror",
                       std::numeric_limits<double>::quiet_NaN(), row.target);
        return false;
    }
    const double pauses = row.engine.pauses;
    const double rest = row.engine.seconds - pauses;
    const double restRatio = rest / row.lftp.seconds;
    const bool met = restRatio <= row.target;
    std::printf("%8.1f %8.1f %8.2f %8.1f %7.1fx %5zu %7.1f %5.1f%% %7.1fx (<= %2.0fx) %s\n", row.engine.seconds,
                static_cast<double>(files) / row.engine.seconds, row.lftp.seconds,
                static_cast<double>(files) / row.lftp.seconds, row.engine.seconds / row.lftp.seconds,
                row.engine.jobs, pauses, 100.0 * pauses / row.engine.seconds, restRatio, row.target,
                met ? "ok" : "OVER TARGET");
    std::fflush(stdout);
    gf::bench::Row("folder " + row.direction + " " + row.server + " (less pauses)", "lftp mirror", restRatio,
                   row.target);
    return met;
}

void PrintHeader()
{
    std::printf("%-8s %-4s %8s %8s %8s %8s %8s %5s %7s %6s %8s\n", "server", "dir", "engine s", "files/s",
                "lftp s", "files/s", "ratio", "jobs", "pause s", "share", "rest ratio (target)");
    std::fflush(stdout);
}

// Upload and download on one server: the engine, then lftp, each direction.
bool BenchServer(const Rig& rig, const Server& server, const Files& source, const ScratchFolder& scratch)
{
    const std::string local = scratch.path() + "/source";
    RemoteFolder folder(server, "gf-bench-folders");
    const std::string url = EngineUrl(rig, server, folder);
    // Both downloads read one tree the driver put there itself.
    WriteFiles(folder.onDisk("source"), source);
    GiveToTestUser(folder.onDisk("source"));

    Row up{server.key, "put", {}, {}, 20.0};
    up.engine = RunEngine(JT_PUTFOLDER, server, url, "engine-up", local, source.size());
    Check(&up.engine, source, folder.onDisk("engine-up"));
    up.lftp = RunLftp(scratch, rig,
                      WriteLftpScript(scratch, rig, server,
                                      "mirror -R --parallel=1 " + LftpQuoted(local) + " "
                                          + LftpQuoted(folder.remote() + "/lftp-up")));
    Check(&up.lftp, source, folder.onDisk("lftp-up"));
    const bool upMet = PrintRow(up, source.size());

    Row down{server.key, "get", {}, {}, 10.0};
    const std::string engineDown = scratch.path() + "/engine-down-" + server.key;
    const std::string lftpDown = scratch.path() + "/lftp-down-" + server.key;
    down.engine = RunEngine(JT_GETFOLDER, server, url, "source", engineDown, source.size());
    Check(&down.engine, source, engineDown);
    down.lftp = RunLftp(scratch, rig,
                        WriteLftpScript(scratch, rig, server,
                                        "mirror --parallel=1 " + LftpQuoted(folder.remote() + "/source") + " "
                                            + LftpQuoted(lftpDown)));
    Check(&down.lftp, source, lftpDown);
    const bool downMet = PrintRow(down, source.size());
    std::error_code ignored;
    fs::remove_all(engineDown, ignored);
    fs::remove_all(lftpDown, ignored);
    return upMet && downMet;
}

int Usage()
{
    std::fprintf(stderr, "usage: folder_vs_lftp_driver [--files N] [--servers vsftpd,proftpd,sshd] [--rig FILE]\n");
    return 2;
}

int RunAll(const Options& options)
{
    const Rig rig = LoadRig(RigFile(options.rigFile));
    for (const std::string& key : options.servers)
    {
        if (rig.servers.count(key) == 0 || rig.servers.at(key).scheme == "http"
            || rig.servers.at(key).scheme == "https")
            throw std::runtime_error("no FTP or SFTP server \"" + key + "\" in the rig");
    }
    ScratchFolder scratch("gf-bench-folders");
    const Files source = SourceFiles(options.files);
    WriteFiles(scratch.path() + "/source", source);
    const size_t folders = (options.files + kFilesPerFolder - 1) / kFilesPerFolder;
    std::printf("%zu files of %zu bytes in %zu folders; engine: default workers, %.0f ms pause per job;"
                " lftp mirror --parallel=1\n",
                source.size(), kFileBytes, folders, kPauseSeconds * 1000);
    PrintHeader();
    bool allMet = true;
    for (const std::string& key : options.servers)
        allMet = BenchServer(rig, rig.servers.at(key), source, scratch) && allMet;
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return Usage();
    return RunDriver("folder_vs_lftp", [&] { return RunAll(options); });
}
