/*
 * Sets up transfer tests: makes files and folders on disk, builds the URLs that lead to them, and
 * runs jobs on a bare command or through an engine. What it creates is handed to one system
 * account, and a failure to create or hand over throws. In an engine run, a job goes from NewJob
 * to EngineRun::Add, its notices reach m_notices, and the hook there stamps elapsed times under
 * m_mutex. WaitFinal reads the notices, ElapsedAtNotices the stamps.
 */
#include "TransferRig.h"
#include "TestTime.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace transfertest
{
namespace
{
const char kTestUser[] = "gftest";

struct passwd* TestUser()
{
    // The record belongs to the C library and a later lookup may overwrite it, so callers use it
    // at once and never free it.
    struct passwd* user = getpwnam(kTestUser);
    if (user == nullptr)
        throw std::runtime_error("the rig's test user is missing");
    return user;
}

void GiveToTestUser(const std::string& path)
{
    const struct passwd* user = TestUser();
    // Changing a file's owner normally needs root, so the tests depend on running with that
    // privilege.
    if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0)
        throw std::runtime_error("cannot hand " + path + " to the test user");
}

void MakeOwnedFolder(const std::string& path)
{
    // Makes one level only, and an existing folder is an error, so a test never starts on
    // leftovers.
    if (mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path);
    GiveToTestUser(path);
}

std::string WriteOwnedFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing forces buffered bytes out, so a full disk shows here; a failed open shows here too,
    // since the stream stays failed.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    out.close();
    GiveToTestUser(path);
    return path;
}

bool IsFtpScheme(const std::string& scheme)
{
    return scheme == "ftp" || scheme == "ftps";
}
}

wxString Login(const gf::test::RigConfig& rig, const std::string& password)
{
    return ftpWorkerCmdBase::UrlEncodeCredential(wxString::FromUTF8(rig.user())) + wxS(":")
        + ftpWorkerCmdBase::UrlEncodeCredential(wxString::FromUTF8(password)) + wxS("@");
}

wxString FolderUrl(const gf::test::RigServer& server, const std::string& relative,
                   const wxString& login, int port, const char* scheme)
{
    const std::string usedScheme = scheme != nullptr ? scheme : server.scheme;
    std::string path = server.remoteRoot;
    if (path.empty() || path.back() != '/')
        path += '/';
    if (!relative.empty())
        path += relative + (relative.back() == '/' ? "" : "/");
    wxString url = wxString::FromUTF8(usedScheme + "://") + login
        + wxString::FromUTF8(server.host + ":" + std::to_string(port != 0 ? port : server.port));
    // In an FTP URL the first "/" only ends the host: "//x" is the absolute "/x".
    if (IsFtpScheme(usedScheme) && path.size() > 1)
        url << wxS("/");
    return url + wxString::FromUTF8(path);
}

wxString GetUrl(const gf::test::RigServer& server, const std::string& relative, int port,
                const char* scheme)
{
    wxString url = FolderUrl(server, relative, wxString(), port, scheme);
    // FolderUrl ends in "/", so this turns ".../a.txt/" into ".../a.txt" before the query is
    // added.
    url.RemoveLast();
    return url + wxS("?get");
}

ServerFolder::ServerFolder(const gf::test::RigServer& server, const std::string& prefix)
    : m_folder(server, prefix)
{
    MakeOwnedFolder(m_folder.onDisk());
}

std::string ServerFolder::write(const std::string& file, const std::string& bytes) const
{
    return WriteOwnedFile(onDisk(file), bytes);
}

void ServerFolder::makeFolder(const std::string& relative) const
{
    MakeOwnedFolder(onDisk(relative));
}

HomeFolder::HomeFolder(const gf::test::RigConfig& rig) : m_name(gf::test::uniqueName("gf-home"))
{
    // Checked before anything is created; a throwing constructor skips the destructor, so nothing
    // is removed.
    if (rig.home().empty() || rig.home() == "/")
        throw std::runtime_error("the rig names no home folder");
    m_path = rig.home() + "/" + m_name;
    MakeOwnedFolder(m_path);
}

HomeFolder::~HomeFolder()
{
    std::error_code ignored;
    // The error code overload reports a failed removal without throwing, which would end the
    // program in a destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string HomeFolder::write(const std::string& file, const std::string& bytes) const
{
    return WriteOwnedFile(m_path + "/" + file, bytes);
}

ftpWorkerMsg* NewJob(int type, EFtpWorkerProtocols protocol, const wxString& remoteUrl, int options)
{
    ftpWorkerMsg* job = new ftpWorkerMsg(0, nullptr, static_cast<FtpOptionFlags>(options));
    job->m_jobType = static_cast<FtpJobType>(type);
    job->m_protocol = protocol;
    job->setRemoteUrl(remoteUrl);
    return job;
}

bool RunDirect(ftpWorkerCmdBase& command, ftpWorkerMsg& job)
{
    return command.AutoExec(&job, nullptr, nullptr, std::string());
}

EngineRun::EngineRun()
    : m_engine(new FtpWorkerEngine(0))
{
    m_notices.SetEngine(m_engine.get());
    // The last notices may come while the engine is being destroyed, when
    // m_engine is already empty; the engine itself lives until its worker
    // has ended.
    FtpWorkerEngine* engine = m_engine.get();
    m_notices.hook = [this, engine](size_t job, StateType state)
    {
        const ftpWorkerMsg* record = engine->GetMsgByNumber(job);
        const milliseconds elapsed(record != nullptr ? record->getElapsed().GetValue() : -1);
        // Locked only after the engine has been asked, so m_mutex is not held during a call into
        // it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.push_back({job, state, elapsed});
    };
}

EngineRun::~EngineRun()
{
    // m_engine is declared first and would be destroyed last, after the log, mutex and stamps its
    // final notices still use. Resetting it here ends it while they exist; after DestroyEngine
    // this does nothing.
    m_engine.reset();
}

size_t EngineRun::Add(ftpWorkerMsg* job)
{
    job->m_jobNumber = m_engine->GetNewJobNumber();
    job->setCallback(&NoticeLog::Callback, &m_notices);
    // Number and callback are settled before AddJob, because afterwards the engine owns the job
    // and its worker may already be running it.
    const size_t number = job->m_jobNumber;
    m_engine->AddJob(job);
    return number;
}

int EngineRun::WaitFinal(size_t job, milliseconds limit)
{
    int final = -1;
    m_notices.WaitFor(
        [&](const std::vector<Notice>& notices)
        {
            // Searches from the first notice, so a final state reached before the wait began
            // counts too.
            for (const Notice& notice : notices)
            {
                const StateType state = notice.state;
                if (notice.job == job
                    && (state == ST_DONE || state == ST_ERROR || state == ST_SKIPPED || state == ST_KILLED))
                {
                    final = state;
                    return true;
                }
            }
            return false;
        },
        limit);
    return final;
}

std::vector<milliseconds> EngineRun::ElapsedAtNotices(size_t job, StateType state) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<milliseconds> times;
    for (const Stamp& stamp : m_stamps)
    {
        if (stamp.job == job && stamp.state == state)
            times.push_back(stamp.elapsed);
    }
    return times;
}

DavFolder::DavFolder(const std::string& disk)
{
    const std::filesystem::path path(disk);
    std::error_code error;
    // A relative path, "/a/../b" (which normalises to "/b") or "/a/b/" (no file name) leaves
    // m_disk empty, and the destructor then removes nothing.
    const bool plain = path.is_absolute() && path.lexically_normal() == path && path.has_filename();
    if (plain && !std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !error)
        m_disk = disk;
}

DavFolder::~DavFolder()
{
    if (m_disk.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_disk, ignored);
}

std::string Describe(ftpWorkerMsg* job)
{
    if (job == nullptr)
        return "(no job)";
    std::ostringstream text;
    // The temporary UTF-8 buffer lives until the end of this statement, so its pointer must not be
    // kept beyond it.
    text << "state " << job->getState() << ", curl result " << job->m_curlResult << ", text \""
         << job->m_resultText.utf8_str().data() << "\"";
    return text.str();
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file and an unreadable one both give "", so a test that must tell them apart needs
    // FileExists.
    bytes << in.rdbuf();
    return bytes.str();
}

bool FileExists(const std::string& path)
{
    struct stat info;
    // Follows symbolic links and accepts folders as well; a path that cannot be reached counts as
    // missing.
    return stat(path.c_str(), &info) == 0;
}

} // namespace transfertest
