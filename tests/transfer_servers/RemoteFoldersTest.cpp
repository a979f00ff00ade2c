// Remote folders made and removed through their commands on the rig's
// servers: an existing folder counts as made, a refused MKD fails unless
// the folder is there after all (asked for again, or listed by name), a
// tree goes depth first with its links removed (never followed), and names
// or protocols that cannot work fail before anything is sent.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "FolderTestSupport.h"
#include "ftpWorkerCmd_MKD.h"
#include "ftpWorkerCmd_RMD.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

// Whether a line of the transcript holds both texts.
bool HasLine(const std::string& transcript, const std::string& first, const std::string& second)
{
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(first) != std::string::npos && line.find(second) != std::string::npos)
            return true;
    }
    return false;
}

class RemoteFoldersTest : public ::testing::Test
{
protected:
    RemoteFoldersTest() : m_rig(RigConfig::load()) {}

    const RigServer& Server(const char* key) const { return m_rig.server(key); }

    std::unique_ptr<ftpWorkerMsg> Job(int type, const FileServer& server, const std::string& folder,
                                      const std::string& name) const
    {
        std::unique_ptr<ftpWorkerMsg> job(
            NewJob(type, server.protocol, FolderUrl(Server(server.key), folder, Login(m_rig))));
        job->m_fileName = wxString::FromUTF8(name);
        return job;
    }

    static bool Mkd(ftpWorkerMsg& job, bool skipExistenceTest = false)
    {
        FtpCurlInfo curl(nullptr);
        ftpWorkerCmdMkd command(&curl);
        if (skipExistenceTest)
            command.SkipExistenceTest();
        return RunDirect(command, job);
    }

    static bool Rmd(ftpWorkerMsg& job)
    {
        FtpCurlInfo curl(nullptr);
        ftpWorkerCmdRmd command(&curl);
        command.SetDeleteContent(job.m_jobType == JT_RMD_CONTENT);
        return RunDirect(command, job);
    }

    RigConfig m_rig;
};

TEST_F(RemoteFoldersTest, MkdCreatesAFolderAndThenFindsItThere)
{
    for (const FileServer& server : kFolderServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "mkd");
        const std::string name = "my folder \xC3\xA9 " + folder.name();
        auto made = Job(JT_MKD, server, folder.name(), name);
        ASSERT_TRUE(Mkd(*made)) << Describe(made.get());
        EXPECT_EQ(made->getState(), ST_DONE);
        EXPECT_NE(made->getConflictResult(), 3);
        EXPECT_TRUE(std::filesystem::is_directory(folder.onDisk(name)));

        const std::uintmax_t transcript = Server(server.key).transcriptSize();
        auto again = Job(JT_MKD, server, folder.name(), name);
        ASSERT_TRUE(Mkd(*again)) << Describe(again.get());
        EXPECT_EQ(again->getState(), ST_DONE);
        EXPECT_EQ(again->getConflictResult(), 3);
        EXPECT_EQ(again->m_resultText,
                  wxString::FromUTF8("Remote directory \"" + name + "\" already exists."));
        if (std::string(server.key) == "vsftpd")
        {
            // vsftpd logs the name's non-ASCII bytes as "?".
            const std::string seen = Server(server.key).transcriptSince(transcript);
            EXPECT_TRUE(HasLine(seen, "\"CWD my folder ", folder.name())) << seen;
            EXPECT_FALSE(HasLine(seen, "\"MKD my folder ", folder.name())) << seen;
        }
    }
}

TEST_F(RemoteFoldersTest, RefusedMkdFailsWithTheServerReplyUnlessTheFolderIsThere)
{
    // vsftpd's refusal does not speak of permissions.
    const FileServer server{"vsftpd", PR_FTP};
    ServerFolder folder(Server(server.key), "mkd-denied");
    folder.makeFolder("ro");
    ASSERT_EQ(chmod(folder.onDisk("ro").c_str(), 0555), 0);
    auto job = Job(JT_MKD, server, folder.below("ro"), "new");
    EXPECT_FALSE(Mkd(*job));
    EXPECT_EQ(job->getState(), ST_ERROR);
    EXPECT_TRUE(job->m_resultText.StartsWith(wxS("Ftp response 550 on Create Directory \"new\"- ")))
        << Describe(job.get());
    EXPECT_FALSE(FileExists(folder.onDisk("ro/new")));
}

// A server that refuses MKD without a 550 leaves the parent's name listing
// to tell whether the folder is there: the name counts only as a whole line
// of its own bytes, first and last lines included, whatever encoding its
// neighbours' names have.
TEST_F(RemoteFoldersTest, MkdRefusedWithoutA550CountsOnlyAFolderListedUnderItsOwnBytes)
{
    struct Case
    {
        const char* what;
        Tree tree;
        std::string name;
        bool there;
    };
    const std::string rep = "r\xC3\xA9p";
    const std::string repLatin1 = "r\xE9p";
    const Case cases[] = {
        {"listed first", {{"a-dir/", ""}, {"b.txt", "B"}, {"c.txt", "C"}}, "a-dir", true},
        {"listed in the middle", {{"a.txt", "A"}, {"b-dir/", ""}, {"c.txt", "C"}}, "b-dir", true},
        // The stub ends its listing's last name without a line end.
        {"listed last", {{"a.txt", "A"}, {"b.txt", "B"}, {"c-dir/", ""}}, "c-dir", true},
        {"beside another Latin-1 name",
         {{"a.txt", "A"}, {"caf\xE9", "L"}, {rep + "/", ""}, {"z.txt", "Z"}}, rep, true},
        {"missing beside a Latin-1 namesake", {{"a.txt", "A"}, {repLatin1, "L"}, {"z.txt", "Z"}}, rep, false},
        {"beside a Latin-1 namesake",
         {{"a.txt", "A"}, {rep + "/", ""}, {repLatin1, "L"}, {"z.txt", "Z"}}, rep, true},
    };
    // The stub answers a refused MKD with 521, never 550.
    const FileServer server{"ftpstub_mkd-521", PR_FTP};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServerFolder folder(Server(server.key), "mkd521");
        WriteTree(folder, "parent", c.tree);
        // The stub runs as the test user: a read-only parent refuses a new folder.
        if (!c.there)
        {
            ASSERT_EQ(chmod(folder.onDisk("parent").c_str(), 0555), 0);
        }
        const std::uintmax_t transcript = Server(server.key).transcriptSize();
        LogCapture log;
        auto job = Job(JT_MKD, server, folder.below("parent"), c.name);
        // As for a folder inside one the upload has just made: no CWD test
        // first, which would find a folder that is there before any MKD.
        EXPECT_EQ(Mkd(*job, true), c.there) << Describe(job.get());
        EXPECT_EQ(job->getState(), c.there ? ST_DONE : ST_ERROR);
        const std::string seen = Server(server.key).transcriptSince(transcript);
        EXPECT_TRUE(HasLine(seen, "< 521 ", "")) << seen;
        EXPECT_EQ(log.Contains("Remote directory \"" + c.name + "\" is present in directory listing."),
                  c.there);
        EXPECT_EQ(std::filesystem::is_directory(folder.onDisk("parent/" + c.name)), c.there);
    }
}

TEST_F(RemoteFoldersTest, NamesAreQuotedOrRefusedBeforeAnyCommand)
{
    const FileServer vsftpd{"vsftpd", PR_FTP};
    ServerFolder folder(Server(vsftpd.key), "quoting");
    folder.write("keep.txt", "keep");
    folder.makeFolder("x");
    for (const int type : {JT_MKD, JT_RMD, JT_RMD_CONTENT})
    {
        SCOPED_TRACE(type);
        auto job = Job(type, vsftpd, folder.name(), "x\r\nDELE keep.txt");
        EXPECT_FALSE(type == JT_MKD ? Mkd(*job) : Rmd(*job));
        EXPECT_EQ(job->getState(), ST_ERROR);
        EXPECT_EQ(ReadBytes(folder.onDisk("keep.txt")), "keep");
        EXPECT_TRUE(std::filesystem::is_directory(folder.onDisk("x")));
    }
    // SFTP paths travel in quotes: a quote and a backslash stay in the name.
    const FileServer sshd{"sshd", PR_SFTP};
    ServerFolder sftp(Server(sshd.key), "quoting");
    const std::string odd = "say \"hi\" \\ there";
    auto made = Job(JT_MKD, sshd, sftp.name(), odd);
    ASSERT_TRUE(Mkd(*made)) << Describe(made.get());
    EXPECT_TRUE(std::filesystem::is_directory(sftp.onDisk(odd)));
    auto removed = Job(JT_RMD, sshd, sftp.name(), odd);
    ASSERT_TRUE(Rmd(*removed)) << Describe(removed.get());
    EXPECT_FALSE(FileExists(sftp.onDisk(odd)));
}

TEST_F(RemoteFoldersTest, ContentRemovalDeletesATreeWithLinksButNotWhatTheyPointAt)
{
    const Tree tree = {
        {"a.txt", "A"},
        {"sub/b.txt", "B"},
        {"sub/deeper/c d \xC3\xA9.txt", "C"},
        {"empty/", ""},
        {"lnk@", "../outside"},
        {"sub/flink@", "../../outside/keep.txt"},
    };
    for (const FileServer& server : kFolderServers)
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "rmtree");
        WriteTree(folder, "outside", {{"keep.txt", "keep"}});
        WriteTree(folder, "top", tree);
        LogCapture log;
        auto job = Job(JT_RMD_CONTENT, server, folder.name(), "top");
        ASSERT_TRUE(Rmd(*job)) << Describe(job.get());
        EXPECT_EQ(job->getState(), ST_DONE);
        EXPECT_FALSE(FileExists(folder.onDisk("top")));
        EXPECT_EQ(ReadBytes(folder.onDisk("outside/keep.txt")), "keep");
        // Every entry and the folder itself, counted both ways.
        EXPECT_EQ(job->getBytesTotal(), 9.0);
        EXPECT_EQ(job->getBytesDone(), job->getBytesTotal());
        EXPECT_TRUE(log.Contains("is empty, nothing to do here."));
    }
}

TEST_F(RemoteFoldersTest, ContentRemovalStopsAtTheFirstFailureAndKeepsItsText)
{
    const FileServer server{"vsftpd", PR_FTP};
    ServerFolder folder(Server(server.key), "rmfail");
    WriteTree(folder, "top", {{"locked/f.txt", "F"}, {"other.txt", "O"}});
    ASSERT_EQ(chmod(folder.onDisk("top/locked").c_str(), 0555), 0);
    std::string deep = "deep";
    for (int level = 0; level < 66; ++level)
        deep += "/d";
    WriteTree(folder, "", {{deep + "/f.txt", "deep"}});

    auto job = Job(JT_RMD_CONTENT, server, folder.name(), "top");
    EXPECT_FALSE(Rmd(*job));
    EXPECT_EQ(job->getState(), ST_ERROR);
    EXPECT_TRUE(job->m_resultText.StartsWith(wxS("Failed to delete (21) ")) &&
                job->m_resultText.EndsWith(wxS("/f.txt")))
        << Describe(job.get());
    EXPECT_TRUE(FileExists(folder.onDisk("top/locked/f.txt")));

    auto tooDeep = Job(JT_RMD_CONTENT, server, folder.name(), "deep");
    EXPECT_FALSE(Rmd(*tooDeep));
    EXPECT_EQ(tooDeep->getState(), ST_ERROR);
    EXPECT_NE(tooDeep->m_resultText.Find(wxS("levels deep")), wxNOT_FOUND) << Describe(tooDeep.get());
    EXPECT_TRUE(FileExists(folder.onDisk(deep + "/f.txt")));
}

// A folder that holds a Latin-1 name cannot go: no request names that
// entry. Read as ISO-8859-1 with the rest of its listing, a file or link
// named its UTF-8 namesake, deleted in its place. The removal now stops at
// that folder before touching anything in it and fails naming the entry.
TEST_F(RemoteFoldersTest, ContentRemovalStopsAtAFolderHoldingANameThatIsNotUtf8)
{
    struct Case
    {
        const char* what;
        Tree tree;
        const char* named;
    };
    const Case cases[] = {
        {"file", {{"a.txt", "A"}, {"caf\xC3\xA9.txt", "UTF-8 text"}, {"caf\xE9.txt", "Latin-1 text"}},
         "/top/caf\xC3\xA9.txt (shown as ISO-8859-1)"},
        {"link", {{"caf\xC3\xA9", "UTF-8 text"}, {"caf\xE9@", "a.txt"}, {"a.txt", "A"}},
         "/top/caf\xC3\xA9 (shown as ISO-8859-1)"},
    };
    for (const FileServer& server : kFolderServers)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(server.key) + ", " + c.what);
            ServerFolder folder(Server(server.key), "rmlatin1");
            WriteTree(folder, "top", c.tree);
            LogCapture log;
            auto job = Job(JT_RMD_CONTENT, server, folder.name(), "top");
            EXPECT_FALSE(Rmd(*job));
            EXPECT_EQ(job->getState(), ST_ERROR);
            const std::string text(job->m_resultText.utf8_str());
            EXPECT_NE(text.find(c.named + std::string(" is not UTF-8: it cannot be removed.")), std::string::npos)
                << text;
            EXPECT_EQ(log.Count(c.named + std::string(": its name is not UTF-8.")), 1u);
            EXPECT_EQ(TreeDifference(c.tree, ReadTree(folder.onDisk("top"))), "");
        }
    }
}

TEST_F(RemoteFoldersTest, FolderCommandsFailOverHttpWithoutARequest)
{
    const RigServer& nginx = Server("nginx");
    ServerFolder folder(nginx, "httpfolders");
    folder.makeFolder("x");
    const std::uintmax_t transcript = nginx.transcriptSize();
    for (const int type : {JT_MKD, JT_RMD, JT_RMD_CONTENT})
    {
        SCOPED_TRACE(type);
        auto job = Job(type, {"nginx", PR_HTTP}, folder.name(), "x");
        job->setRemoteUrl(FolderUrl(nginx, folder.name()));
        EXPECT_FALSE(type == JT_MKD ? Mkd(*job) : Rmd(*job));
        EXPECT_EQ(job->getState(), ST_ERROR);
        EXPECT_NE(job->m_resultText.Find(wxS("web server")), wxNOT_FOUND) << Describe(job.get());
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.onDisk("x")));
    EXPECT_EQ(nginx.transcriptSince(transcript).find(folder.name()), std::string::npos);
}

} // namespace
} // namespace transfertest
