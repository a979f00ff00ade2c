// Delete, change mode and rename of remote entries through the engine on
// every server of the rig: names with blanks and UTF-8, server refusals,
// names that would add server commands, HTTP refusal, the rename's
// root-relative target and its retry.
#include "RemoteCommandRig.h"

namespace transfertest
{
namespace
{

class RemoteOperationsTest : public RemoteCommandTest
{
};

TEST_F(RemoteOperationsTest, DeleteRemovesOnlyTheNamedFileOnEveryServer)
{
    for (const RemoteServer& server : kRemoteServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "dele");
        folder.makeFolder(kNamesFolder);
        const std::string names = folder.below(kNamesFolder);
        folder.write(std::string(kNamesFolder) + "/keep.txt", "keep");
        for (const char* name : kNames)
        {
            SCOPED_TRACE(name);
            folder.write(std::string(kNamesFolder) + "/" + name, "x");
            // Blanks around the name are the client's, not the file's.
            ftpWorkerMsg* job = Run(Job(JT_DELE, server, names, std::string("  ") + name + " "));
            ASSERT_EQ(job->getState(), ST_DONE) << Describe(job);
            EXPECT_EQ(job->m_fileName, wxString::FromUTF8(name));
            EXPECT_FALSE(FileExists(folder.onDisk(std::string(kNamesFolder) + "/" + name)));
        }
        EXPECT_TRUE(FileExists(folder.onDisk(std::string(kNamesFolder) + "/keep.txt")));
    }
}

TEST_F(RemoteOperationsTest, DeleteOfAnAbsentFileFailsWithTheServersReply)
{
    for (const RemoteServer& server : kRemoteServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "dele-absent");
        ftpWorkerMsg* job = Run(Job(JT_DELE, server, folder.name(), "none.txt"));
        EXPECT_EQ(job->getState(), ST_ERROR) << Describe(job);
        EXPECT_EQ(job->m_curlResult, CURLE_QUOTE_ERROR);
        if (server.protocol != PR_SFTP)
        {
            EXPECT_TRUE(job->m_resultText.StartsWith(wxS("[550] "))) << Describe(job);
        }
    }
}

TEST_F(RemoteOperationsTest, DeleteWithABlankNameSendsNothingAndEndsDone)
{
    const RemoteServer vsftpd{"vsftpd", PR_FTP};
    const gf::test::RigServer& rig = Server(vsftpd.key);
    ServerFolder folder(rig, "dele-blank");
    for (const char* name : {"", "   "})
    {
        LogCapture log;
        const std::uintmax_t before = rig.transcriptSize();
        ftpWorkerMsg* job = Run(Job(JT_DELE, vsftpd, folder.name(), name));
        EXPECT_EQ(job->getState(), ST_DONE) << Describe(job);
        EXPECT_TRUE(job->m_fileName.empty());
        EXPECT_TRUE(log.Contains("Can't delete a file with no name for job "
                                 + std::to_string(job->m_jobNumber)));
        // The server never saw the folder: no request went out.
        EXPECT_EQ(rig.transcriptSince(before).find(folder.name()), std::string::npos);
    }
}

} // namespace
} // namespace transfertest
