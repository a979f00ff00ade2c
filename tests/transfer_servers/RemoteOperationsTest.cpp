// Delete, change mode and rename of remote entries through the engine on
// every server of the rig: names with blanks and UTF-8, server refusals,
// names that would add server commands, HTTP refusal, the rename's
// root-relative target and its retry.
#include <sys/stat.h>

#include "RemoteCommandRig.h"

namespace transfertest
{
namespace
{

// Runs delete, change mode and rename jobs through the engine and judges them by their final state
// and result, by the files left on disk and by the commands in the server's transcript. This first
// fixture serves the delete tests; a second one further down adds helpers for jobs that need a
// second value, which travels in the job's local path and must be set before Run. Tests that
// expect nothing to be sent note the transcript's size first and then look for the test folder's
// name, which a request would have to mention.
class RemoteOperationsTest : public RemoteCommandTest
{
};

TEST_F(RemoteOperationsTest, DeleteRemovesOnlyTheNamedFileOnEveryServer)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "dele");
        folder.makeFolder(kNamesFolder);
        const std::string names = folder.below(kNamesFolder);
        // A neighbour that is never named in a job; it is checked after all the deletes, so one
        // that reached too far would show.
        folder.write(std::string(kNamesFolder) + "/keep.txt", "keep");
        for (const char* name : kPlainNames)
        {
            SCOPED_TRACE(name);
            folder.write(std::string(kNamesFolder) + "/" + name, "x");
            // Blanks around the name are the client's, not the file's.
            ftpWorkerMsg* job = Run(Job(JT_DELE, server, names, std::string("  ") + name + " "));
            ASSERT_EQ(job->getState(), ST_DONE) << Describe(job);
            // The job itself holds the trimmed name after the run, not just the command that was
            // sent.
            EXPECT_EQ(job->m_fileName, wxString::FromUTF8(name));
            EXPECT_FALSE(FileExists(folder.onDisk(std::string(kNamesFolder) + "/" + name)));
        }
        EXPECT_TRUE(FileExists(folder.onDisk(std::string(kNamesFolder) + "/keep.txt")));
    }
}

TEST_F(RemoteOperationsTest, DeleteOfAnAbsentFileFailsWithTheServersReply)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "dele-absent");
        ftpWorkerMsg* job = Run(Job(JT_DELE, server, folder.name(), "none.txt"));
        EXPECT_EQ(job->getState(), ST_ERROR) << Describe(job);
        EXPECT_EQ(job->m_curlResult, CURLE_QUOTE_ERROR);
        // The reply text is checked for FTP only, since SFTP has no numeric FTP reply such as 550.
        if (server.protocol != PR_SFTP)
        {
            EXPECT_TRUE(job->m_resultText.StartsWith(wxS("[550] "))) << Describe(job);
        }
    }
}

TEST_F(RemoteOperationsTest, DeleteWithABlankNameSendsNothingAndEndsDone)
{
    const FileServer vsftpd{"vsftpd", PR_FTP};
    const gf::test::RigServer& rig = Server(vsftpd.key);
    ServerFolder folder(rig, "dele-blank");
    // An empty name and one made of blanks must behave alike, as trimming reduces the second to
    // the first.
    for (const char* name : {"", "   "})
    {
        // Created before the job runs, so that the message logged during the run is caught; each
        // round has its own.
        LogCapture log;
        const std::uintmax_t before = rig.transcriptSize();
        ftpWorkerMsg* job = Run(Job(JT_DELE, vsftpd, folder.name(), name));
        EXPECT_EQ(job->getState(), ST_DONE) << Describe(job);
        EXPECT_TRUE(job->m_fileName.empty());
        // The job ends as done, so this log line is the sign that the delete was skipped; the job
        // number ties it to this job.
        EXPECT_TRUE(log.Contains("Can't delete a file with no name for job "
                                 + std::to_string(job->m_jobNumber)));
        // The server never saw the folder: no request went out.
        EXPECT_EQ(rig.transcriptSince(before).find(folder.name()), std::string::npos);
    }
}

} // namespace
} // namespace transfertest

namespace transfertest
{
namespace
{

// Keeps the permission bits and drops the file type: 0100604 becomes 0604. A path that can't be
// read gives 0, which matches none of the modes expected below, so a vanished file fails the
// check.
mode_t ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Fixture for jobs with two operands. Chmod and Rename both put the second one into the job's
// local path, then run the job and return it in its final state.
class RemoteChangesTest : public RemoteCommandTest
{
protected:
    // The mode travels as text, such as "604", and is not checked here, so a test can also pass
    // one that the worker must refuse.
    ftpWorkerMsg* Chmod(const FileServer& server, const std::string& folder, const std::string& name,
                        const std::string& mode)
    {
        ftpWorkerMsg* job = Job(JT_CHMOD, server, folder, name);
        job->m_localPath = wxString::FromUTF8(mode);
        return Run(job);
    }

    // source: the entry's remote path (folder and old name).
    ftpWorkerMsg* Rename(const FileServer& server, const std::string& folder,
                         const std::string& source, const std::string& target, int conflict = 0)
    {
        // The job's file name is the new name; the old entry goes into the local path. Swapping
        // them would rename in the wrong direction.
        ftpWorkerMsg* job = Job(JT_RENAME, server, folder, target);
        job->m_localPath = wxString::FromUTF8(source);
        job->setConflictResult(conflict);
        return Run(job);
    }
};

TEST_F(RemoteChangesTest, ChmodAndRenameCarryEveryNameOnEveryServer)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "change");
        folder.makeFolder(kNamesFolder);
        const std::string remote = folder.below(kNamesFolder);
        // Serves both as the place to check on disk and as the remote source path of the renames,
        // which works because these servers use the same absolute paths as the disk.
        const std::string disk = folder.onDisk(kNamesFolder) + "/";
        for (const char* name : kPlainNames)
        {
            SCOPED_TRACE(name);
            folder.write(std::string(kNamesFolder) + "/" + name, "c");
            ftpWorkerMsg* chmod = Chmod(server, remote, name, "604");
            // Must succeed before the rename, which takes the file away from the name that is
            // checked here.
            ASSERT_EQ(chmod->getState(), ST_DONE) << Describe(chmod);
            EXPECT_EQ(ModeOf(disk + name), 0604u);

            // SFTP names the target by its whole path, FTP in the folder.
            const std::string renamed = std::string("renamed ") + name;
            const std::string target = server.protocol == PR_SFTP ? disk + renamed : renamed;
            ftpWorkerMsg* rename = Rename(server, remote, disk + name, target);
            ASSERT_EQ(rename->getState(), ST_DONE) << Describe(rename);
            EXPECT_FALSE(FileExists(disk + name));
            // Reading the content shows that the entry was moved and not created anew under the
            // new name.
            EXPECT_EQ(ReadBytes(disk + renamed), "c");
        }
        // The folder itself, by its name in the parent.
        ftpWorkerMsg* chmod = Chmod(server, folder.name(), kNamesFolder, "750");
        EXPECT_EQ(chmod->getState(), ST_DONE) << Describe(chmod);
        EXPECT_EQ(ModeOf(disk), 0750u);
        // Done last, because the path in disk no longer exists once the folder has its new name.
        const std::string moved = std::string(kNamesFolder) + " 2";
        ftpWorkerMsg* rename = Rename(server, folder.name(), folder.onDisk(kNamesFolder),
                                      server.protocol == PR_SFTP ? folder.onDisk(moved) : moved);
        EXPECT_EQ(rename->getState(), ST_DONE) << Describe(rename);
        // A file renamed in the loop above must have moved along with its folder.
        EXPECT_TRUE(FileExists(folder.onDisk(std::string(kNamesFolder) + " 2/renamed a b.txt")));
    }
}

// A relative new name is read from the job's folder, as the source is,
// also when it has a folder part; a job asking for a fresh listing gets it
// whether or not it has an event handler (these jobs have none).
TEST_F(RemoteChangesTest, ARenameBelowTheJobsFolderAndItsFreshListing)
{
    for (const FileServer& server : {FileServer{"vsftpd", PR_FTP}, FileServer{"proftpd", PR_FTP},
                                     FileServer{"pureftpd", PR_FTP}})
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "rename-below");
        folder.makeFolder("sub");
        folder.write("old.txt", "old");
        folder.write("stays.txt", "s");

        ftpWorkerMsg* job = Job(JT_RENAME, server, folder.name(), "sub/new.txt",
                                OF_PASSIVE | OF_REFRESH_LISTING);
        job->m_localPath = wxString::FromUTF8(folder.onDisk("old.txt"));
        // States the precondition of this test: the listing has to arrive without a handler to ask
        // for it.
        ASSERT_EQ(job->getEventHandler(), nullptr);
        job = Run(job);
        EXPECT_EQ(job->getState(), ST_DONE) << Describe(job);
        EXPECT_EQ(ReadBytes(folder.onDisk("sub/new.txt")), "old");
        EXPECT_FALSE(FileExists(folder.onDisk("old.txt")));
        // The folder as it is after the change.
        const std::string listing(job->m_resultText.utf8_str());
        EXPECT_NE(listing.find("stays.txt"), std::string::npos) << listing;
        EXPECT_NE(listing.find("sub"), std::string::npos) << listing;
        // The old name is missing only if the listing was taken after the rename. The new file
        // lies in sub, so it is not looked for at this level.
        EXPECT_EQ(listing.find("old.txt"), std::string::npos) << listing;
    }
}

TEST_F(RemoteChangesTest, RefusalsFailWithTheServersReply)
{
    for (const FileServer& server : kFtpAndSftpServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "change-refused");
        ftpWorkerMsg* chmod = Chmod(server, folder.name(), "none.txt", "644");
        EXPECT_EQ(chmod->getState(), ST_ERROR) << Describe(chmod);
        EXPECT_EQ(chmod->m_curlResult, CURLE_QUOTE_ERROR);
        // The source doesn't exist, so the refusal concerns the old name and not the target.
        ftpWorkerMsg* rename = Rename(server, folder.name(), folder.onDisk("none.txt"), "new.txt");
        EXPECT_EQ(rename->getState(), ST_ERROR) << Describe(rename);
        EXPECT_EQ(rename->m_curlResult, CURLE_QUOTE_ERROR);
        if (server.protocol != PR_SFTP)
        {
            // The two commands report differently: the change of mode has the reply inside a
            // longer message, while the rename's text begins with "[550] ".
            EXPECT_NE(chmod->m_resultText.find(wxS("Server has replied: [550]")), wxString::npos)
                << Describe(chmod);
            EXPECT_TRUE(rename->m_resultText.StartsWith(wxS("[550] "))) << Describe(rename);
        }
    }
}

// Texts that would end a server command early and start another one, or
// name another target: nothing is sent and keep.txt survives.
TEST_F(RemoteChangesTest, TextsThatWouldAddCommandsFailBeforeAnyRequest)
{
    struct Case
    {
        int type;
        const char* name;
        const char* local;  // Chmod: the mode; Rename: the source
    };
    // Line breaks are tried in each operand. The mode "000 keep.txt" has none: pasted into a
    // command, its blank would add keep.txt as a target and take away its permissions.
    const Case cases[] = {
        {JT_DELE, "x\r\nDELE keep.txt", ""},
        {JT_DELE, "x\nrm keep.txt", ""},
        {JT_CHMOD, "keep.txt", "644\r\nDELE keep.txt"},
        {JT_CHMOD, "x", "000 keep.txt"},
        {JT_CHMOD, "x\r\nDELE keep.txt", "644"},
        {JT_RENAME, "x\r\nDELE keep.txt", "a.txt"},
        {JT_RENAME, "b.txt", "a.txt\r\nDELE keep.txt"},
        {JT_INFO, "x\r\nDELE keep.txt", ""},
    };
    for (const char* key : {"vsftpd", "sshd"})
    {
        const FileServer server{key, std::string(key) == "sshd" ? PR_SFTP : PR_FTP};
        const gf::test::RigServer& rig = Server(key);
        ServerFolder folder(rig, "change-crlf");
        // Written once per server and shared by all the cases, so harm done by one case also shows
        // in those after it.
        folder.write("keep.txt", "keep");
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(key) + " case " + std::to_string(i));
            const std::uintmax_t before = rig.transcriptSize();
            ftpWorkerMsg* job = Job(c.type, server, folder.name(), c.name);
            // Set directly, without Chmod or Rename, since one loop serves four job types; for
            // delete and information jobs the text is empty.
            job->m_localPath = wxString::FromUTF8(c.local);
            job = Run(job);
            EXPECT_EQ(job->getState(), ST_ERROR) << Describe(job);
            // No libcurl code is negative, so -1 tells a refusal by the worker from one by the
            // server, which would be CURLE_QUOTE_ERROR.
            EXPECT_EQ(job->m_curlResult, -1);
            EXPECT_EQ(ReadBytes(folder.onDisk("keep.txt")), "keep");
            // Catches the "000 keep.txt" case: the owner's read bit would be gone if the mode had
            // reached this file.
            EXPECT_EQ(ModeOf(folder.onDisk("keep.txt")) & 0400, 0400u);
            if (server.protocol == PR_FTP)
            {
                EXPECT_EQ(rig.transcriptSince(before).find(folder.name()), std::string::npos);
            }
        }
    }
}

TEST_F(RemoteChangesTest, OverHttpNothingIsSentAndTheJobFails)
{
    const FileServer nginx{"nginx", PR_HTTP};
    const gf::test::RigServer& rig = Server(nginx.key);
    ServerFolder folder(rig, "change-http");
    folder.write("a.txt", "a");
    for (const int type : {JT_DELE, JT_CHMOD, JT_RENAME})
    {
        SCOPED_TRACE(type);
        const std::uintmax_t before = rig.transcriptSize();
        ftpWorkerMsg* job = Job(type, nginx, folder.name(), "a.txt");
        // Each type gets an operand of the right kind, a mode or a path, so that the protocol is
        // what stops the job.
        job->m_localPath = type == JT_CHMOD ? wxS("600") : wxS("/a.txt");
        job = Run(job);
        EXPECT_EQ(job->getState(), ST_ERROR) << Describe(job);
        // A different result from the -1 for refused texts, so the two kinds of failure can be
        // told apart.
        EXPECT_EQ(job->m_curlResult, CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(rig.transcriptSince(before).find(folder.name()), std::string::npos);
        EXPECT_EQ(ReadBytes(folder.onDisk("a.txt")), "a");
    }
}

TEST_F(RemoteChangesTest, SftpPathsKeepBackslashesAndQuotes)
{
    const FileServer sshd{"sshd", PR_SFTP};
    ServerFolder folder(Server(sshd.key), "change-quotes");
    const std::string name = "q\"uote\\back.txt";
    // Reads r"en\amed \".txt once C++ has resolved the escapes. The backslash right before a quote
    // is the hard part: curl's quoted SFTP paths use a backslash as escape, so both characters
    // have to be escaped for the name to arrive whole.
    const std::string renamed = "r\"en\\amed \\\".txt";
    folder.write(name, "q");
    ftpWorkerMsg* chmod = Chmod(sshd, folder.name(), name, "640");
    ASSERT_EQ(chmod->getState(), ST_DONE) << Describe(chmod);
    EXPECT_EQ(ModeOf(folder.onDisk(name)), 0640u);
    ftpWorkerMsg* rename = Rename(sshd, folder.name(), folder.onDisk(name), folder.onDisk(renamed));
    ASSERT_EQ(rename->getState(), ST_DONE) << Describe(rename);
    EXPECT_EQ(ReadBytes(folder.onDisk(renamed)), "q");
    // Deletes under the new name, so the third command carries the difficult characters too, this
    // time as a name in the job's folder.
    ftpWorkerMsg* dele = Run(Job(JT_DELE, sshd, folder.name(), renamed));
    ASSERT_EQ(dele->getState(), ST_DONE) << Describe(dele);
    EXPECT_FALSE(FileExists(folder.onDisk(renamed)));
}

TEST_F(RemoteChangesTest, SftpRenameOntoAnExistingFileNeedsConflictResultThree)
{
    const FileServer sshd{"sshd", PR_SFTP};
    ServerFolder folder(Server(sshd.key), "change-sftp-over");
    for (const int conflict : {0, 4, 3})
    {
        SCOPED_TRACE(conflict);
        // Both files are written again in each round, since a rename that succeeds uses up old.txt
        // and changes new.txt.
        folder.write("old.txt", "old");
        folder.write("new.txt", "new");
        ftpWorkerMsg* job = Rename(sshd, folder.name(), folder.onDisk("old.txt"),
                                   folder.onDisk("new.txt"), conflict);
        EXPECT_EQ(job->getState(), conflict == 3 ? ST_DONE : ST_ERROR) << Describe(job);
        // After a refusal the target must still have its own content; only with 3 is it replaced.
        EXPECT_EQ(ReadBytes(folder.onDisk("new.txt")), conflict == 3 ? "old" : "new");
    }
}

// On the stubs "/" is the login folder, so root-relative targets land
// where the name says; a relative one lands below the job's folder.
TEST_F(RemoteChangesTest, RenameTargetsAndTheCrossFolderRetry)
{
    struct Case
    {
        const char* stub;
        std::string target;  // below the test folder; "@" puts the folder in front
        int conflict;
        const char* expectedRnto;  // "@" as above
        const char* landsAt;      // below the test folder
        bool dele;
        bool retried;
    };
    // In the exists.txt rows a conflict result of 3 deletes the target first, while 4 sends no
    // delete, yet the rename still succeeds on this stub. The last row uses the stub that leads to
    // a second attempt.
    const Case cases[] = {
        {"ftpstub_size-500", "new.txt", 0, "RNTO new.txt", "new.txt", false, false},
        {"ftpstub_size-500", "sub/new.txt", 0, "RNTO sub/new.txt", "sub/new.txt", false, false},
        {"ftpstub_size-500", "/@/sub/new.txt", 0, "RNTO /@/sub/new.txt", "sub/new.txt", false, false},
        {"ftpstub_size-500", "exists.txt", 3, "RNTO exists.txt", "exists.txt", true, false},
        {"ftpstub_size-500", "exists.txt", 4, "RNTO exists.txt", "exists.txt", false, false},
        {"ftpstub_rnto-slash", "sub/new.txt", 0, "RNTO sub/new.txt", "new.txt", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.stub) + " " + c.target + " conflict " + std::to_string(c.conflict));
        const FileServer server{c.stub, PR_FTP};
        const gf::test::RigServer& rig = Server(c.stub);
        ServerFolder folder(rig, "rename-target");
        folder.makeFolder("sub");
        folder.write("old.txt", "old");
        folder.write("exists.txt", "exists");
        // Puts the folder's name in place of the first "@" and leaves other texts alone: for a
        // folder F, "/@/sub/new.txt" becomes "/F/sub/new.txt". The target and the expected command
        // both pass through it, so they stay in step.
        auto expand = [&](std::string text)
        {
            const size_t at = text.find('@');
            return at == std::string::npos ? text : text.replace(at, 1, folder.name());
        };
        const std::uintmax_t before = rig.transcriptSize();
        ftpWorkerMsg* job =
            Rename(server, folder.name(), "/" + folder.name() + "/old.txt", expand(c.target), c.conflict);
        EXPECT_EQ(job->getState(), ST_DONE) << Describe(job);
        EXPECT_EQ(ReadBytes(folder.onDisk(c.landsAt)), "old");
        const std::string seen = ConnectionLines(rig.transcriptSince(before), folder.name());
        // The line end in the searched text makes the match complete: a command with a longer name
        // would not pass.
        EXPECT_NE(seen.find("> " + expand(c.expectedRnto) + "\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("> DELE ") != std::string::npos, c.dele) << seen;
        if (c.dele)
        {
            // The old target has to go before the rename starts, or the server would still find
            // the name taken.
            EXPECT_LT(seen.find("> DELE exists.txt"), seen.find("> RNFR old.txt")) << seen;
        }
        // The first attempt names the source by its bare name, so an RNFR with the path from the
        // root marks the retry.
        EXPECT_EQ(seen.find("> RNFR /" + folder.name() + "/old.txt\n") != std::string::npos, c.retried)
            << seen;
        if (c.retried)
        {
            // The second attempt sends the target's last part alone, without "sub/".
            EXPECT_NE(seen.find("> RNTO new.txt\n"), std::string::npos) << seen;
        }
    }
}

TEST_F(RemoteChangesTest, RefusalWithoutASlashIsNotRetried)
{
    const FileServer stub{"ftpstub_rnto-slash", PR_FTP};
    const gf::test::RigServer& rig = Server(stub.key);
    ServerFolder folder(rig, "rename-noretry");
    // none.txt is never written, so the server refuses the rename. The stub is the one that
    // triggers the retry above, but this target has no folder part.
    const std::uintmax_t before = rig.transcriptSize();
    ftpWorkerMsg* job = Rename(stub, folder.name(), "/" + folder.name() + "/none.txt", "new.txt");
    EXPECT_EQ(job->getState(), ST_ERROR) << Describe(job);
    const std::string seen = ConnectionLines(rig.transcriptSince(before), folder.name());
    // Shows that the first attempt did reach the server; without it, finding no second RNFR would
    // prove nothing.
    EXPECT_NE(seen.find("> RNFR none.txt"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("> RNFR /"), std::string::npos) << seen;
}

} // namespace
} // namespace transfertest
