/*
 * Runs lftp and curl as timed child processes against the servers of a loopback rig and checks the
 * files they copied. The Rig that LoadRig reads supplies host, credentials and ports to the
 * functions that write a script or config file; RunProgram then starts the program, times it and
 * turns a bad exit into Outcome::failure. Setup problems throw std::runtime_error instead, which
 * RunDriver reports as status 2. An empty string means success in Outcome::failure, CheckCopy and
 * CompareFiles. The two folder classes own their trees on disk, so they must outlive the runs that
 * use them.
 */
#include "rig_peers.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <curl/curl.h>
#include <json/json.h>
#include <wx/init.h>

#include "TraceSystem.h"

namespace gf::bench::rig {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kTestUser[] = "gftest";

const struct passwd& TestUser()
{
    // getpwnam returns storage of its own that a later lookup may overwrite, so callers should use
    // the reference at once and not keep it.
    const struct passwd* user = getpwnam(kTestUser);
    if (user == nullptr)
        throw std::runtime_error("the rig's test user is missing");
    return *user;
}

size_t ByteCount(const Files& files)
{
    size_t bytes = 0;
    for (const auto& file : files)
        bytes += file.second.size();
    return bytes;
}

// The last line a program wrote, without the secret.
std::string LastLine(const std::string& path, const std::string& secret)
{
    // A file that cannot be opened gives "", as the loop then reads nothing.
    std::ifstream in(path);
    std::string line;
    std::string last;
    while (std::getline(in, line))
    {
        if (!line.empty())
            last = line;
    }
    // The test for an empty secret comes first because find("") always succeeds and the loop would
    // never end.
    for (size_t at; !secret.empty() && (at = last.find(secret)) != std::string::npos;)
        last.replace(at, secret.size(), "***");
    return last;
}

// An empty file only we may read, for what holds the password.
std::ofstream PrivateFile(const std::string& path)
{
    // A stream cannot set a file mode, so open() creates the file as 0600 and the stream then
    // reopens it. A new file thus has its mode before the first byte is written.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    close(fd);
    return std::ofstream(path, std::ios::trunc);
}

}  // namespace

std::string RigFile(const std::string& given)
{
    if (!given.empty())
        return given;
    // A variable that is set but empty counts as unset. GF_RIG_DIR=/srv/rig gives
    // /srv/rig/rig.json.
    const char* dir = std::getenv("GF_RIG_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp/glintforge-rig") + "/rig.json";
}

Rig LoadRig(const std::string& path)
{
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    // The root must be an object before members are looked up by name, since JsonCpp rejects that
    // on other value types.
    if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
        throw std::runtime_error("no rig file at " + path + ": start the rig with tests/servers/start");
    Rig rig;
    rig.host = root["host"].asString();
    rig.user = root["user"].asString();
    rig.password = root["password"].asString();
    // A missing host reads as "" and is refused here too. The comparison is literal, so
    // "localhost" does not pass either.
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

void GiveToTestUser(const std::string& root)
{
    const struct passwd& user = TestUser();
    // The iterator does not yield the root itself, so it is put in first.
    std::vector<fs::path> paths{root};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    for (const fs::path& path : paths)
    {
        // lchown changes a symbolic link itself and not its target, which may lie outside the
        // tree.
        if (lchown(path.c_str(), user.pw_uid, user.pw_gid) != 0)
            throw std::runtime_error("cannot hand " + path.string() + " to the test user");
    }
}

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real path only after the
    // call.
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

RemoteFolder::RemoteFolder(const Server& server, const std::string& prefix)
{
    // The process id and server key keep apart runs going on at once and the servers within one
    // run: prefix "up", process 4711 and key "sftp" give "up-4711-sftp".
    const std::string name = prefix + "-" + std::to_string(getpid()) + "-" + server.key;
    // The root must be absolute and longer than "/", so the folder is never made directly in the
    // root of the file system.
    if (server.root.size() < 2 || server.root.front() != '/' || server.remoteRoot.empty())
        throw std::runtime_error("the rig names no data root for " + server.key);
    const std::string onDisk = server.root + "/" + name;
    // mkdir fails on a folder that is there: we never take (or remove) one.
    if (mkdir(onDisk.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + onDisk);
    m_onDisk = onDisk;
    // Joins with exactly one slash: "/" gives "/name" and "/data" gives "/data/name".
    m_remote = server.remoteRoot + (server.remoteRoot.back() == '/' ? "" : "/") + name;
    GiveToTestUser(m_onDisk);
}

RemoteFolder::~RemoteFolder()
{
    std::error_code ignored;
    fs::remove_all(m_onDisk, ignored);
}

std::string FileBytes(size_t index, size_t size)
{
    std::string bytes(size, '\0');
    // The shifts below would keep a zero state at zero for good. Adding 1 gives index 0 a non-zero
    // state, and the odd multiplier keeps the states of different indexes apart. The same index
    // yields the same bytes each time, so expected contents can be made again.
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

void WriteFiles(const std::string& root, const Files& files)
{
    for (const auto& file : files)
    {
        const fs::path path = fs::path(root) / file.first;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.second;
        // Writes are buffered, so an error may show only at the flush. A failed open ends here as
        // well, since the stream stays in its failed state.
        if (!out.flush())
            throw std::runtime_error("cannot write " + path.string());
    }
}

Files ReadFiles(const std::string& root)
{
    Files files;
    std::error_code error;
    // A missing root or a failed step ends the walk without throwing. The files not reached are
    // then absent from the map, and CheckCopy reports them as missing.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Keys are relative to the root, the same form WriteFiles takes, so trees at different
        // places can be compared directly.
        files[fs::relative(it->path(), root).string()] = bytes.str();
    }
    return files;
}

std::string CheckCopy(const Files& expected, const std::string& copy)
{
    const Files found = ReadFiles(copy);
    if (found == expected)
        return "";
    // Counts over the expected files only; a surplus file shows just in the totals. With 3
    // expected, one of them changed in the copy and one file extra, the text says "4 of 3 files"
    // and "1 missing or different".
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

void WriteBigFile(const std::string& path, unsigned long long bytes)
{
    const size_t block = 1 << 20;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Each block has its own index and so its own bytes. For 2.5 MiB the indexes are 0, 1 and 2,
    // the last block being 524288 bytes; written then passes the total and ends the loop. A failed
    // write ends it early, and the flush below reports it.
    for (unsigned long long written = 0, index = 0; out && written < bytes; written += block, ++index)
    {
        const std::string data = FileBytes(index, static_cast<size_t>(std::min<unsigned long long>(block, bytes - written)));
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string CompareFiles(const std::string& expected, const std::string& copy)
{
    std::ifstream a(expected, std::ios::binary);
    std::ifstream b(copy, std::ios::binary);
    if (!b)
        return "no copy at " + copy;
    std::vector<char> left(1 << 20);
    std::vector<char> right(1 << 20);
    unsigned long long offset = 0;
    for (;;)
    {
        a.read(left.data(), static_cast<std::streamsize>(left.size()));
        b.read(right.data(), static_cast<std::streamsize>(right.size()));
        // A short read puts the stream in a failed state, so the next read gets 0 bytes. That
        // makes equal files end at the test for 0: 2.5 MiB takes passes of 1, 1, 0.5 and 0 MiB.
        const std::streamsize got = a.gcount();
        if (got != b.gcount())
            return "the copy's size differs (from byte " + std::to_string(offset) + " on)";
        // Only the first got bytes are compared, as the rest of the buffers is left over from the
        // pass before.
        if (!std::equal(left.begin(), left.begin() + got, right.begin()))
            return "the copy differs in the MiB from byte " + std::to_string(offset);
        if (got == 0)
            return "";
        offset += static_cast<unsigned long long>(got);
    }
}

void Check(Outcome* outcome, const Files& expected, const std::string& copy)
{
    // The run's own failure is kept, as it tells more than the incomplete copy that follows from
    // it.
    if (!outcome->failure.empty())
        return;
    outcome->failure = CheckCopy(expected, copy);
}

std::string LftpQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        // Turns pa"ss into "pa\"ss". RunCurl uses the same quoting, which curl's config files also
        // accept.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string WriteLftpScript(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                            const std::string& command)
{
    const std::string path = scratch.path() + "/lftp.script";
    std::ofstream out = PrivateFile(path);
    // With fail-exit a failed command ends lftp with a non-zero status, which is what RunProgram
    // judges the run by.
    out << "set cmd:fail-exit yes\n"
           "set net:max-retries 1\n"
           "set net:timeout 30\n";
    if (server.scheme == "sftp")
    {
        // ssh accepts an unknown host key without asking and records it in /dev/null, so no
        // known_hosts entry is left behind.
        out << "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=no -o "
               "UserKnownHostsFile=/dev/null\"\n";
    }
    else
    {
        // Plain FTP as the engine uses it: passive, no TLS upgrade.
        out << "set ftp:passive-mode on\n"
               "set ftp:ssl-allow no\n";
    }
    // The credentials go into the script and not onto the command line, where the process list
    // would show them.
    out << "open -u " << LftpQuoted(rig.user + "," + rig.password) << " -p " << server.port << " "
        << server.scheme << "://" << rig.host << "\n"
        << command << "\n"
        << "exit\n";
    if (!out.flush())
        throw std::runtime_error("cannot write the lftp script");
    return path;
}

Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& output, const std::string& what, const std::string& secret,
                   const std::string& workingFolder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added. With a working folder, output should be an
    // absolute path: the child opens it after changing folder, while LastLine reads it from this
    // process's own.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open of descriptor 1. Both streams then share one file and one write
    // position, so error messages land in the output that LastLine reads.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn wants writable char pointers, hence the copies. They must not change once the
    // pointer lists are built.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(&arg[0]);
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    // No PATH search takes place, so argv must start with the program's path. The child gets just
    // the given environment and inherits none of ours.
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        outcome.failure = "cannot start " + what;
        return outcome;
    }
    waitpid(pid, &status, 0);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Death by a signal is a failure too; the time measured so far stays in the outcome.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.failure = what + " failed: " + LastLine(output, secret);
    return outcome;
}

Outcome RunLftp(const ScratchFolder& scratch, const Rig& rig, const std::string& script)
{
    // Its home in the scratch folder, so nothing of the machine's user changes.
    return RunProgram({"/usr/bin/lftp", "-f", script},
                      {"HOME=" + scratch.path(), "LFTP_HOME=" + scratch.path(), "PATH=/usr/bin:/bin",
                       "LC_ALL=C.UTF-8"},
                      scratch.path() + "/lftp.out", "lftp", rig.password);
}

namespace {

// curl with the credentials in a 0600 config file, on a URL of the server.
Outcome RunCurl(const ScratchFolder& scratch, const Rig& rig, const Server& server, const std::string& remotePath,
                const std::vector<std::string>& transfer)
{
    const std::string config = scratch.path() + "/curl.conf";
    {
        std::ofstream out = PrivateFile(config);
        out << "user = " << LftpQuoted(rig.user + ":" + rig.password) << "\n";
        if (!out.flush())
            throw std::runtime_error("cannot write the curl config");
    }
    // In an FTP URL the first "/" only ends the host: "//x" is the absolute "/x".
    const std::string slash = server.scheme == "ftp" ? "/" : "";
    const std::string url = server.scheme + "://" + rig.host + ":" + std::to_string(server.port) + slash
        + remotePath;
    // --silent drops the progress meter and --show-error keeps the error message, so the last
    // output line is the one worth reporting.
    std::vector<std::string> argv{"/usr/bin/curl", "--silent", "--show-error", "--noproxy", "*", "-K", config};
    argv.insert(argv.end(), transfer.begin(), transfer.end());
    argv.push_back(url);
    return RunProgram(argv, {"HOME=" + scratch.path(), "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"},
                      scratch.path() + "/curl.out", "curl", rig.password);
}

}  // namespace

Outcome RunCurlUpload(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                      const std::string& file, const std::string& remotePath)
{
    return RunCurl(scratch, rig, server, remotePath, {"-T", file});
}

Outcome RunCurlDownload(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                        const std::string& remotePath, const std::string& file)
{
    return RunCurl(scratch, rig, server, remotePath, {"-o", file});
}

int RunDriver(const std::string& name, const std::function<int()>& body)
{
    // Checked before any setup, since handing files to another user with lchown needs root.
    if (geteuid() != 0)
    {
        std::fprintf(stderr, "%s: run as root: the remote folders are made for the rig's test user\n", name.c_str());
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The inner block destroys the wx initializer before curl_global_cleanup. Catching inside it
    // means the trace system is released on the error path too, while wx is still up.
    int status = 1;
    {
        wxInitializer wx;
        // Lines go nowhere, as in a run whose log is not verbose.
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false, false, false);
        try
        {
            status = body();
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            status = 2;
        }
        TraceSystem::ReleaseInstance();
    }
    curl_global_cleanup();
    return status;
}

}  // namespace gf::bench::rig
