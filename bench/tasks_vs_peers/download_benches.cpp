/*
 * Races the task queue's downloads against lftp, curl and zip on one server and checks the copies
 * both sides made. RunDownloadBenches lays out the small files once under get-source, and the
 * file-list race and the zip race both read them there, so that folder has to be served first.
 * Each race fills a RaceRow with our run and the peer's, and PrintRow turns it into a verdict. A
 * failed run travels as text in Outcome::failure, where the first failure is kept, while setup
 * that cannot be done throws.
 */
#include "download_benches.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CommTaskerDat.h"
#include "bench_rows.h"
#include "queue_owner.h"
#include "queue_runs.h"

namespace gf::bench {

namespace
{

using namespace rig;

const size_t kFileBytes = 4096;
const double kFilesTarget = 10.0;    // the rest of the time, against the peer
const double kBigFileTarget = 1.10;  // wall time, against curl

// The parent has to exist and the folder must not: mkdir also fails on an existing folder, so a
// given path can be made only once.
void MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path);
}

// A folder of the server's tree holding the given files, for the test user.
void ServeFiles(const std::string& onDisk, const Files& files)
{
    MakeFolder(onDisk);
    WriteFiles(onDisk, files);
    // Comes after the writing, so that the files are already in the folder when it is handed over.
    GiveToTestUser(onDisk);
}

// A new folder of the server's tree holding one file of `mib` MiB, on disk;
// its path.
std::string ServeBigFile(const std::string& onDisk, const std::string& name, unsigned long long mib)
{
    MakeFolder(onDisk);
    const std::string path = onDisk + "/" + name;
    // The shift turns MiB into bytes: 3 << 20 is 3145728.
    WriteBigFile(path, mib << 20);
    GiveToTestUser(onDisk);
    // Gets the new file onto the disk now, so that writing it back does not fall into a timed run.
    sync();
    return path;
}

Files SmallFiles(size_t count)
{
    Files files;
    // Counting from 100000 keeps the names equally long up to 900000 files, so sorting by name is
    // also sorting by index: f100000.bin, f100001.bin and so on.
    for (size_t i = 0; i < count; ++i)
        files["f" + std::to_string(100000 + i) + ".bin"] = FileBytes(i, kFileBytes);
    return files;
}

// Both outcomes in turn, as one.
Outcome Then(Outcome first, const Outcome& second)
{
    // The earlier failure wins over the later one. The seconds are added in either case, so 2.0 s
    // and 0.5 s make 2.5 s; the other figures stay those of the first outcome.
    if (first.failure.empty())
        first.failure = second.failure;
    first.seconds += second.seconds;
    return first;
}

// zip -r of a tree (names relative to it), timed.
Outcome ZipTree(const ScratchFolder& scratch, const std::string& tree, const std::string& archive)
{
    return RunProgram({"/usr/bin/zip", "-r", "-q", archive, "."}, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"},
                      scratch.path() + "/zip.out", "zip", "", tree);
}

// Unpacks an archive into a new folder and compares the files with the
// expected ones.
void CheckArchive(Outcome* outcome, const ScratchFolder& scratch, const std::string& archive,
                  const std::string& into, const Files& expected)
{
    // An earlier failure is the one to report, and there may be no archive to unpack then.
    if (!outcome->failure.empty())
        return;
    // Kept in an outcome of its own, so the time spent unpacking is not added to the run being
    // checked.
    const Outcome unpacked = RunProgram({"/usr/bin/unzip", "-q", archive, "-d", into}, {"PATH=/usr/bin:/bin"},
                                        scratch.path() + "/unzip.out", "unzip of " + archive, "");
    outcome->failure = !unpacked.failure.empty() ? unpacked.failure : CheckCopy(expected, into);
}

// Name and size of each remote file of a task's list.
typedef std::vector<std::pair<std::string, unsigned long long>> Entries;

// The sizes come from the contents in memory, so the task is told exactly what was served.
Entries EntriesOf(const Files& files)
{
    Entries entries;
    for (const auto& file : files)
        entries.emplace_back(file.first, file.second.size());
    return entries;
}

void AddEntries(CommTaskerDat* task, const Entries& entries)
{
    for (const auto& name : entries)
    {
        FtpFileInfo entry;
        entry.SetName(wxString::FromUTF8(name.first));
        entry.SetSize(name.second);
        task->GetFileInfoList().push_back(entry);
    }
}

// The file-list download task against lftp's mirror of the same folder.
RaceRow BenchGetFiles(const Rig& rig, const Server& server, const RemoteFolder& folder,
                      const ScratchFolder& scratch, const Files& source)
{
    // The closing true is targetOnRest: PrintRow then holds our time less the engine's pauses, not
    // the whole wall time, against kFilesTarget times the peer's.
    RaceRow row{"get " + std::to_string(source.size()) + " files", "lftp mirror", {}, {}, kFilesTarget, true};
    const std::string queueCopy = scratch.path() + "/getfiles";
    MakeFolder(queueCopy);
    {
        // The block ends the owner's life before the check and the peer's run, so our queue is not
        // active while lftp is timed.
        QueueOwner owner(FtpServerRecord(server.port, rig.user, rig.password));
        row.ours = RunNewTask(owner, TT_GETFILES, [&](CommTaskerDat* task) {
            AddEntries(task, EntriesOf(source));
            task->SetLocal(wxString::FromUTF8(queueCopy), wxString());
            // The name argument stays empty because the names come from the entries added above; a
            // single-file task passes its one name there.
            task->SetRemote(wxString::FromUTF8(folder.remote() + "/get-source/"), wxString());
        });
    }
    Check(&row.ours.outcome, source, queueCopy);
    // Not created here, unlike the queue's folder: lftp's mirror makes its target itself.
    const std::string lftpCopy = scratch.path() + "/lftp-get";
    row.theirs = RunLftp(scratch, rig,
                         WriteLftpScript(scratch, rig, server,
                                         "mirror --parallel=1 " + LftpQuoted(folder.remote() + "/get-source") + " "
                                             + LftpQuoted(lftpCopy)));
    Check(&row.theirs, source, lftpCopy);
    return row;
}

// A zip download task of the files' names below the remote folder into
// `archive`.
QueueRun QueueZip(const Rig& rig, const Server& server, const std::string& remoteFolder, const Entries& files,
                  const std::string& archive)
{
    QueueOwner owner(FtpServerRecord(server.port, rig.user, rig.password));
    return RunNewTask(owner, TT_GETZIP, [&](CommTaskerDat* task) {
        AddEntries(task, files);
        // Splits the path into folder and name: "/tmp/x/queue.zip" gives "/tmp/x" and "queue.zip".
        // The path must contain a slash, which both callers ensure by building it from
        // scratch.path() + "/".
        const size_t slash = archive.rfind('/');
        task->SetLocal(wxString::FromUTF8(archive.substr(0, slash)), wxString::FromUTF8(archive.substr(slash + 1)));
        task->SetRemote(wxString::FromUTF8(remoteFolder + "/"), wxString());
    });
}

// The zip download task against lftp's mirror followed by zip -r of the
// fetched tree.
RaceRow BenchZip(const Rig& rig, const Server& server, const RemoteFolder& folder, const ScratchFolder& scratch,
                 const Files& source)
{
    RaceRow row{"zip " + std::to_string(source.size()) + " files", "lftp mirror + zip -r", {}, {}, kFilesTarget,
                true};
    const std::string ours = scratch.path() + "/queue.zip";
    row.ours = QueueZip(rig, server, folder.remote() + "/get-source", EntriesOf(source), ours);
    CheckArchive(&row.ours.outcome, scratch, ours, scratch.path() + "/unzip-queue", source);
    const std::string tree = scratch.path() + "/lftp-zip";
    const std::string theirs = scratch.path() + "/peer.zip";
    row.theirs = RunLftp(scratch, rig,
                         WriteLftpScript(scratch, rig, server,
                                         "mirror --parallel=1 " + LftpQuoted(folder.remote() + "/get-source") + " "
                                             + LftpQuoted(tree)));
    // The peer needs two steps for what our task does in one, so their times are added. Without a
    // complete mirror there is nothing worth zipping.
    if (row.theirs.failure.empty())
        row.theirs = Then(row.theirs, ZipTree(scratch, tree, theirs));
    CheckArchive(&row.theirs, scratch, theirs, scratch.path() + "/unzip-peer", source);
    return row;
}

// One single-file download task of the big file, checked.
QueueRun QueueBigFile(const Rig& rig, const Server& server, const RemoteFolder& folder,
                      const ScratchFolder& scratch, const std::string& source)
{
    // Declared outside the block so that the result outlives the owner, which is gone before the
    // copy is checked.
    QueueRun run;
    {
        QueueOwner owner(FtpServerRecord(server.port, rig.user, rig.password));
        run = RunNewTask(owner, TT_GET, [&](CommTaskerDat* task) {
            task->SetRemote(wxString::FromUTF8(folder.remote() + "/get-big/"), wxS("big.bin"));
            task->SetLocal(wxString::FromUTF8(scratch.path()), wxS("big-queue.bin"));
        });
    }
    CheckBigCopy(&run.outcome, source, scratch.path() + "/big-queue.bin");
    return run;
}

// The single-file download task against curl -o (TakeTurns).
RaceRow BenchGetBigFile(const Rig& rig, const Server& server, const RemoteFolder& folder,
                        const ScratchFolder& scratch, unsigned long long mib)
{
    // Served once and read by both sides in every round; only the copies are removed between runs.
    const std::string source = ServeBigFile(folder.onDisk("get-big"), "big.bin", mib);
    RaceRow row{"get 1 file of " + SizeLabel(mib), "curl -o", {}, {}, kBigFileTarget, false};
    const std::string curlCopy = scratch.path() + "/big-curl.bin";
    TakeTurns(
        &row, [&] { return QueueBigFile(rig, server, folder, scratch, source); },
        [&] {
            Outcome theirs = RunCurlDownload(scratch, rig, server, folder.remote() + "/get-big/big.bin", curlCopy);
            CheckBigCopy(&theirs, source, curlCopy);
            return theirs;
        });
    std::remove(source.c_str());
    return row;
}

// VmHWM or VmRSS of this process in MiB.
double StatusMiB(const std::string& field)
{
    // A line such as "VmRSS:   204800 kB" gives 200: stod skips the blanks, stops at the unit, and
    // the kB are divided by 1024. Comparing with the colon included keeps a longer field name from
    // matching.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Sets the peak RSS back to the present RSS.
void ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The text sits in the stream's buffer until the flush, so a refusal by the kernel shows only
    // here.
    if (!out.flush())
        throw std::runtime_error("cannot reset the peak RSS (/proc/self/clear_refs)");
}

// The zip download task of one big file: the process's peak RSS while it
// ran, against the RSS before.
bool PrintZipEntryRss(const Rig& rig, const Server& server, const RemoteFolder& folder,
                      const ScratchFolder& scratch, unsigned long long mib)
{
    const std::string source = ServeBigFile(folder.onDisk("zip-entry"), "entry.bin", mib);
    const Entries entry{{"entry.bin", mib << 20}};
    // The order matters: the file is served before the reset so that making it leaves no trace in
    // the peak, and the peak is read right after the run, before the unpacking and comparing
    // below.
    ResetPeakRss();
    const double before = StatusMiB("VmRSS");
    const std::string archive = scratch.path() + "/entry.zip";
    QueueRun run = QueueZip(rig, server, folder.remote() + "/zip-entry", entry, archive);
    const double peak = StatusMiB("VmHWM");
    const std::string unpacked = scratch.path() + "/unzip-entry";
    if (run.outcome.failure.empty())
    {
        const Outcome unzip = RunProgram({"/usr/bin/unzip", "-q", archive, "-d", unpacked}, {"PATH=/usr/bin:/bin"},
                                         scratch.path() + "/unzip.out", "unzip of " + archive, "");
        run.outcome.failure = !unzip.failure.empty() ? unzip.failure
                                                     : CompareFiles(source, unpacked + "/entry.bin");
    }
    // Runs after a failure too. Removing a file that was never made has no effect, and the others
    // would keep the space of up to three big files.
    std::remove((unpacked + "/entry.bin").c_str());
    std::remove(archive.c_str());
    std::remove(source.c_str());
    // Growth is the peak less the RSS before, divided by the entry's size: 1124 MiB after 100 MiB
    // for a 1024 MiB entry prints 1.00x. No target applies to it, so only a failed run makes the
    // result false.
    std::printf("%-22s ", ("zip 1 entry of " + SizeLabel(mib)).c_str());
    if (!run.outcome.failure.empty())
        std::printf("FAILED (queue: %s)\n", run.outcome.failure.c_str());
    else
        std::printf("%8.2f s; peak RSS %.0f MiB while it ran (RSS before %.0f MiB, growth %.2fx the entry)\n",
                    run.outcome.seconds, peak, before, (peak - before) / static_cast<double>(mib));
    std::fflush(stdout);
    return run.outcome.failure.empty();
}

}  // namespace

bool RunDownloadBenches(const Rig& rig, const Server& server, const RemoteFolder& folder,
                        const ScratchFolder& scratch, const DownloadSizes& sizes)
{
    const Files source = SmallFiles(sizes.files);
    ServeFiles(folder.onDisk("get-source"), source);
    bool allMet = PrintRow(BenchGetFiles(rig, server, folder, scratch, source));
    // The call stands left of && so that it runs even when an earlier row missed its target; the
    // other way round it would be skipped.
    allMet = PrintRow(BenchGetBigFile(rig, server, folder, scratch, sizes.mib)) && allMet;
    allMet = PrintRow(BenchZip(rig, server, folder, scratch, source)) && allMet;
    allMet = PrintZipEntryRss(rig, server, folder, scratch, sizes.entryMib) && allMet;
    return allMet;
}

}  // namespace gf::bench
