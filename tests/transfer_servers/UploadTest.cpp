// Uploads through the engine (job types 9 and 12) on every FTP server and
// sshd: names, temporary names that keep the old file until the new one is
// complete, names that would add server commands, resume from a partial
// temporary file, the remote time, a paused and a cancelled upload.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "FileJobs.h"
#include "TestTime.h"
#include "ScopedZone.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

const char kTemp[] = ".#qf#";

// The names in a server folder on disk.
std::set<std::string> RemoteNames(const ServerFolder& folder)
{
    return NamesIn(folder.onDisk());
}

// The bytes of the files in the server's folder so far.
std::uintmax_t StoredBytes(const ServerFolder& folder)
{
    return BytesIn(folder.onDisk());
}

// An upload through an engine of its own, paused at its first progress
// report: the worker waits in that report until the pause is made, so it
// comes in time however fast the loopback carries the file. On SFTP that
// report is the check for the target's, which lists the folder. Members
// end in reverse order: the engine before the gate its callback waits at,
// the server folder last.
class PausedUpload
{
public:
    PausedUpload(const RigConfig& rig, const FileServer& server, const std::string& prefix,
                 const std::string& name, const std::string& source)
        : m_folder(rig.server(server.key), prefix)
    {
        const std::function<void(size_t, StateType)> stamp = m_run.Notices().hook;
        m_run.Notices().hook = [this, stamp](size_t number, StateType state)
        {
            stamp(number, state);
            if (state == ST_TRANSFERRING && m_first.exchange(false))
                m_gate.WaitOpen();
        };
        m_job = m_run.Add(FileJob(rig, JT_PUT, server, m_folder.name(), name, source));
        m_paused = m_gate.WaitArrivals(1, seconds(30)) && m_run.Engine().PauseJob(m_job);
        m_gate.Open();
    }

    const ServerFolder& Folder() const { return m_folder; }
    EngineRun& Run() { return m_run; }
    size_t Job() const { return m_job; }
    ftpWorkerMsg* Record() { return m_run.Job(m_job); }
    bool Paused() const { return m_paused; }

private:
    ServerFolder m_folder;
    Gate m_gate;
    std::atomic<bool> m_first{true};
    EngineRun m_run;
    size_t m_job = 0;
    bool m_paused = false;
};

bool IsPureFtpd(const FileServer& server)
{
    return std::string(server.key) == "pureftpd";
}

class UploadTest : public ::testing::Test
{
protected:
    UploadTest() : m_rig(RigConfig::load()) {}

    ftpWorkerMsg* Put(const FileServer& server, const ServerFolder& folder, const std::string& name,
                      const std::string& local, int options = OF_PASSIVE)
    {
        return FileJob(m_rig, JT_PUT, server, folder.name(), name, local, options);
    }

    RigConfig m_rig;
    gf::test::ScratchDir m_local;
};

TEST_F(UploadTest, EveryNameReplacesTheOldFileOnEveryServer)
{
    const std::string bytes = gf::test::testBytes(150 * 1024);
    const std::string source = m_local.write("source.bin", bytes);
    for (const FileServer& server : kFtpAndSftpServers)
    {
        for (const bool temp : {false, true})
        {
            SCOPED_TRACE(server.label() + (temp ? " with temporary names" : ""));
            ServerFolder folder(m_rig.server(server.key), "put-names");
            std::vector<std::string> names(std::begin(kPlainNames), std::end(kPlainNames));
            if (server.protocol == PR_SFTP)
                names.push_back("q\"uo\\te.txt");  // quoted in the SFTP texts
            for (const std::string& name : names)
                folder.write(name, "old");
            LogCapture log;
            EngineRun run;
            for (const std::string& name : names)
            {
                const size_t job = run.Add(Put(server, folder, name, source,
                                               OF_PASSIVE | (temp ? OF_USE_TEMP_FILE : 0)));
                ASSERT_EQ(run.WaitFinal(job), ST_DONE) << name << ": " << Describe(run.Job(job));
                EXPECT_TRUE(ReadBytes(folder.onDisk(name)) == bytes) << name << " not replaced";
            }
            EXPECT_EQ(RemoteNames(folder), std::set<std::string>(names.begin(), names.end()))
                << "a temporary file was left";
            // pure-ftpd -x refuses dot names: each upload goes again under its name.
            EXPECT_EQ(log.Count("without temp file."), temp && IsPureFtpd(server) ? names.size() : 0u);
        }
    }
}

TEST_F(UploadTest, TextUploadArrivesOnEveryServer)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.label());
        ServerFolder folder(m_rig.server(server.key), "put-text");
        EngineRun run;
        ftpWorkerMsg* record = FileJob(m_rig, JT_PUTBUF, server, folder.name(), kPlainNames[2], "");
        record->m_resultText = wxString::FromUTF8("first line\nsecond \xC3\xA9\n");
        record->m_transferMode = TT_BINARY;  // a text goes as text whatever the job says
        const size_t job = run.Add(record);
        ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
        std::string arrived = ReadBytes(folder.onDisk(kPlainNames[2]));
        arrived.erase(std::remove(arrived.begin(), arrived.end(), '\r'), arrived.end());
        EXPECT_EQ(arrived, "first line\nsecond \xC3\xA9\n");
    }
}

TEST_F(UploadTest, FailedUploadUnderATemporaryNameKeepsTheOldFile)
{
    // A folder opens as a source and fails at its first read.
    const FileServer servers[] = {kFtpAndSftpServers[0], kFtpAndSftpServers[3], kFtpAndSftpServers[5]};
    for (const FileServer& server : servers)
    {
        SCOPED_TRACE(server.label());
        ServerFolder folder(m_rig.server(server.key), "put-fail");
        folder.write("keep.txt", "the old file");
        EngineRun run;
        const size_t job = run.Add(Put(server, folder, "keep.txt", m_local.path(),
                                       OF_PASSIVE | OF_USE_TEMP_FILE));
        ASSERT_EQ(run.WaitFinal(job), ST_ERROR) << Describe(run.Job(job));
        EXPECT_EQ(ReadBytes(folder.onDisk("keep.txt")), "the old file");
    }
}

TEST_F(UploadTest, TemporaryNameIsRenamedOverTheOldFileOnlyAfterTheTransfer)
{
    const RigServer& vsftpd = m_rig.server("vsftpd");
    ServerFolder folder(vsftpd, "put-order");
    folder.write("o.txt", "old");
    const std::string source = m_local.write("o.txt", "new");
    const std::uintmax_t before = vsftpd.transcriptSize();
    EngineRun run;
    const size_t job = run.Add(Put(kFtpAndSftpServers[0], folder, "o.txt", source,
                                   OF_PASSIVE | OF_USE_TEMP_FILE));
    ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
    const std::string seen = vsftpd.sessionSince(before, folder.name());
    const size_t stor = seen.find("STOR .#qf#o.txt");
    const size_t dele = seen.find("DELE o.txt");
    const size_t rnfr = seen.find("RNFR .#qf#o.txt");
    const size_t rnto = seen.find("RNTO o.txt");
    ASSERT_NE(stor, std::string::npos) << seen;
    EXPECT_TRUE(stor < dele && dele < rnfr && rnfr < rnto) << seen;
    EXPECT_EQ(ReadBytes(folder.onDisk("o.txt")), "new");
}

TEST_F(UploadTest, NameWithALineBreakFailsBeforeAnyRequest)
{
    const RigServer& vsftpd = m_rig.server("vsftpd");
    ServerFolder folder(vsftpd, "put-crlf");
    folder.write("keep.txt", "keep me");
    const std::string source = m_local.write("x.txt", "x");
    for (const int type : {JT_PUT, JT_PUTBUF})
    {
        for (const bool temp : {false, true})
        {
            SCOPED_TRACE("type " + std::to_string(type) + (temp ? " with temporary names" : ""));
            const std::uintmax_t before = vsftpd.transcriptSize();
            EngineRun run;
            ftpWorkerMsg* record = FileJob(m_rig, type, kFtpAndSftpServers[0], folder.name(),
                                           "x\r\nDELE keep.txt", source,
                                           OF_PASSIVE | (temp ? OF_USE_TEMP_FILE : 0));
            record->m_resultText = wxS("text");
            const size_t job = run.Add(record);
            ASSERT_EQ(run.WaitFinal(job), ST_ERROR) << Describe(run.Job(job));
            EXPECT_EQ(run.Job(job)->m_curlResult, -1);
            EXPECT_EQ(vsftpd.sessionSince(before, folder.name()).find("DELE"),
                      std::string::npos);
            EXPECT_EQ(ReadBytes(folder.onDisk("keep.txt")), "keep me");
            EXPECT_EQ(RemoteNames(folder), std::set<std::string>{"keep.txt"});
        }
    }
}

TEST_F(UploadTest, FailedTargetCheckSaysWhyAndSendsNoFile)
{
    const RigServer& vsftpd = m_rig.server("vsftpd");
    ServerFolder folder(vsftpd, "put-badlogin");
    const std::string source = m_local.write("x.txt", "x");
    EngineRun run;
    ftpWorkerMsg* record = NewJob(JT_PUT, PR_FTP,
                                  FolderUrl(vsftpd, folder.name(), Login(m_rig, "not-the-password")));
    record->m_fileName = wxS("x.txt");
    record->m_localPath = wxString::FromUTF8(source);
    const size_t job = run.Add(record);
    ASSERT_EQ(run.WaitFinal(job), ST_ERROR) << Describe(run.Job(job));
    EXPECT_EQ(run.Job(job)->m_curlResult, CURLE_LOGIN_DENIED) << Describe(run.Job(job));
    EXPECT_EQ(run.Job(job)->m_resultText.find(wxS("Internal error")), wxString::npos)
        << Describe(run.Job(job));
    EXPECT_TRUE(RemoteNames(folder).empty());
}

TEST_F(UploadTest, PartialTemporaryFileIsContinuedOnlyWhenShorter)
{
    const std::string bytes = gf::test::testBytes(20000);
    const std::string source = m_local.write("r.bin", bytes);
    struct Case
    {
        const char* what;
        std::string partial;
        bool resumed;
    };
    const Case cases[] = {
        {"a true beginning", bytes.substr(0, 8000), true},
        {"as long as the source", std::string(bytes.size(), 'z'), false},
        {"longer than the source", std::string(bytes.size() + 10, 'z'), false},
    };
    // proftpd refuses APPE unless configured for it.
    const FileServer servers[] = {kFtpAndSftpServers[0], kFtpAndSftpServers[5]};
    for (const FileServer& server : servers)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(server.label() + ": " + c.what);
            ServerFolder folder(m_rig.server(server.key), "put-resume");
            folder.write("r.bin", "old");
            folder.write(std::string(kTemp) + "r.bin", c.partial);
            LogCapture log;
            EngineRun run;
            const size_t job = run.Add(Put(server, folder, "r.bin", source, OF_PASSIVE | OF_USE_TEMP_FILE));
            ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
            EXPECT_TRUE(ReadBytes(folder.onDisk("r.bin")) == bytes) << "the upload is not the source";
            // The check measures the temporary file over FTP only.
            EXPECT_EQ(log.Contains("PUT resumed in job"), c.resumed && server.protocol != PR_SFTP);
            EXPECT_EQ(RemoteNames(folder), std::set<std::string>{"r.bin"});
        }
    }
}

TEST_F(UploadTest, RemoteTimeIsSetOrItsRefusalExplained)
{
    const time_t stamp = 1300185000;  // 2011-03-15 10:30:00 UTC
    const std::string source = m_local.write("t.txt", "timed");
    struct utimbuf times = {stamp, stamp};
    ASSERT_EQ(::utime(source.c_str(), &times), 0);
    struct Case
    {
        FileServer server;
        int options;
        bool setsTime;
    };
    const Case cases[] = {
        {kFtpAndSftpServers[0], OF_USE_TEMP_FILE, false},
        {kFtpAndSftpServers[3], OF_USE_TEMP_FILE, true},
        {kFtpAndSftpServers[4], 0, true},
    };
    // MFMT takes UTC whatever the local zone; set before the engine's
    // threads start and put back after they end.
    for (const char* zone : {"UTC0", "Asia/Kolkata"})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.server.label() + " in " + zone);
            gf::test::ScopedZone local(zone);
            ServerFolder folder(m_rig.server(c.server.key), "put-mfmt");
            EngineRun run;
            const size_t job = run.Add(Put(c.server, folder, kPlainNames[1], source,
                                           OF_PASSIVE | OF_SET_REMOTE_MTIME | c.options));
            const int state = run.WaitFinal(job);
            EXPECT_EQ(ReadBytes(folder.onDisk(kPlainNames[1])), "timed");
            if (!c.setsTime)
            {
                ASSERT_EQ(state, ST_ERROR) << Describe(run.Job(job));
                EXPECT_EQ(run.Job(job)->m_resultText,
                          wxS("The MFMT command for setting a modification time on the server is probably ")
                          wxS("not implemented. Disable this option in server settings and try again."));
                continue;
            }
            ASSERT_EQ(state, ST_DONE) << Describe(run.Job(job));
            struct stat info;
            ASSERT_EQ(::stat(folder.onDisk(kPlainNames[1]).c_str(), &info), 0);
            EXPECT_EQ(info.st_mtime, stamp);
        }
    }
}

TEST_F(UploadTest, TargetCheckAndUploadShareOneLogin)
{
    // A refused SIZE must not cost the connection: the upload would log in
    // a second time for every file.
    const RigServer& vsftpd = m_rig.server("vsftpd");
    ServerFolder folder(vsftpd, "put-onelogin");
    const std::string source = m_local.write("once.txt", "once");
    const std::uintmax_t before = vsftpd.transcriptSize();
    EngineRun run;
    const size_t job = run.Add(FileJob(m_rig, JT_PUT, kFtpAndSftpServers[0], folder.name(),
                                       "once.txt", source));
    ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
    // One session asked for the size and stored the file.
    const std::string session = vsftpd.sessionSince(before, folder.name());
    EXPECT_NE(session.find("\"SIZE once.txt\""), std::string::npos) << session;
    EXPECT_NE(session.find("\"STOR once.txt\""), std::string::npos) << session;
    size_t logins = 0;
    for (size_t at = session.find("230 Login successful"); at != std::string::npos;
         at = session.find("230 Login successful", at + 1))
        ++logins;
    EXPECT_EQ(logins, 1u) << session;
}

TEST_F(UploadTest, MissingSourceFailsWithoutATransfer)
{
    const RigServer& vsftpd = m_rig.server("vsftpd");
    ServerFolder folder(vsftpd, "put-nosource");
    const std::uintmax_t before = vsftpd.transcriptSize();
    EngineRun run;
    const size_t job = run.Add(Put(kFtpAndSftpServers[0], folder, "n.txt",
                                   m_local.path() + "/missing.txt", OF_PASSIVE | OF_REFRESH_LISTING));
    ASSERT_EQ(run.WaitFinal(job), ST_ERROR) << Describe(run.Job(job));
    EXPECT_EQ(vsftpd.sessionSince(before, folder.name()).find("STOR"),
              std::string::npos);
    EXPECT_TRUE(RemoteNames(folder).empty());
}

TEST_F(UploadTest, APausedUploadHoldsAndResumesIntact)
{
    // Far more than the loopback's socket buffers take (a few MB): an upload
    // that the pause did not hold would be mostly sent before the yardstick
    // below is complete.
    const std::string bytes = gf::test::testBytes(48 * 1024 * 1024);
    const std::string source = m_local.write("paused.bin", bytes);
    const FileServer servers[] = {kFtpAndSftpServers[0], kFtpAndSftpServers[1], kFtpAndSftpServers[5]};
    for (const FileServer& server : servers)
    {
        SCOPED_TRACE(server.label());
        PausedUpload upload(m_rig, server, "put-pause", "paused.bin", source);
        ASSERT_TRUE(upload.Paused()) << Describe(upload.Record());
        // The hold under test, timed by the machine itself: the same upload,
        // added after the pause, runs on a second worker (one that holds a
        // paused job leaves room for another). Once it is complete, the
        // paused one, which started first, would be too had the pause not
        // held it.
        EngineRun& run = upload.Run();
        const size_t yardstick = run.Add(Put(server, upload.Folder(), "yardstick.bin", source));
        ASSERT_EQ(run.WaitFinal(yardstick), ST_DONE) << Describe(run.Job(yardstick));
        EXPECT_EQ(upload.Record()->getState(), ST_PAUSED) << Describe(upload.Record());
        EXPECT_LT(upload.Record()->getBytesDone(), static_cast<double>(bytes.size()) / 2);
        EXPECT_LT(FileSize(upload.Folder().onDisk("paused.bin")), bytes.size() / 2);

        ASSERT_TRUE(run.Engine().ResumeJob(upload.Job()));
        ASSERT_EQ(run.WaitFinal(upload.Job()), ST_DONE) << Describe(upload.Record());
        EXPECT_EQ(RemoteNames(upload.Folder()), (std::set<std::string>{"paused.bin", "yardstick.bin"}));
        EXPECT_TRUE(ReadBytes(upload.Folder().onDisk("paused.bin")) == bytes)
            << "the file changed across the pause";
    }
}

TEST_F(UploadTest, AHeldUploadCanBeCancelledAndTheWorkerGoesOn)
{
    const std::string source = m_local.write("held.bin", gf::test::testBytes(1024 * 1024));
    for (const FileServer& server : {kFtpAndSftpServers[0], kFtpAndSftpServers[5]})
    {
        SCOPED_TRACE(server.label());
        PausedUpload upload(m_rig, server, "put-pause-cancel", "held.bin", source);
        ASSERT_TRUE(upload.Paused()) << Describe(upload.Record());
        EngineRun& run = upload.Run();
        run.Engine().CancelJob(upload.Job());
        // The held transfer ends at its next progress report, and the worker
        // lets go of the job.
        ASSERT_TRUE(gf::test::waitUntil([&] { return run.Engine().IsIdle(); }, seconds(10)));
        EXPECT_EQ(upload.Record()->getState(), ST_KILLED) << Describe(upload.Record());
        EXPECT_TRUE(gf::test::waitUntil([&] { return RemoteNames(upload.Folder()).empty(); }, seconds(10)))
            << "the cancelled upload stayed";
        const size_t next = run.Add(Put(server, upload.Folder(), "next.bin", source));
        ASSERT_EQ(run.WaitFinal(next), ST_DONE) << Describe(run.Job(next));
        EXPECT_EQ(RemoteNames(upload.Folder()), std::set<std::string>{"next.bin"});
    }
}

TEST_F(UploadTest, CancelledUploadLeavesNothingOnTheServer)
{
    const std::string source = m_local.write("slow.bin", gf::test::testBytes(1024 * 1024));
    for (const bool temp : {false, true})
    {
        SCOPED_TRACE(temp ? "temporary name" : "final name");
        const FileServer stub{"ftpstub_throttle", PR_FTP};
        ServerFolder folder(m_rig.server(stub.key), "put-cancel");
        LogCapture log;
        EngineRun run;
        const size_t job = run.Add(FileJob(m_rig, JT_PUT, stub, folder.name(), "slow.bin", source,
                                           OF_PASSIVE | (temp ? OF_USE_TEMP_FILE : 0)));
        ASSERT_TRUE(run.WaitState(job, ST_TRANSFERRING)) << Describe(run.Job(job));
        // The target check before the upload reports progress too: wait for
        // bytes of the file itself, counted by the job (the resume point is
        // taken from that count) and arrived on the server.
        ASSERT_TRUE(gf::test::waitUntil(
            [&] { return run.Job(job)->getBytesDone() > 0 && StoredBytes(folder) > 0; }, seconds(10)))
            << "no byte reached the server";
        run.Engine().CancelJob(job);
        ASSERT_TRUE(log.WaitFor("aborted by user, set resumePos to", seconds(10)));
        EXPECT_GT(run.Job(job)->m_resumePos, 0);
        // The clean-up runs on the worker after that line; an engine torn
        // down at once would stop it.
        EXPECT_TRUE(gf::test::waitUntil([&] { return RemoteNames(folder).empty(); }, seconds(10)))
            << "the cancelled upload stayed";
        run.DestroyEngine();
    }
}

} // namespace
} // namespace transfertest
