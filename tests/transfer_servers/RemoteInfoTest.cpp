// File information on the rig's servers: SIZE/MDTM, the listing fallback,
// what a folder name reads as, and the worker's conflict check.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "FtpCurlInfo.h"
#include "RemoteCommandRig.h"
#include "ScopedZone.h"
#include "ftpWorkerCmd_INFO.h"

namespace transfertest
{
namespace
{

// Asks real servers about remote files and compares the answers with what the test itself wrote to
// disk. Most tests make a folder on a server, write files, build a job and hand it to Ask, which
// calls the worker's information command directly; the last test runs whole jobs through Run
// instead. An answer is read in two places, the values Ask returns and the fields the command
// leaves in the job. Where the server's transcript matters, its size is taken before the request,
// so that only text added afterwards is searched.
struct InfoAnswer
{
    int result = -1;
    long size = -1;
    wxDateTime time;
};

// The modification time of a file on disk: MDTM gives it in UTC.
wxDateTime DiskTime(const std::string& path)
{
    // Yields an invalid date when the file can't be read, not the epoch, so a missing file can't
    // pass as a very old one.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return wxDateTime();
    return wxDateTime(info.st_mtime);
}

class RemoteInfoTest : public RemoteCommandTest
{
protected:
    // Asks on a handle of its own, as another command does before its
    // transfer; update writes the answer into the job.
    InfoAnswer Ask(ftpWorkerMsg& job, bool update, bool tempNames = false)
    {
        FtpCurlInfo curl(nullptr);
        curl.SetUseTempFile(tempNames);
        ftpWorkerCmdInfo info(&curl);
        InfoAnswer answer;
        // When Init refuses the job, the caller gets the defaults: result -1, size -1 and an
        // invalid time.
        if (!info.Init(&job, nullptr, nullptr, std::string()))
            return answer;
        answer.result = info.GetInfo(update, &answer.size, &answer.time);
        return answer;
    }

    // Wraps the raw pointer from Job, since these jobs go to Ask and never to Run; the test owns
    // its job and frees it at the end of the scope.
    std::unique_ptr<ftpWorkerMsg> InfoJob(const FileServer& server, const std::string& folder,
                                          const std::string& name, int type = JT_INFO) const
    {
        return std::unique_ptr<ftpWorkerMsg>(Job(type, server, folder, name));
    }
};

TEST_F(RemoteInfoTest, ExistingFilesGiveSizeAndTimeOnEveryServer)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "info");
        folder.makeFolder(kNamesFolder);
        for (const char* name : kPlainNames)
        {
            SCOPED_TRACE(name);
            const std::string relative = std::string(kNamesFolder) + "/" + name;
            folder.write(relative, std::string(1234, 'i'));
            auto job = InfoJob(server, folder.below(kNamesFolder), name);
            const InfoAnswer answer = Ask(*job, true);
            // An assertion that stops the test, because the size and time read below mean nothing
            // without a full answer.
            ASSERT_EQ(answer.result, ftpWorkerCmdInfo::kExistsWithDetails) << Describe(job.get());
            EXPECT_EQ(job->getConflictResult(), ftpWorkerCmdInfo::kExistsWithDetails);
            EXPECT_EQ(job->m_remoteSize, wxULongLong(1234));
            // A listing gives minutes only.
            const wxDateTime disk = DiskTime(folder.onDisk(relative));
            ASSERT_TRUE(job->m_remoteTime.IsValid());
            // The allowed minute covers a time cut to minutes: a file changed at 12:34:56 may be
            // reported as 12:34:00, which is 56 seconds off.
            EXPECT_LE(std::abs((job->m_remoteTime - disk).GetSeconds().ToLong()), 60)
                << job->m_remoteTime.FormatISOCombined() << " vs " << disk.FormatISOCombined();
            // The values handed back through GetInfo's pointers are checked for the FTP servers
            // only; for SFTP the job's fields above are the whole check. Here the time must match
            // to the second.
            if (server.protocol != PR_SFTP)
            {
                EXPECT_EQ(answer.size, 1234);
                EXPECT_EQ(answer.time, disk);
            }
        }
    }
}

TEST_F(RemoteInfoTest, AbsentFileIsAnsweredAtOnceWithoutAListing)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        const gf::test::RigServer& rig = Server(server.key);
        ServerFolder folder(rig, "info-absent");
        // A unique name keeps the search of the transcript below from matching a line that belongs
        // to another request.
        const std::string name = gf::test::uniqueName("absent") + ".txt";
        const std::uintmax_t before = rig.transcriptSize();
        auto job = InfoJob(server, folder.name(), name);
        EXPECT_EQ(Ask(*job, true).result, ftpWorkerCmdInfo::kAbsent) << Describe(job.get());
        EXPECT_EQ(job->getConflictResult(), ftpWorkerCmdInfo::kAbsent);
        if (server.protocol != PR_SFTP)
        {
            // Searches only what was logged since the job was made: a LIST naming this file would
            // show that the listing was tried as well.
            EXPECT_EQ(rig.transcriptSince(before).find("LIST " + name), std::string::npos);
        }
    }
}

// The same folder is asked for under two job types, because the type can change the answer: on
// proftpd an information job reads it as existing, while an upload job reads it as absent.
TEST_F(RemoteInfoTest, AFolderNameReadsAsTheServerAnswersSize)
{
    struct Case
    {
        const char* key;
        int type;
        int expected;
    };
    // proftpd: "550 ...: not a regular file"; vsftpd: "550 Could not get
    // file size.", so a folder reads absent there.
    const Case cases[] = {
        {"proftpd", JT_INFO, ftpWorkerCmdInfo::kExists},
        {"proftpd", JT_PUT, ftpWorkerCmdInfo::kAbsent},
        {"vsftpd", JT_INFO, ftpWorkerCmdInfo::kAbsent},
        {"vsftpd", JT_PUT, ftpWorkerCmdInfo::kAbsent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " type " + std::to_string(c.type));
        const FileServer server{c.key, PR_FTP};
        ServerFolder folder(Server(c.key), "info-folder");
        folder.makeFolder(kNamesFolder);
        // Asks in the parent folder for the subfolder's own name, as if it were a file.
        auto job = InfoJob(server, folder.name(), kNamesFolder, c.type);
        EXPECT_EQ(Ask(*job, true).result, c.expected) << Describe(job.get());
        EXPECT_EQ(job->getConflictResult(), c.expected);
    }
}

TEST_F(RemoteInfoTest, BinaryTypeGoesBeforeSize)
{
    const FileServer proftpd{"proftpd", PR_FTP};
    const gf::test::RigServer& rig = Server(proftpd.key);
    ServerFolder folder(rig, "info-type");
    const std::string name = gf::test::uniqueName("typed") + ".txt";
    folder.write(name, "t");
    const std::uintmax_t before = rig.transcriptSize();
    auto job = InfoJob(proftpd, folder.name(), name);
    // A text file: the job itself would transfer in ASCII.
    job->m_transferMode = TT_ASCII;
    // Full details are expected even without update; that flag decides what is written into the
    // job, and here the server answers SIZE.
    EXPECT_EQ(Ask(*job, false).result, ftpWorkerCmdInfo::kExistsWithDetails) << Describe(job.get());
    const std::string seen = rig.transcriptSince(before);
    // Matches the command together with its reply code 213, so a refused SIZE doesn't count.
    const size_t size = seen.find("\"SIZE " + name + "\" 213");
    ASSERT_NE(size, std::string::npos) << seen;
    EXPECT_NE(seen.rfind("\"TYPE I\" 200", size), std::string::npos) << seen;
}

TEST_F(RemoteInfoTest, StubsWithoutSizeOrWithFractionsStillAnswer)
{
    const FileServer noSize{"ftpstub_size-500", PR_FTP};
    ServerFolder folder(Server(noSize.key), "info-nosize");
    folder.write("here.txt", std::string(77, 'h'));
    struct Case
    {
        const char* name;
        bool update;
        int expected;
    };
    // On this stub update changes the result for the same file: here.txt gives its details with
    // update and only its existence without it. An absent file is still told apart.
    const Case cases[] = {
        {"here.txt", true, ftpWorkerCmdInfo::kExistsWithDetails},
        {"here.txt", false, ftpWorkerCmdInfo::kExists},
        {"gone.txt", true, ftpWorkerCmdInfo::kAbsent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.update ? " update" : ""));
        auto job = InfoJob(noSize, folder.name(), c.name);
        EXPECT_EQ(Ask(*job, c.update).result, c.expected) << Describe(job.get());
        // Only the first case has details, so the 77 bytes written above are looked for there
        // alone.
        if (c.expected == ftpWorkerCmdInfo::kExistsWithDetails)
        {
            EXPECT_EQ(job->m_remoteSize, wxULongLong(77));
        }
    }

    const FileServer fraction{"ftpstub_mdtm-fraction", PR_FTP};
    ServerFolder other(Server(fraction.key), "info-fraction");
    other.write("f.txt", "f");
    auto job = InfoJob(fraction, other.name(), "f.txt");
    const InfoAnswer answer = Ask(*job, true);
    EXPECT_EQ(answer.result, ftpWorkerCmdInfo::kExistsWithDetails) << Describe(job.get());
    // "213 20110315103000.123": 2011-03-15 10:30:00 UTC.
    EXPECT_EQ(job->m_remoteTime, wxDateTime(static_cast<time_t>(1300185000)));
    EXPECT_EQ(answer.time, job->m_remoteTime);
    EXPECT_EQ(answer.size, 1);
}

TEST_F(RemoteInfoTest, MdtmTimesAreUtcWhateverTheLocalZone)
{
    // 2020-07-01 12:34:56 UTC, and the stub's fixed "20110315103000.123".
    const time_t onDisk = 1593606896;
    const time_t stubTime = 1300185000;
    const FileServer vsftpd{"vsftpd", PR_FTP};
    ServerFolder folder(Server(vsftpd.key), "info-zone");
    const std::string path = folder.write("z.txt", "z");
    // The first entry is the access time and the second the modification time; the second is the
    // one MDTM reports.
    const struct timespec times[2] = {{onDisk, 0}, {onDisk, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileServer fraction{"ftpstub_mdtm-fraction", PR_FTP};
    ServerFolder other(Server(fraction.key), "info-zone");
    other.write("f.txt", "f");

    // UTC is the control. If the reply were read as local time, the result in Asia/Kolkata would
    // be 19800 seconds too small: 1593606896 would become 1593587096.
    static const struct
    {
        const char* zone;
        long offset;  // seconds east of UTC, to prove the zone is in force
    } zones[] = {{"UTC0", 0}, {"Asia/Kolkata", 19800}};
    for (const auto& zone : zones)
    {
        SCOPED_TRACE(zone.zone);
        gf::test::ScopedZone local(zone.zone);
        // Without this check an unknown zone name could leave the process in UTC, and the second
        // round would prove nothing.
        ASSERT_EQ(gf::test::ScopedZone::OffsetAt(onDisk), zone.offset);
        // Pairs a real server with the stub, so times with and without a fraction are read under
        // both zones. The members are references, which the servers and folders declared above
        // outlive.
        const struct
        {
            const FileServer& server;
            const ServerFolder& folder;
            const char* name;
            time_t expected;
        } cases[] = {{vsftpd, folder, "z.txt", onDisk}, {fraction, other, "f.txt", stubTime}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.server.key);
            auto job = InfoJob(c.server, c.folder.name(), c.name);
            const InfoAnswer answer = Ask(*job, true);
            ASSERT_EQ(answer.result, ftpWorkerCmdInfo::kExistsWithDetails) << Describe(job.get());
            ASSERT_TRUE(job->m_remoteTime.IsValid());
            // Compares ticks, which count from the epoch in UTC, so the zone used for display has
            // no part in the result.
            EXPECT_EQ(job->m_remoteTime.GetTicks(), c.expected)
                << job->m_remoteTime.FormatISOCombined() << " (local)";
            EXPECT_EQ(answer.time.GetTicks(), c.expected);
        }
    }
}

TEST_F(RemoteInfoTest, TemporaryUploadGivesTheResumePosition)
{
    const FileServer vsftpd{"vsftpd", PR_FTP};
    ServerFolder folder(Server(vsftpd.key), "info-temp");
    folder.write("up.bin", std::string(100, 'u'));
    // The partial upload under its temporary name, with a length of its own: 40 bytes here against
    // 100 in the finished file show which of the two a number came from.
    folder.write(".#qf#up.bin", std::string(40, 'p'));
    for (const bool tempNames : {true, false})
    {
        SCOPED_TRACE(tempNames ? "temporary names" : "plain names");
        auto job = InfoJob(vsftpd, folder.name(), "up.bin", JT_PUT);
        EXPECT_EQ(Ask(*job, true, tempNames).result, ftpWorkerCmdInfo::kExistsWithDetails);
        // The partial file counts only when temporary names are on; otherwise the position stays
        // 0. The remote size is that of the finished file in both rounds.
        EXPECT_EQ(job->m_resumePos, tempNames ? 40 : 0);
        EXPECT_EQ(job->m_remoteSize, wxULongLong(100));
    }
}

TEST_F(RemoteInfoTest, InformationJobsEndAsTheirLastTransfer)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "info-job");
        folder.write("here.txt", "h");
        ftpWorkerMsg* here = Run(Job(JT_INFO, server, folder.name(), "here.txt"));
        EXPECT_EQ(here->getState(), ST_DONE) << Describe(here);
        // The absent file is tried on the FTP servers only; how such a job ends over SFTP is left
        // open here.
        if (server.protocol != PR_SFTP)
        {
            // The quote error of its SIZE.
            ftpWorkerMsg* gone = Run(Job(JT_INFO, server, folder.name(), "gone.txt"));
            EXPECT_EQ(gone->getState(), ST_ERROR) << Describe(gone);
            EXPECT_EQ(gone->m_curlResult, CURLE_QUOTE_ERROR);
        }
    }
}

} // namespace
} // namespace transfertest
