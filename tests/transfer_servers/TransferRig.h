#ifndef GF_TESTS_TRANSFER_SERVERS_TRANSFERRIG_H
#define GF_TESTS_TRANSFER_SERVERS_TRANSFERRIG_H

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FtpCurlInfo.h"
#include "FtpWorkerEngine.h"
#include "RigConfig.h"
#include "RigCurl.h"
#include "TransferTestSupport.h"
#include "ftpWorkerCmdBase.h"
#include "ftpWorkerMsg.h"

namespace transfertest
{

using std::chrono::milliseconds;
using std::chrono::seconds;

// The rig's login, encoded for the user-information part of an URL.
wxString Login(const gf::test::RigConfig& rig, const std::string& password);
inline wxString Login(const gf::test::RigConfig& rig)
{
    return Login(rig, rig.password());
}

// A plain (unencoded) folder URL below a server's data root, as a client
// gives it to the engine: FTP names the root absolutely ("ftp://h:p//srv/"),
// SFTP and the web servers by the path itself. Ends with "/".
wxString FolderUrl(const gf::test::RigServer& server, const std::string& relative,
                   const wxString& login = wxString(), int port = 0, const char* scheme = nullptr);

// The URL of a file for a GET job. The engine keeps job URLs as folders
// (ending in "/"), so the file is named before a query, which the web
// servers ignore for a static file.
wxString GetUrl(const gf::test::RigServer& server, const std::string& relative, int port = 0,
                const char* scheme = nullptr);

// A folder made on disk below a server's data root, owned by the rig's
// test user so the servers write into it; removed with its contents.
class ServerFolder
{
public:
    ServerFolder(const gf::test::RigServer& server, const std::string& prefix);

    const std::string& name() const { return m_folder.name(); }
    std::string below(const std::string& file) const { return m_folder.below(file); }
    std::string onDisk(const std::string& file = "") const { return m_folder.onDisk(file); }
    // Writes a file (readable by the servers) and returns its path.
    std::string write(const std::string& file, const std::string& bytes) const;
    // A subfolder owned by the test user.
    void makeFolder(const std::string& relative) const;

private:
    gf::test::RemoteFolder m_folder;
};

// The same below the test user's home folder ("~" of an SFTP login).
class HomeFolder
{
public:
    explicit HomeFolder(const gf::test::RigConfig& rig);
    ~HomeFolder();
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    const std::string& name() const { return m_name; }
    std::string write(const std::string& file, const std::string& bytes) const;

private:
    std::string m_path;
    std::string m_name;
};

// A folder of nginx's DAV store (made by the server on the test's PUT),
// removed with its contents at the end of the test. Only a path that was
// not there when the test began is ever removed: one that already existed,
// or that is not a plain absolute path, is left alone.
class DavFolder
{
public:
    explicit DavFolder(const std::string& disk);
    ~DavFolder();
    DavFolder(const DavFolder&) = delete;
    DavFolder& operator=(const DavFolder&) = delete;

private:
    std::string m_disk;
};

// A job as a client fills it before AddJob.
ftpWorkerMsg* NewJob(int type, EFtpWorkerProtocols protocol, const wxString& remoteUrl,
                     int options = OF_PASSIVE);

// Runs a command on a fresh curl handle of its own, outside any engine.
bool RunDirect(ftpWorkerCmdBase& command, ftpWorkerMsg& job);

// An engine with one worker whose jobs report to a notice log that also
// keeps the job's elapsed time at each notice.
class EngineRun
{
public:
    EngineRun();
    ~EngineRun();

    FtpWorkerEngine& Engine() { return *m_engine; }
    NoticeLog& Notices() { return m_notices; }
    // Hands the job to the engine (which owns it from then on).
    size_t Add(ftpWorkerMsg* job);
    // Waits (bounded) until the job reaches a final state; that state, or
    // -1 when none came in time.
    int WaitFinal(size_t job, milliseconds limit = seconds(60));
    bool WaitState(size_t job, StateType state, milliseconds limit = seconds(30))
    {
        return m_notices.WaitForState(job, state, limit);
    }
    std::vector<StateType> States(size_t job) const { return m_notices.StatesOf(job); }
    // The job record; valid while the engine keeps it, null once the engine
    // is going (its last notices may still ask).
    ftpWorkerMsg* Job(size_t job) { return m_engine ? m_engine->GetMsgByNumber(job) : nullptr; }
    // The job's elapsed time at each of its notices of one state. The
    // engine sets it just before it decides to report, so it shows how the
    // engine spaced its reports, not how late a busy machine ran them.
    std::vector<milliseconds> ElapsedAtNotices(size_t job, StateType state) const;
    void DestroyEngine() { m_engine.reset(); }

private:
    struct Stamp
    {
        size_t job;
        StateType state;
        milliseconds elapsed;
    };

    std::unique_ptr<FtpWorkerEngine> m_engine;
    NoticeLog m_notices;
    mutable std::mutex m_mutex;
    std::vector<Stamp> m_stamps;
};

// What a final state tells, for failure messages.
std::string Describe(ftpWorkerMsg* job);

// A file's bytes, "" when it cannot be read.
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

} // namespace transfertest

#endif
