#pragma once

// What the drivers that race a command-line peer on the loopback rig share:
// the rig file, folders of their own on both sides, files with bytes that
// differ from file to file, checked copies, and the peers (lftp, curl) run
// by argument vector with their output in a file of the scratch folder.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gf::bench::rig {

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

// $GF_RIG_DIR/rig.json, else the default state folder's; `given` wins when
// not empty.
std::string RigFile(const std::string& given);
// Throws std::runtime_error when the file is missing or names another host
// than 127.0.0.1.
Rig LoadRig(const std::string& path);

// The servers write as the rig's test user: hands it a tree we made.
void GiveToTestUser(const std::string& root);

// A folder of our own below /tmp ("/tmp/<prefix>-XXXXXX"), removed with its
// contents.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A new folder "<prefix>-<pid>-<server key>" below a server's data root,
// owned by the test user; removed with its contents. One that is there
// already is refused (and kept).
class RemoteFolder
{
public:
    RemoteFolder(const Server& server, const std::string& prefix);
    ~RemoteFolder();
    RemoteFolder(const RemoteFolder&) = delete;
    RemoteFolder& operator=(const RemoteFolder&) = delete;

    std::string onDisk(const std::string& below) const { return m_onDisk + "/" + below; }
    // The folder's path as the server names it (no "/" at the end).
    const std::string& remote() const { return m_remote; }

private:
    std::string m_onDisk;
    std::string m_remote;
};

// Relative path -> bytes of every file below a folder.
typedef std::map<std::string, std::string> Files;

// Bytes that differ from file to file, so a mix-up shows.
std::string FileBytes(size_t index, size_t size);
void WriteFiles(const std::string& root, const Files& files);
Files ReadFiles(const std::string& root);
// "" when the copy holds every file with the same bytes and nothing more,
// else what differs.
std::string CheckCopy(const Files& expected, const std::string& copy);
// A file of `bytes` pseudo-random bytes, written in blocks.
void WriteBigFile(const std::string& path, unsigned long long bytes);
// "" when both files hold the same bytes, else what differs.
std::string CompareFiles(const std::string& expected, const std::string& copy);

struct Outcome
{
    double seconds = 0;
    size_t jobs = 0;
    // Of the seconds, those the engine's pause after each job held it
    // back, as the engine counted them (0 for a peer).
    double pauses = 0;
    std::string failure;  // "" when the run worked
};

// A failed run or a wrong copy makes the outcome a failure.
void Check(Outcome* outcome, const Files& expected, const std::string& copy);

// Double quotes for lftp's command line.
std::string LftpQuoted(const std::string& text);
// The lftp script (0600: it holds the password) running one command after
// logging in.
std::string WriteLftpScript(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                            const std::string& command);
// Runs lftp on a script with its home in the scratch folder, timed.
Outcome RunLftp(const ScratchFolder& scratch, const Rig& rig, const std::string& script);
// curl -T of one file to a URL on the server (credentials from a 0600
// config file), timed.
Outcome RunCurlUpload(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                      const std::string& file, const std::string& remotePath);
// curl -o of a file on the server into a local file, timed.
Outcome RunCurlDownload(const ScratchFolder& scratch, const Rig& rig, const Server& server,
                        const std::string& remotePath, const std::string& file);

// Timed run of a program (argument vector, no shell) with its output in
// `output`; the failure names `what` and the last line it wrote, with
// `secret` masked; it runs in `workingFolder` when one is given.
Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& output, const std::string& what, const std::string& secret,
                   const std::string& workingFolder = std::string());

// A driver's run as root, with libcurl, wx and a quiet trace log set up
// around it: body's status, or 2 when it threw (the error goes to stderr
// after "name: ") or when not run as root.
int RunDriver(const std::string& name, const std::function<int()>& body);

}  // namespace gf::bench::rig
