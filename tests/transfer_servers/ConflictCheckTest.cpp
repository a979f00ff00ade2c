// The worker's check of a job's target before it runs, switched on by an
// engine that asks for confirmations: an existing target is asked about
// (unanswered here, so the job fails untouched), an absent one lets it run.
#include <gtest/gtest.h>

#include "RemoteCommandRig.h"
#include "ftpWorkerCmd_INFO.h"

namespace transfertest
{
namespace
{

class ConfirmingEngine : public FtpWorkerEngine
{
public:
    ConfirmingEngine() : FtpWorkerEngine(0) {}
    bool NeedsConfirmation(ftpWorkerMsg* /*job*/) override { return true; }
};

class ConflictCheckTest : public RemoteCommandTest
{
protected:
    ConflictCheckTest() : m_engine(new ConfirmingEngine) { m_notices.SetEngine(m_engine.get()); }
    ~ConflictCheckTest() override { m_engine.reset(); }

    size_t Add(ftpWorkerMsg* job)
    {
        job->m_jobNumber = m_engine->GetNewJobNumber();
        job->setCallback(&NoticeLog::Callback, &m_notices);
        const size_t number = job->m_jobNumber;
        m_engine->AddJob(job);
        return number;
    }

    // True when the worker asked about the job (nobody answers here, so
    // the job then failed without running); false when it ran to an end.
    // Either way the job ends.
    bool LeftAsking(size_t job, const LogCapture& log)
    {
        if (!m_notices.WaitForEnd(job, seconds(30)))
        {
            ADD_FAILURE() << "job " << job << " never ended";
            return false;
        }
        const bool asked =
            log.Contains("left job " + std::to_string(job) + " in confirm-ASK state");
        if (asked)
        {
            EXPECT_EQ(m_notices.StatesOf(job).back(), ST_ERROR);
            EXPECT_FALSE(Record(job)->m_resultText.empty());
        }
        return asked;
    }

    ftpWorkerMsg* Record(size_t job) { return m_engine->GetMsgByNumber(job); }

    NoticeLog m_notices;
    std::unique_ptr<ConfirmingEngine> m_engine;
};

TEST_F(ConflictCheckTest, ExistingTargetsAreAskedAboutAbsentOnesRun)
{
    struct Case
    {
        const char* key;
        EFtpWorkerProtocols protocol;
        int type;
        const char* name;    // "@" stands for the test folder
        const char* source;  // Rename: below the test folder
        bool asks;
        int conflict;
    };
    const Case cases[] = {
        {"vsftpd", PR_FTP, JT_DELE, "here.txt", "", true, ftpWorkerCmdInfo::kExistsWithDetails},
        {"vsftpd", PR_FTP, JT_DELE, "gone.txt", "", false, ftpWorkerCmdInfo::kAbsent},
        {"sshd", PR_SFTP, JT_DELE, "here.txt", "", true, ftpWorkerCmdInfo::kExistsWithDetails},
        {"vsftpd", PR_FTP, JT_RENAME, "here.txt", "old.txt", true,
         ftpWorkerCmdInfo::kExistsWithDetails},
        {"vsftpd", PR_FTP, JT_RENAME, "new.txt", "old.txt", false, ftpWorkerCmdInfo::kAbsent},
        // A relative target with a folder part is looked for below the
        // job's folder, an absolute one from the server root; without SIZE
        // the listing answers, with no details kept.
        {"ftpstub_size-500", PR_FTP, JT_RENAME, "sub/here.txt", "old.txt", true,
         ftpWorkerCmdInfo::kExists},
        {"ftpstub_size-500", PR_FTP, JT_RENAME, "sub/new.txt", "old.txt", false,
         ftpWorkerCmdInfo::kAbsent},
        {"ftpstub_size-500", PR_FTP, JT_RENAME, "/@/sub/here.txt", "old.txt", true,
         ftpWorkerCmdInfo::kExists},
        {"vsftpd", PR_FTP, JT_RENAME, "sub/here.txt", "old.txt", true,
         ftpWorkerCmdInfo::kExistsWithDetails},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " type " + std::to_string(c.type) + " " + c.name);
        const FileServer server{c.key, c.protocol};
        ServerFolder folder(Server(c.key), "conflict");
        folder.makeFolder("sub");
        folder.write("here.txt", "here");
        folder.write("sub/here.txt", "sub");
        folder.write("old.txt", "old");
        std::string name = c.name;
        const size_t at = name.find('@');
        if (at != std::string::npos)
            name.replace(at, 1, folder.name());
        ftpWorkerMsg* job = Job(c.type, server, folder.name(), name);
        job->m_localPath = wxString::FromUTF8(std::string("/") + folder.name() + "/" + c.source);
        LogCapture log;
        const size_t number = Add(job);
        const bool asked = LeftAsking(number, log);
        EXPECT_EQ(asked, c.asks) << Describe(Record(number));
        EXPECT_EQ(Record(number)->getConflictResult(), c.conflict);
        if (asked)
        {
            EXPECT_EQ(Record(number)->getConfirm(), CF_ASK);
            // Nothing was done to the target.
            EXPECT_EQ(ReadBytes(folder.onDisk("here.txt")), "here");
            EXPECT_EQ(ReadBytes(folder.onDisk("old.txt")), "old");
        }
    }
}

// Where the check reads the folder's listing (SFTP; FTP without SIZE), one
// Latin-1 name made it read the whole listing as ISO-8859-1: a UTF-8
// "café.txt" beside a Latin-1 neighbour was not found, so an upload
// overwrote it without asking; beside a Latin-1 "caf\xE9.txt" that file
// was taken for it (its size and time); and that file alone made an
// upload of "café.txt" ask about a file that is not there.
TEST_F(ConflictCheckTest, AUtf8NameIsFoundBesideALatin1NameAndNeverTakenForIt)
{
    struct Case
    {
        const char* key;
        EFtpWorkerProtocols protocol;
        const char* neighbour;  // the Latin-1 file
        bool utf8File;          // the UTF-8 "café.txt" is there too
    };
    const Case cases[] = {
        {"vsftpd", PR_FTP, "r\xE9sum\xE9.txt", true},
        {"proftpd", PR_FTP, "r\xE9sum\xE9.txt", true},
        {"pureftpd", PR_FTP, "r\xE9sum\xE9.txt", true},
        {"sshd", PR_SFTP, "r\xE9sum\xE9.txt", true},
        {"vsftpd", PR_FTP, "caf\xE9.txt", true},
        {"sshd", PR_SFTP, "caf\xE9.txt", true},
        {"vsftpd", PR_FTP, "caf\xE9.txt", false},
        {"sshd", PR_SFTP, "caf\xE9.txt", false},
    };
    const std::string utf8Name = "caf\xC3\xA9.txt";
    gf::test::ScratchDir local;
    const std::string source = local.write("up.txt", "new content");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + (c.utf8File ? " with" : " without") + " the UTF-8 file");
        const FileServer server{c.key, c.protocol};
        ServerFolder folder(Server(c.key), "conflict-latin1");
        folder.write("a.txt", "a");
        folder.write(c.neighbour, "Latin-1");
        if (c.utf8File)
            folder.write(utf8Name, "UTF-8 text");
        ftpWorkerMsg* job = Job(JT_PUT, server, folder.name(), utf8Name);
        job->m_localPath = wxString::FromUTF8(source);
        LogCapture log;
        const size_t number = Add(job);
        EXPECT_EQ(LeftAsking(number, log), c.utf8File) << Describe(Record(number));
        EXPECT_EQ(Record(number)->getConflictResult(),
                  c.utf8File ? ftpWorkerCmdInfo::kExistsWithDetails : ftpWorkerCmdInfo::kAbsent);
        if (c.utf8File)
        {
            // The UTF-8 file's own size, not its neighbour's.
            EXPECT_EQ(Record(number)->m_remoteSize, 10u);
        }
        EXPECT_EQ(ReadBytes(folder.onDisk(c.neighbour)), "Latin-1");
        EXPECT_EQ(ReadBytes(folder.onDisk(utf8Name)), c.utf8File ? "UTF-8 text" : "new content");
    }
}

TEST_F(ConflictCheckTest, ADownloadAsksWhenTheLocalFileExists)
{
    gf::test::ScratchDir local;
    const FileServer vsftpd{"vsftpd", PR_FTP};
    ServerFolder folder(Server(vsftpd.key), "conflict-get");
    folder.write("g.txt", "g");
    for (const bool exists : {true, false})
    {
        SCOPED_TRACE(exists ? "local file exists" : "no local file");
        const std::string target = local.path() + (exists ? "/there.txt" : "/new.txt");
        if (exists)
            local.write("there.txt", "mine");
        ftpWorkerMsg* job = Job(JT_GET, vsftpd, folder.name(), "g.txt");
        job->m_localPath = wxString::FromUTF8(target);
        LogCapture log;
        const size_t number = Add(job);
        EXPECT_EQ(LeftAsking(number, log), exists);
        EXPECT_EQ(Record(number)->getConflictResult(), exists ? 3 : 2);
        if (exists)
        {
            EXPECT_EQ(ReadBytes(target), "mine");
        }
    }
}

} // namespace
} // namespace transfertest
