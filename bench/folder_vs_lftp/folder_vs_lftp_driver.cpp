// Folder transfers through the engine against lftp's mirror, in one run:
//   folder_vs_lftp_driver [--files N] [--servers vsftpd,proftpd,sshd] [--rig FILE]
// Per server: a tree of N files of 4 KiB (10 to a folder) goes up with a
// folder upload (job type 10) and with "mirror -R --parallel=1", and comes
// down with a folder download (job type 6) and with "mirror --parallel=1".
// The engine runs with its default worker count and its pause after each
// job. Every run is checked (files and bytes on both sides) before its
// ratio is printed; a run that fails prints FAILED. Exits 1 when any did.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <json/json.h>
#include <wx/init.h>

#include "TraceSystem.h"

#include "FtpWorkerEngine.h"
#include "ftpWorkerCmdBase.h"
#include "ftpWorkerMsg.h"
#include "bench_rows.h"

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kTestUser[] = "gftest";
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

struct Server
{
    std::string key;
    std::string scheme;
    int port = 0;
    std::string root;        // the data root on disk
    std::string remoteRoot;  // the same as the server names it
};

struct Rig
{
    std::string host;
    std::string user;
    std::string password;
    std::map<std::string, Server> servers;
};

// Relative path -> bytes of every file below a folder.
typedef std::map<std::string, std::string> Files;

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

std::string RigFile(const Options& options)
{
    if (!options.rigFile.empty())
        return options.rigFile;
    const char* dir = std::getenv("GF_RIG_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp/glintforge-rig") + "/rig.json";
}

Rig LoadRig(const std::string& path)
{
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
        throw std::runtime_error("no rig file at " + path + ": start the rig with tests/servers/start");
    Rig rig;
    rig.host = root["host"].asString();
    rig.user = root["user"].asString();
    rig.password = root["password"].asString();
    if (rig.host != "127.0.0.1")
        throw std::runtime_error("the rig must listen on 127.0.0.1");
    const Json::Value& servers = root["servers"];
    for (const std::string& key : servers.getMemberNames())
    {
        const Json::Value& entry = servers[key];
        rig.servers[key] = Server{key, entry["scheme"].asString(), entry["port"].asInt(),
                                  entry["root"].asString(), entry["remote_root"].asString()};
    }
    return rig;
}

const struct passwd& TestUser()
{
    const struct passwd* user = getpwnam(kTestUser);
    if (user == nullptr)
        throw std::runtime_error("the rig's test user is missing");
    return *user;
}

// The servers write as the test user: hand it what we made for them.
void GiveToTestUser(const fs::path& root)
{
    const struct passwd& user = TestUser();
    std::vector<fs::path> paths{root};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    for (const fs::path& path : paths)
    {
        if (lchown(path.c_str(), user.pw_uid, user.pw_gid) != 0)
            throw std::runtime_error("cannot hand " + path.string() + " to the test user");
    }
}

// A folder of our own below /tmp, removed with its contents.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/gf-bench-folders-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A folder with a name of its own below a server's data root, owned by the
// test user; removed with its contents.
class RemoteFolder
{
public:
    explicit RemoteFolder(const Server& server)
        : m_name("gf-bench-folders-" + std::to_string(getpid()) + "-" + server.key)
    {
        if (server.root.size() < 2 || server.root.front() != '/')
            throw std::runtime_error("the rig names no data root for " + server.key);
        m_onDisk = server.root + "/" + m_name;
        m_remote = server.remoteRoot + (server.remoteRoot.back() == '/' ? "" : "/") + m_name;
        if (mkdir(m_onDisk.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make " + m_onDisk);
        GiveToTestUser(m_onDisk);
    }
    ~RemoteFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_onDisk, ignored);
    }
    RemoteFolder(const RemoteFolder&) = delete;
    RemoteFolder& operator=(const RemoteFolder&) = delete;

    std::string onDisk(const std::string& below) const { return m_onDisk + "/" + below; }
    // The folder's path as the server names it (no "/" at the end).
    const std::string& remote() const { return m_remote; }

private:
    std::string m_name;
    std::string m_onDisk;
    std::string m_remote;
};

// Bytes that differ from file to file, so a mix-up shows.
std::string FileBytes(size_t index)
{
    std::string bytes(kFileBytes, '\0');
    unsigned long long state = 0x9E3779B97F4A7C15ull * (index + 1);
    for (char& byte : bytes)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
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
        files[FolderOf(i / kFilesPerFolder) + "/f" + TwoDigits(i % kFilesPerFolder) + ".bin"] = FileBytes(i);
    return files;
}

void WriteFiles(const fs::path& root, const Files& files)
{
    for (const auto& file : files)
    {
        const fs::path path = root / file.first;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.second;
        if (!out.flush())
            throw std::runtime_error("cannot write " + path.string());
    }
}

Files ReadFiles(const fs::path& root)
{
    Files files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(it->path(), root).string()] = bytes.str();
    }
    return files;
}

size_t ByteCount(const Files& files)
{
    size_t bytes = 0;
    for (const auto& file : files)
        bytes += file.second.size();
    return bytes;
}

// "" when the copy holds every file with the same bytes and nothing more,
// else what differs.
std::string CheckCopy(const Files& expected, const fs::path& copy)
{
    const Files found = ReadFiles(copy);
    if (found == expected)
        return "";
    size_t differing = 0;
    for (const auto& file : expected)
    {
        const auto it = found.find(file.first);
        differing += it == found.end() || it->second != file.second ? 1 : 0;
    }
    std::ostringstream text;
    text << found.size() << " of " << expected.size() << " files, " << ByteCount(found) << " of "
         << ByteCount(expected) << " bytes, " << differing << " missing or different";
    return text.str();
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
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_notices;
            m_jobs.insert(job);
            if (state >= ST_DONE)
                m_final[job] = Final{state, record->m_resultText.utf8_str().data()};
        }
        m_changed.notify_all();
    }

    FtpWorkerEngine* m_engine = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_notices = 0;
    std::set<size_t> m_jobs;
    std::map<size_t, Final> m_final;
};

struct Outcome
{
    double seconds = 0;
    size_t jobs = 0;
    std::string failure;  // "" when the run worked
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
    if (!ended)
        outcome.failure = "jobs stopped reporting";
    else
        outcome.failure = tally.Failures();
    engine.reset();
    return outcome;
}

// Double quotes for lftp's command line.
std::string LftpQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The lftp script (0600: it holds the password) for one mirror command.
std::string WriteLftpScript(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                            const std::string& mirror)
{
    const std::string path = scratch.path() + "/lftp.script";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the lftp script");
    close(fd);
    std::ofstream out(path, std::ios::trunc);
    out << "set cmd:fail-exit yes\n"
           "set net:max-retries 1\n"
           "set net:timeout 30\n";
    if (server.scheme == "sftp")
    {
        out << "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=no -o "
               "UserKnownHostsFile=/dev/null\"\n";
    }
    else
    {
        // Plain FTP as the engine uses it: passive, no TLS upgrade.
        out << "set ftp:passive-mode on\n"
               "set ftp:ssl-allow no\n";
    }
    out << "open -u " << LftpQuoted(rig.user + "," + rig.password) << " -p " << server.port << " "
        << server.scheme << "://" << rig.host << "\n"
        << mirror << "\n"
        << "exit\n";
    if (!out.flush())
        throw std::runtime_error("cannot write the lftp script");
    return path;
}

// The last line lftp wrote, without the password.
std::string LastLine(const std::string& path, const std::string& secret)
{
    std::ifstream in(path);
    std::string line;
    std::string last;
    while (std::getline(in, line))
    {
        if (!line.empty())
            last = line;
    }
    for (size_t at; !secret.empty() && (at = last.find(secret)) != std::string::npos;)
        last.replace(at, secret.size(), "***");
    return last;
}

// Runs lftp on a script, its output in a file of the scratch folder and
// its home there too, so nothing of the machine's user changes.
Outcome RunLftp(const ScratchFolder& scratch, const Rig& rig, const std::string& script)
{
    const std::string output = scratch.path() + "/lftp.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> environment{"HOME=" + scratch.path(), "LFTP_HOME=" + scratch.path(),
                                         "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::string program = "/usr/bin/lftp";
    std::string flag = "-f";
    std::string file = script;
    char* argv[] = {&program[0], &flag[0], &file[0], nullptr};
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        outcome.failure = "cannot start lftp";
        return outcome;
    }
    waitpid(pid, &status, 0);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.failure = "lftp failed: " + LastLine(output, rig.password);
    return outcome;
}

// A failed transfer or a wrong copy makes the outcome a failure.
void Check(Outcome* outcome, const Files& expected, const std::string& copy)
{
    if (!outcome->failure.empty())
        return;
    outcome->failure = CheckCopy(expected, copy);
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
    const double pauses = static_cast<double>(row.engine.jobs) * kPauseSeconds;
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
    RemoteFolder folder(server);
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
    const Rig rig = LoadRig(RigFile(options));
    for (const std::string& key : options.servers)
    {
        if (rig.servers.count(key) == 0 || rig.servers.at(key).scheme == "http"
            || rig.servers.at(key).scheme == "https")
            throw std::runtime_error("no FTP or SFTP server \"" + key + "\" in the rig");
    }
    ScratchFolder scratch;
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
    if (geteuid() != 0)
    {
        std::fprintf(stderr, "run as root: the remote folders are made for the rig's test user\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    {
        wxInitializer wx;
        // Lines go nowhere, as in a run whose log is not verbose.
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false, false, false);
        try
        {
            status = RunAll(options);
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "folder_vs_lftp: %s\n", error.what());
            status = 2;
        }
        TraceSystem::ReleaseInstance();
    }
    curl_global_cleanup();
    return status;
}
