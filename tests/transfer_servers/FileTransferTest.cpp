// FTP, FTPS and SFTP through the command base (the download and upload
// commands, run with AutoExec on a curl handle of their own): options by
// protocol, the passive/active fallback, login errors, "~" over SFTP and
// what the log shows of an URL.
#include <gtest/gtest.h>

#include "FtpWorkerEngine.h"
#include "TransferRig.h"
#include "ftpWorkerCmd_GET.h"
#include "ftpWorkerCmd_PUT.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

enum class Direction
{
    Download,
    Upload
};

struct FileServer
{
    const char* key;
    EFtpWorkerProtocols protocol;
};

const FileServer kFileServers[] = {
    {"vsftpd", PR_FTP},
    {"vsftpd_ftpes", PR_FTPS_EXPLICIT_TLS},
    {"vsftpd_ftps", PR_FTPS_IMPLICIT},
    {"proftpd", PR_FTP},
    {"sshd", PR_SFTP},
};

class FileTransferTest : public ::testing::Test
{
protected:
    FileTransferTest() : m_rig(RigConfig::load()) {}

    const RigServer& Server(const char* key) const { return m_rig.server(key); }

    std::unique_ptr<ftpWorkerMsg> Job(const FileServer& server, const std::string& folder,
                                      const std::string& name, const std::string& localPath,
                                      int options = OF_PASSIVE) const
    {
        std::unique_ptr<ftpWorkerMsg> job(NewJob(JT_GET, server.protocol,
                                                 FolderUrl(Server(server.key), folder, Login(m_rig)),
                                                 options));
        job->m_fileName = wxString::FromUTF8(name);
        job->m_localPath = wxString::FromUTF8(localPath);
        return job;
    }

    // Runs one transfer on its own handle; the job keeps the outcome.
    bool Run(Direction direction, ftpWorkerMsg& job)
    {
        job.m_jobType = direction == Direction::Upload ? JT_PUT : JT_GET;
        FtpCurlInfo curl(nullptr);
        curl.SetUseAutoPassive(job.hasOption(OF_AUTO_PASSIVE));
        if (direction == Direction::Upload)
        {
            ftpWorkerCmdPut command(&curl);
            return RunDirect(command, job);
        }
        ftpWorkerCmdGet command(&curl);
        return RunDirect(command, job);
    }

    RigConfig m_rig;
    gf::test::ScratchDir m_local;
};

TEST_F(FileTransferTest, UploadAndDownloadKeepEveryByteOnEachProtocol)
{
    const std::string bytes = gf::test::testBytes(300 * 1024);
    const std::string source = m_local.write("source.bin", bytes);
    for (const FileServer& server : kFileServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "files");
        // Names the encoder must carry through: blank, "@", "#", "%", UTF-8.
        folder.makeFolder("a@b c");
        const std::string name = "x #1 100% \xC3\xA9.bin";
        auto up = Job(server, folder.below("a@b c"), name, source);
        ASSERT_TRUE(Run(Direction::Upload, *up)) << Describe(up.get());
        EXPECT_EQ(up->getState(), ST_DONE);
        EXPECT_TRUE(ReadBytes(folder.onDisk("a@b c/" + name)) == bytes) << "upload changed bytes";

        const std::string back = m_local.path() + "/back-" + server.key;
        auto down = Job(server, folder.below("a@b c"), name, back);
        ASSERT_TRUE(Run(Direction::Download, *down)) << Describe(down.get());
        EXPECT_TRUE(ReadBytes(back) == bytes) << "download changed bytes";
    }
}

TEST_F(FileTransferTest, SftpPathComesFromTheUrlWithAnAtInAFolder)
{
    ServerFolder folder(Server("sshd"), "sftp-at");
    folder.makeFolder("a@b");
    folder.write("a@b/f.txt", "at");
    const FileServer sshd{"sshd", PR_SFTP};
    auto job = Job(sshd, folder.below("a@b"), "f.txt", m_local.path() + "/f.txt");
    FtpCurlInfo curl(nullptr);
    ftpWorkerCmdGet command(&curl);
    ASSERT_TRUE(RunDirect(command, *job)) << Describe(job.get());
    EXPECT_EQ(command.GetSftpPath(), wxString::FromUTF8(folder.onDisk("a@b") + "/"));
    EXPECT_EQ(ReadBytes(m_local.path() + "/f.txt"), "at");
}

TEST_F(FileTransferTest, TildeResolvesToTheSftpHomeFolder)
{
    HomeFolder home(m_rig);
    home.write("t.txt", "home file");
    const wxString url = wxS("sftp://") + Login(m_rig)
        + wxString::FromUTF8(m_rig.host() + ":" + std::to_string(Server("sshd").port) + "/~/"
                             + home.name() + "/");
    std::unique_ptr<ftpWorkerMsg> job(NewJob(JT_GET, PR_SFTP, url));
    job->m_fileName = wxS("t.txt");
    job->m_localPath = wxString::FromUTF8(m_local.path() + "/t.txt");
    LogCapture log;
    FtpCurlInfo curl(nullptr);
    ftpWorkerCmdGet command(&curl);
    ASSERT_TRUE(RunDirect(command, *job)) << Describe(job.get());
    const std::string homePath = m_rig.home();
    EXPECT_EQ(command.GetHomeFolder(), wxString::FromUTF8(homePath.substr(1)));
    EXPECT_EQ(command.GetSftpPath(), wxString::FromUTF8(homePath + "/" + home.name() + "/"));
    EXPECT_EQ(ReadBytes(m_local.path() + "/t.txt"), "home file");
    EXPECT_FALSE(log.Contains("Could not find path associated with '~'"));
}

TEST_F(FileTransferTest, RefusedPortFallsBackToPassiveOnlyWhenAllowed)
{
    const RigServer& noport = Server("vsftpd_noport");
    ServerFolder folder(noport, "noport");
    folder.write("p.txt", "passive");
    for (const bool allowed : {true, false})
    {
        SCOPED_TRACE(allowed ? "auto passive" : "active only");
        LogCapture log;
        const FileServer server{"vsftpd_noport", PR_FTP};
        // Active first: no OF_PASSIVE.
        auto job = Job(server, folder.name(), "p.txt", m_local.path() + "/p.txt",
                       allowed ? OF_AUTO_PASSIVE : OF_NONE);
        EXPECT_EQ(Run(Direction::Download, *job), allowed) << Describe(job.get());
        EXPECT_EQ(log.Contains("Forcing connection to use PASSIVE option."), allowed);
        if (allowed)
            EXPECT_EQ(ReadBytes(m_local.path() + "/p.txt"), "passive");
        else
            EXPECT_EQ(job->m_curlResult, CURLE_FTP_PORT_FAILED);
    }
}

TEST_F(FileTransferTest, ResetDataConnectionIsRetriedActiveOnlyBeforeTheFirstByte)
{
    const std::string bytes = gf::test::testBytes(200 * 1024);
    struct Case
    {
        const char* key;
        bool retried;
    };
    const Case cases[] = {{"ftpstub_reset-first-before", true}, {"ftpstub_reset-first-after", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const RigServer& stub = Server(c.key);
        ServerFolder folder(stub, "reset");
        folder.write("r.bin", bytes);
        const std::uintmax_t transcript = stub.transcriptSize();
        LogCapture log;
        const FileServer server{c.key, PR_FTP};
        const std::string target = m_local.path() + "/" + c.key;
        auto job = Job(server, folder.name(), "r.bin", target, OF_PASSIVE | OF_AUTO_PASSIVE);
        EXPECT_EQ(Run(Direction::Download, *job), c.retried) << Describe(job.get());
        EXPECT_EQ(log.Contains("Forcing connection to use PORT option."), c.retried);
        const std::string seen = stub.transcriptSince(transcript);
        if (c.retried)
        {
            EXPECT_TRUE(ReadBytes(target) == bytes) << "the retry changed the file";
            EXPECT_NE(seen.find("> PORT "), std::string::npos) << seen;
        }
        else
        {
            EXPECT_EQ(job->m_curlResult, CURLE_RECV_ERROR);
            EXPECT_EQ(seen.find("> PORT "), std::string::npos) << seen;
            EXPECT_EQ(job->getState(), ST_ERROR);
        }
    }
}

TEST_F(FileTransferTest, SourceThatFailsToReadEndsFailedNotComplete)
{
    // A folder opens for reading and fails at the first read: the abort
    // must not pass for a cancel, nor the upload for a complete one.
    ServerFolder folder(Server("vsftpd"), "unreadable");
    const FileServer server{"vsftpd", PR_FTP};
    auto job = Job(server, folder.name(), "u.bin", m_local.path());
    EXPECT_FALSE(Run(Direction::Upload, *job));
    EXPECT_EQ(job->m_curlResult, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(job->getState(), ST_ERROR);
    EXPECT_EQ(job->m_resultText, FtpWorkerEngine::ErrorMessage(CURLE_READ_ERROR));
}

TEST_F(FileTransferTest, RefusedLoginIsReportedAndNoPasswordReachesTheLog)
{
    const std::string wrong = "wrong-" + m_rig.password();
    LogCapture log;
    std::unique_ptr<ftpWorkerMsg> job(NewJob(JT_GET, PR_FTP,
                                             FolderUrl(Server("vsftpd"), "", Login(m_rig, wrong))));
    job->m_fileName = wxS("a.txt");
    job->m_localPath = wxString::FromUTF8(m_local.path() + "/a.txt");
    EXPECT_FALSE(Run(Direction::Download, *job));
    EXPECT_EQ(job->getState(), ST_ERROR);
    EXPECT_TRUE(job->m_resultText.StartsWith(wxS("The remote server denied login.")))
        << job->m_resultText;
    const std::string line = log.FirstWith("Transfer failed for job");
    EXPECT_NE(line.find("ftp://***:***@127.0.0.1:" + std::to_string(Server("vsftpd").port)),
              std::string::npos)
        << line;
    for (const std::string& logged : log.Lines())
    {
        EXPECT_EQ(logged.find(m_rig.password()), std::string::npos) << logged;
        EXPECT_EQ(logged.find(m_rig.user() + ":"), std::string::npos) << logged;
    }
}

} // namespace
} // namespace transfertest
