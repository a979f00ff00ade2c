// File information on the rig's servers: SIZE/MDTM, the listing fallback,
// what a folder name reads as, and the worker's conflict check.
#include <sys/stat.h>

#include <ctime>

#include "FtpCurlInfo.h"
#include "RemoteCommandRig.h"
#include "ftpWorkerCmdInfo.h"

namespace transfertest
{
namespace
{

struct InfoAnswer
{
    int result = -1;
    long size = -1;
    wxDateTime time;
};

// The modification time of a file on disk as MDTM gives it (UTC digits),
// read the way the command reads them.
wxDateTime DiskTime(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return wxDateTime();
    char digits[32];
    struct tm utc;
    gmtime_r(&info.st_mtime, &utc);
    strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &utc);
    wxDateTime time;
    wxString::const_iterator end;
    time.ParseFormat(wxString::FromUTF8(digits), wxS("%Y%m%d%H%M%S"), &end);
    return time;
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
        if (!info.Init(&job, nullptr, nullptr, std::string()))
            return answer;
        answer.result = info.GetInfo(update, &answer.size, &answer.time);
        return answer;
    }

    std::unique_ptr<ftpWorkerMsg> InfoJob(const RemoteServer& server, const std::string& folder,
                                          const std::string& name, int type = JT_INFO) const
    {
        return std::unique_ptr<ftpWorkerMsg>(Job(type, server, folder, name));
    }
};

TEST_F(RemoteInfoTest, ExistingFilesGiveSizeAndTimeOnEveryServer)
{
    for (const RemoteServer& server : kRemoteServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "info");
        folder.makeFolder(kNamesFolder);
        for (const char* name : kNames)
        {
            SCOPED_TRACE(name);
            const std::string relative = std::string(kNamesFolder) + "/" + name;
            folder.write(relative, std::string(1234, 'i'));
            auto job = InfoJob(server, folder.below(kNamesFolder), name);
            const InfoAnswer answer = Ask(*job, true);
            ASSERT_EQ(answer.result, ftpWorkerCmdInfo::kExistsWithDetails) << Describe(job.get());
            EXPECT_EQ(job->getConflictResult(), ftpWorkerCmdInfo::kExistsWithDetails);
            EXPECT_EQ(job->m_remoteSize, wxULongLong(1234));
            // A listing gives minutes only.
            const wxDateTime disk = DiskTime(folder.onDisk(relative));
            ASSERT_TRUE(job->m_remoteTime.IsValid());
            EXPECT_LE(std::abs((job->m_remoteTime - disk).GetSeconds().ToLong()), 60)
                << job->m_remoteTime.FormatISOCombined() << " vs " << disk.FormatISOCombined();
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
    for (const RemoteServer& server : kRemoteServers)
    {
        SCOPED_TRACE(server.key);
        const gf::test::RigServer& rig = Server(server.key);
        ServerFolder folder(rig, "info-absent");
        const std::string name = gf::test::uniqueName("absent") + ".txt";
        const std::uintmax_t before = rig.transcriptSize();
        auto job = InfoJob(server, folder.name(), name);
        EXPECT_EQ(Ask(*job, true).result, ftpWorkerCmdInfo::kAbsent) << Describe(job.get());
        EXPECT_EQ(job->getConflictResult(), ftpWorkerCmdInfo::kAbsent);
        if (server.protocol != PR_SFTP)
        {
            EXPECT_EQ(rig.transcriptSince(before).find("LIST " + name), std::string::npos);
        }
    }
}

} // namespace
} // namespace transfertest
