// The transfer task queue against command-line peers on the rig's vsftpd,
// in one run:
//   tasks_vs_peers_driver [--files N] [--mib N] [--entry-mib N] [--large]
//                         [--rig FILE]
// - a file-list upload task (PUTFILES) of N files of 4 KiB against
//   lftp "mirror -R --parallel=1" of the same folder;
// - a single-file upload task (PUTFILE) of a file of N MiB against curl -T
//   (the median ratio of seven pairs of runs, taking turns);
// - the download kinds (GETFILES, GET, ZIP) against lftp's mirror, curl -o
//   and lftp's mirror followed by zip -r, and the peak RSS of a zip task of
//   one entry of --entry-mib MiB (download_benches.h).
// The queue runs as the application runs it: one engine worker, with the
// worker's pause after each job. Every copy is checked (names and bytes)
// before its ratio prints; a run that fails prints FAILED.
//
// Printed per row: wall times, the ratio, the pauses (the time the
// engine's pauses held it back, as it counts them) in seconds and as a
// share of our time, the ratio of the rest, and the
// queue's own CPU: the manager's handling of the engine's reports on the
// worker thread plus ExecTask on the caller's thread, in seconds and as a
// share of our wall time. --large (10,000 files, uploads only) holds that
// share to 5 %.
// Exits 1 when a run failed or a target was missed.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommTaskerDat.h"
#include "bench_rows.h"
#include "download_benches.h"
#include "queue_owner.h"
#include "queue_runs.h"
#include "rig_peers.h"

namespace
{

using namespace gf::bench::rig;
using namespace gf::bench;

const size_t kFileBytes = 4096;
const double kFilesTarget = 20.0;      // the rest of the time, against lftp
const double kBigFileTarget = 1.10;    // wall time, against curl
const double kQueueCpuTarget = 0.05;   // share of wall, with --large
const size_t kLargeFiles = 10000;

struct Options
{
    size_t files = gf::bench::Quick() ? 10 : 1000;
    unsigned long long mib = gf::bench::Quick() ? 16 : 1024;
    unsigned long long entryMib = gf::bench::Quick() ? 16 : 256;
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
        else if (name == "--entry-mib" && ParseNumber(value, &number))
            options->entryMib = number;
        else if (name == "--rig")
            options->rigFile = value;
        else
            return false;
    }
    return true;
}

// The file-list upload task against lftp's mirror of the same folder.
RaceRow BenchFiles(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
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

    RaceRow row{"put " + std::to_string(count) + " files", "lftp mirror -R", {}, {}, kFilesTarget, true};
    {
        QueueOwner owner(gf::bench::FtpServerRecord(server.port, rig.user, rig.password));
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
        row.ours = RunTask(owner, task);
    }
    Check(&row.ours.outcome, source, queueCopy);
    row.theirs = RunLftp(scratch, rig,
                         WriteLftpScript(scratch, rig, server,
                                         "mirror -R --parallel=1 " + LftpQuoted(local) + " "
                                             + LftpQuoted(folder.remote() + "/lftp")));
    Check(&row.theirs, source, folder.onDisk("lftp"));
    return row;
}

// One single-file upload task of the big file, checked.
QueueRun QueueBigFile(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
                      const std::string& source)
{
    QueueRun run;
    {
        QueueOwner owner(gf::bench::FtpServerRecord(server.port, rig.user, rig.password));
        CommTaskerDat* task = NewTask(owner, TT_PUTFILE);
        task->SetLocal(wxString::FromUTF8(scratch.path()), wxS("big.bin"));
        task->SetRemote(wxString::FromUTF8(folder.remote() + "/"), wxS("big-queue.bin"));
        run = RunTask(owner, task);
    }
    CheckBigCopy(&run.outcome, source, folder.onDisk("big-queue.bin"));
    return run;
}

// The single-file upload task against curl -T (TakeTurns).
RaceRow BenchBigFile(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
                     unsigned long long mib)
{
    const std::string source = scratch.path() + "/big.bin";
    WriteBigFile(source, mib << 20);
    sync();
    RaceRow row{"put 1 file of " + SizeLabel(mib), "curl -T", {}, {}, kBigFileTarget, false};
    TakeTurns(
        &row, [&] { return QueueBigFile(rig, server, folder, scratch, source); },
        [&] {
            Outcome theirs = RunCurlUpload(scratch, rig, server, source, folder.remote() + "/big-curl.bin");
            CheckBigCopy(&theirs, source, folder.onDisk("big-curl.bin"));
            return theirs;
        });
    std::remove(source.c_str());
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
                " mirror [-R] --parallel=1, curl -T / -o, lftp mirror + zip -r; every copy checked; the lists once"
                " each, the single files in %d pair%s of runs taking turns (the times: each side's median; the ratio: the"
                " pairs' median). rest = ours less the pauses,"
                " rest/pr = rest / peer; queue cpu = the manager's handling of the engine's reports plus ExecTask\n",
                server.port, kPauseSeconds * 1000, gf::bench::Runs(kPairs), gf::bench::Runs(kPairs) == 1 ? "" : "s");
    PrintHeader();
    bool allMet = PrintRow(BenchFiles(rig, server, folder, scratch, options.files),
                           options.large ? kQueueCpuTarget : 0);
    if (!options.large)
    {
        allMet = PrintRow(BenchBigFile(rig, server, folder, scratch, options.mib)) && allMet;
        allMet = RunDownloadBenches(rig, server, folder, scratch, {options.files, options.mib, options.entryMib})
            && allMet;
    }
    return allMet ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: tasks_vs_peers_driver [--files N] [--mib N] [--entry-mib N] [--large] [--rig FILE]\n");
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
