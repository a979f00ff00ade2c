// Folder transfers through the engine on the rig's servers: a tree goes up
// with a folder upload and comes back with a folder download unchanged; the
// walks queue file jobs with the right fields, skip what they must not
// follow, stop on a cancel and fail (before any request where they can)
// instead of ending done or staying busy.
#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "FolderTestSupport.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

const auto kWalkLimit = seconds(120);

size_t FileCount(const Tree& tree)
{
    size_t count = 0;
    for (const auto& item : tree)
        count += item.first.back() != '/' && item.first.back() != '@' ? 1 : 0;
    return count;
}

class FolderTransferTest : public ::testing::Test
{
protected:
    FolderTransferTest() : m_rig(RigConfig::load()) {}

    const RigServer& Server(const char* key) const { return m_rig.server(key); }

    ftpWorkerMsg* FolderJob(int type, const FileServer& server, const ServerFolder& folder,
                            const std::string& name, const std::string& localPath,
                            int options = OF_PASSIVE) const
    {
        ftpWorkerMsg* job = NewJob(type, server.protocol,
                                   FolderUrl(Server(server.key), folder.name(), Login(m_rig)), options);
        job->m_fileName = wxString::FromUTF8(name);
        job->m_localPath = wxString::FromUTF8(localPath);
        return job;
    }

    RigConfig m_rig;
    gf::test::ScratchDir m_local;
};

class FolderRoundTrip : public FolderTransferTest,
                        public ::testing::WithParamInterface<FileServer>
{
};

TEST_P(FolderRoundTrip, NamesTreeGoesUpAndComesBackUnchanged)
{
    const Tree tree = NamesTree();
    const std::string source = m_local.path() + "/source";
    std::filesystem::create_directory(source);
    WriteTree(source, tree);
    const FileServer& server = GetParam();
    {
        ServerFolder folder(Server(server.key), "roundtrip");
        {
            EngineRun run;
            const size_t up = run.Add(FolderJob(JT_PUTFOLDER, server, folder, "up", source));
            ASSERT_TRUE(WaitForFinalJobs(run, FileCount(tree) + 1, kWalkLimit));
            ASSERT_EQ(run.WaitFinal(up), ST_DONE) << Describe(run.Job(up));
            for (const size_t number : JobsSeen(run))
            {
                const ftpWorkerMsg* file = run.Job(number);
                EXPECT_EQ(file->getState(), ST_DONE) << Describe(run.Job(number));
                if (number == up)
                    continue;
                // Upload jobs: the local file, its size, the remote folder.
                EXPECT_EQ(file->m_jobType, JT_PUT);
                EXPECT_EQ(file->m_remoteSize, wxFileName::GetSize(file->m_localPath));
                EXPECT_TRUE(file->getRemoteUrl().EndsWith(wxS("/")));
            }
            EXPECT_TRUE(run.Job(up)->getRemoteUrl().EndsWith(wxS("/up/")));
        }
        EXPECT_EQ(TreeDifference(tree, ReadTree(folder.onDisk("up"))), "");

        const std::string back = m_local.path() + "/back-" + server.key;
        EngineRun run;
        const size_t down = run.Add(FolderJob(JT_GETFOLDER, server, folder, "up", back));
        ASSERT_TRUE(WaitForFinalJobs(run, FileCount(tree) + 1, kWalkLimit));
        ASSERT_EQ(run.WaitFinal(down), ST_DONE) << Describe(run.Job(down));
        for (const size_t number : JobsSeen(run))
        {
            const ftpWorkerMsg* file = run.Job(number);
            EXPECT_EQ(file->getState(), ST_DONE) << Describe(run.Job(number));
            if (number == down)
                continue;
            EXPECT_EQ(file->m_jobType, JT_GET);
            EXPECT_EQ(file->getConfirm(), CF_NONE);
            EXPECT_EQ(file->m_remoteSize, wxFileName::GetSize(file->m_localPath));
        }
        EXPECT_EQ(TreeDifference(tree, ReadTree(back)), "");
    }
}

// Every FTP server (also over explicit and implicit TLS) and sshd.
INSTANTIATE_TEST_SUITE_P(EveryServer, FolderRoundTrip, ::testing::ValuesIn(kFtpAndSftpServers),
                         [](const ::testing::TestParamInfo<FileServer>& info)
                         { return std::string(info.param.key); });

TEST_F(FolderTransferTest, ArchiveWalkReportsEachFolderBeforeItsFilesAndQueuesMemoryDownloads)
{
    const FileServer server{"vsftpd", PR_FTP};
    ServerFolder folder(Server(server.key), "zipwalk");
    WriteTree(folder, "top", {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/inner/c.txt", "C"}, {"empty/", ""}});
    RecordingStream stream;
    EngineRun run;
    ftpWorkerMsg* job = FolderJob(JT_GETFOLDERZIP, server, folder, "top", "");
    job->m_streamObject = &stream;
    const wxString topUrl = job->getRemoteUrl() + wxS("top");
    const size_t walk = run.Add(job);
    ASSERT_TRUE(WaitForFinalJobs(run, 4, kWalkLimit));
    ASSERT_EQ(run.WaitFinal(walk), ST_DONE) << Describe(run.Job(walk));

    const std::vector<std::string> folders = stream.Folders();
    const std::string top(topUrl.utf8_str().data());
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders.front(), top);
    // A folder comes before the folders inside it.
    const auto at = [&folders](const std::string& url)
    { return std::find(folders.begin(), folders.end(), url) - folders.begin(); };
    EXPECT_LT(at(top + "/sub"), at(top + "/sub/inner"));
    EXPECT_LT(at(top + "/empty"), 4);
    for (const size_t number : JobsSeen(run))
    {
        const ftpWorkerMsg* file = run.Job(number);
        EXPECT_EQ(file->getState(), ST_DONE) << Describe(run.Job(number));
        if (number == walk)
            continue;
        EXPECT_EQ(file->m_jobType, JT_GETBUF3);
        EXPECT_EQ(file->getConfirm(), CF_NO_CHECK);
        EXPECT_EQ(file->m_streamObject, &stream);
    }
    std::multiset<std::string> bytes;
    for (const auto& item : stream.Files())
        bytes.insert(item.second);
    EXPECT_EQ(bytes, (std::multiset<std::string>{"A", "B", "C"}));
}

TEST_F(FolderTransferTest, CancelDuringTheWalkStopsItAndKeepsTheQueuedJobs)
{
    const FileServer server{"vsftpd", PR_FTP};
    ServerFolder folder(Server(server.key), "killwalk");
    Tree tree;
    for (int i = 0; i < 8; ++i)
        tree["f" + std::to_string(i) + ".txt"] = "file " + std::to_string(i);
    WriteTree(folder, "top", tree);
    LogCapture log;
    EngineRun run;
    size_t walk = 0;
    std::atomic<size_t> firstFile{0};
    // The first file job's queued notice cancels the walk.
    const auto stamp = run.Notices().hook;
    run.Notices().hook = [&](size_t job, StateType state)
    {
        stamp(job, state);
        size_t none = 0;
        if (job != walk && state == ST_QUEUED && firstFile.compare_exchange_strong(none, job))
            run.Engine().CancelJob(walk);
    };
    ftpWorkerMsg* job = FolderJob(JT_GETFOLDER, server, folder, "top", m_local.path() + "/killed");
    job->m_jobNumber = run.Engine().GetNewJobNumber();
    walk = job->m_jobNumber;
    job->setCallback(&NoticeLog::Callback, &run.Notices());
    run.Engine().AddJob(job);
    ASSERT_TRUE(log.WaitFor("Aborting job due to a KILL command.", seconds(60)));
    EXPECT_TRUE(WaitForJobState(run, walk, ST_KILLED, seconds(10)));
    ASSERT_NE(firstFile.load(), 0u);
    // The job queued before the cancel still runs.
    EXPECT_EQ(run.WaitFinal(firstFile.load()), ST_DONE) << Describe(run.Job(firstFile.load()));
    EXPECT_EQ(JobsSeen(run).size(), 2u) << "the walk queued on after the cancel";
}

TEST_F(FolderTransferTest, WalksFailBeforeAnyRequestWithoutSourceStreamOrOverHttp)
{
    const RigServer& vsftpd = Server("vsftpd");
    ServerFolder folder(vsftpd, "noreq");
    folder.makeFolder("there");
    const std::uintmax_t transcript = vsftpd.transcriptSize();
    struct Case
    {
        const char* what;
        int type;
        EFtpWorkerProtocols protocol;
        std::string localPath;
        const char* text;
    };
    const Case cases[] = {
        {"missing local source", JT_PUTFOLDER, PR_FTP, m_local.path() + "/absent", "does not exist"},
        {"archive walk without stream", JT_GETFOLDERZIP, PR_FTP, "", "nothing to receive"},
        {"folder upload over HTTP", JT_PUTFOLDER, PR_HTTP, m_local.path(), "web server"},
        {"folder download over HTTP", JT_GETFOLDER, PR_HTTP, m_local.path(), "web server"},
        {"archive walk over HTTP", JT_GETFOLDERZIP, PR_HTTP, "", "web server"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EngineRun run;
        ftpWorkerMsg* job = FolderJob(c.type, {"vsftpd", c.protocol}, folder, "there", c.localPath);
        if (c.protocol == PR_HTTP)
            job->setRemoteUrl(FolderUrl(Server("nginx"), folder.name()));
        const size_t number = run.Add(job);
        ASSERT_EQ(run.WaitFinal(number), ST_ERROR) << Describe(run.Job(number));
        EXPECT_NE(run.Job(number)->m_resultText.Find(wxString::FromUTF8(c.text)), wxNOT_FOUND)
            << Describe(run.Job(number));
        EXPECT_EQ(JobsSeen(run).size(), 1u);
    }
    EXPECT_EQ(vsftpd.transcriptSince(transcript).find(folder.name()), std::string::npos);
}

TEST_F(FolderTransferTest, UploadEntersALocalFolderOnlyOnceSoALinkLoopEnds)
{
    const FileServer server{"vsftpd", PR_FTP};
    ServerFolder folder(Server(server.key), "loop");
    const std::string source = m_local.path() + "/loop";
    std::filesystem::create_directory(source);
    // "back" leads to the top again, "twin" to a folder already walked.
    WriteTree(source, {{"f.txt", "F"}, {"sub/g.txt", "G"}, {"sub/back@", ".."}, {"twin@", "sub"}});
    EngineRun run;
    const size_t up = run.Add(FolderJob(JT_PUTFOLDER, server, folder, "up", source));
    ASSERT_EQ(run.WaitFinal(up, kWalkLimit), ST_DONE) << Describe(run.Job(up));
    ASSERT_TRUE(WaitForFinalJobs(run, 3, kWalkLimit));
    EXPECT_EQ(JobsSeen(run).size(), 3u);
    // Whichever of "sub" and "twin" came first carries g.txt; the other
    // and "back" are skipped.
    const Tree remote = ReadTree(folder.onDisk("up"));
    const std::string walked = remote.count("sub/") != 0 ? "sub" : "twin";
    EXPECT_EQ(TreeDifference({{"f.txt", "F"}, {walked + "/", ""}, {walked + "/g.txt", "G"}}, remote), "");
}

// Inside a folder the walk has just made nothing can be there yet: no
// existence check, which over FTP costs a login of its own per folder. A
// tree that is there already is still checked and written over.
TEST_F(FolderTransferTest, UploadChecksOnlyFoldersItDidNotJustMake)
{
    for (const char* key : {"vsftpd", "proftpd"})
    {
        SCOPED_TRACE(key);
        const FileServer server{key, PR_FTP};
        ServerFolder folder(Server(key), "fresh");
        const std::string in = "in-" + folder.name();
        const std::string deep = "deep-" + folder.name();
        const std::string source = m_local.path() + "/fresh-" + key;
        std::filesystem::create_directory(source);
        Tree tree{{"a.txt", "A"},
                  {in + "/", ""},
                  {in + "/b.txt", "B"},
                  {in + "/" + deep + "/", ""},
                  {in + "/" + deep + "/c.txt", "C"}};
        WriteTree(source, tree);
        for (const bool again : {false, true})
        {
            SCOPED_TRACE(again ? "into the tree already there" : "fresh");
            if (again)
            {
                tree[in + "/b.txt"] = "B again";
                WriteTree(source, {{in + "/b.txt", "B again"}});
            }
            const std::uintmax_t transcript = Server(key).transcriptSize();
            EngineRun run;
            const size_t up = run.Add(FolderJob(JT_PUTFOLDER, server, folder, "up", source));
            ASSERT_EQ(run.WaitFinal(up, kWalkLimit), ST_DONE) << Describe(run.Job(up));
            ASSERT_TRUE(WaitForFinalJobs(run, 4, kWalkLimit));
            for (const size_t number : JobsSeen(run))
                EXPECT_EQ(run.Job(number)->getState(), ST_DONE) << Describe(run.Job(number));
            EXPECT_EQ(TreeDifference(tree, ReadTree(folder.onDisk("up"))), "");
            const std::string seen = Server(key).transcriptSince(transcript);
            for (const std::string& name : {in, deep})
            {
                EXPECT_EQ(seen.find("\"CWD " + name + "\"") != std::string::npos, again) << seen;
                EXPECT_EQ(seen.find("\"MKD " + name + "\"") != std::string::npos, !again) << seen;
            }
        }
    }
}

// A Latin-1 name read as text names its UTF-8 namesake, or nothing: the
// namesake went up twice while the Latin-1 file was missing, and a Latin-1
// folder was sent as a file that failed with an "internal error". The job's
// remote names are text, so such an entry cannot go: the rest goes up once
// and the folder job fails naming the entry.
TEST_F(FolderTransferTest, UploadOfANameThatIsNotUtf8FailsTheJobAndSendsNoOtherFile)
{
    for (const FileServer& server : {FileServer{"vsftpd", PR_FTP}, FileServer{"sshd", PR_SFTP}})
    {
        SCOPED_TRACE(server.key);
        ServerFolder folder(Server(server.key), "latin1");
        const std::string source = m_local.path() + "/latin1-" + server.key;
        std::filesystem::create_directory(source);
        WriteTree(source, {{"a.txt", "A"},
                           {"caf\xC3\xA9.png", "UTF-8 picture"},
                           {"caf\xE9.png", "Latin-1 picture"},
                           {"r\xE9p/in.txt", "inside"}});
        EngineRun run;
        const size_t up = run.Add(FolderJob(JT_PUTFOLDER, server, folder, "up", source));
        ASSERT_EQ(run.WaitFinal(up, kWalkLimit), ST_ERROR) << Describe(run.Job(up));
        ASSERT_TRUE(WaitForFinalJobs(run, 3, kWalkLimit));
        const std::string text(run.Job(up)->m_resultText.utf8_str());
        EXPECT_NE(text.find(" (shown as ISO-8859-1) is not UTF-8"), std::string::npos) << text;
        EXPECT_TRUE(text.find(source + "/caf\xC3\xA9.png") != std::string::npos
                    || text.find(source + "/r\xC3\xA9p") != std::string::npos)
            << text;
        // The folder job and one upload of each UTF-8 file, all done.
        EXPECT_EQ(JobsSeen(run).size(), 3u);
        for (const size_t number : JobsSeen(run))
        {
            if (number == up)
                continue;
            EXPECT_EQ(run.Job(number)->getState(), ST_DONE) << Describe(run.Job(number));
        }
        EXPECT_EQ(TreeDifference({{"a.txt", "A"}, {"caf\xC3\xA9.png", "UTF-8 picture"}},
                                 ReadTree(folder.onDisk("up"))),
                  "");
    }
}

// A remote listing with a Latin-1 name was read as ISO-8859-1 as a whole:
// the UTF-8 "café.txt" was asked for as "cafÃ©.txt" and failed, while the
// Latin-1 entry's download fetched the UTF-8 file's content under its
// name. Each UTF-8 name is now read on its own and arrives with its own
// content; the Latin-1 file and folder are logged, left out, and the job
// fails naming one. The archive walk reads its listings the same way.
class FolderDownloadOfNotUtf8Name : public FolderTransferTest,
                                    public ::testing::WithParamInterface<FileServer>
{
protected:
    // "top" with a Latin-1 file beside its UTF-8 namesake and a Latin-1
    // folder.
    FolderDownloadOfNotUtf8Name() : m_folder(Server(GetParam().key), "latin1down")
    {
        WriteTree(m_folder, "top", {{"a.txt", "A"},
                                    {"caf\xC3\xA9.txt", "UTF-8 text"},
                                    {"caf\xE9.txt", "Latin-1 text"},
                                    {"sub/in.txt", "inside"},
                                    {"r\xE9p/x.txt", "in the Latin-1 folder"}});
    }

    ftpWorkerMsg* WalkJob(int type, const std::string& localPath) const
    {
        return FolderJob(type, GetParam(), m_folder, "top", localPath);
    }

    // Runs a walk of "top": it fails naming one of the Latin-1 entries,
    // and one file job for each UTF-8 file ends done.
    static void RunFailingWalk(EngineRun& run, ftpWorkerMsg* job)
    {
        const size_t walk = run.Add(job);
        ASSERT_EQ(run.WaitFinal(walk, kWalkLimit), ST_ERROR) << Describe(run.Job(walk));
        EXPECT_TRUE(WaitForFinalJobs(run, 4, kWalkLimit));
        const std::string text(run.Job(walk)->m_resultText.utf8_str());
        EXPECT_NE(text.find(" (shown as ISO-8859-1) is not UTF-8: it cannot be received."),
                  std::string::npos)
            << text;
        EXPECT_TRUE(text.find("/top/caf\xC3\xA9.txt ") != std::string::npos
                    || text.find("/top/r\xC3\xA9p ") != std::string::npos)
            << text;
        EXPECT_EQ(JobsSeen(run).size(), 4u);
        for (const size_t number : JobsSeen(run))
        {
            const ftpWorkerMsg* file = run.Job(number);
            if (number == walk)
                continue;
            EXPECT_EQ(file->getState(), ST_DONE)
                << file->m_fileName.utf8_str().data() << ": " << Describe(run.Job(number));
        }
    }

    ServerFolder m_folder;
};

TEST_P(FolderDownloadOfNotUtf8Name, FailsTheJobAndGetsEveryUtf8NameWithItsOwnContent)
{
    LogCapture log;
    EngineRun run;
    const std::string back = m_local.path() + "/back";
    RunFailingWalk(run, WalkJob(JT_GETFOLDER, back));
    for (const char* name : {"/top/caf\xC3\xA9.txt (shown as ISO-8859-1): its name is not UTF-8.",
                             "/top/r\xC3\xA9p (shown as ISO-8859-1): its name is not UTF-8."})
    {
        EXPECT_EQ(log.Count(name), 1u) << name;
        const std::string line = log.FirstWith(name);
        EXPECT_NE(line.find("Left out "), std::string::npos) << line;
        EXPECT_NE(line.find(m_folder.name() + name), std::string::npos) << line;
    }
    EXPECT_EQ(TreeDifference({{"a.txt", "A"},
                              {"caf\xC3\xA9.txt", "UTF-8 text"},
                              {"sub/", ""},
                              {"sub/in.txt", "inside"}},
                             ReadTree(back)),
              "");
}

TEST_P(FolderDownloadOfNotUtf8Name, ArchiveWalkFailsTheJobAndReadsEveryUtf8NameWithItsOwnContent)
{
    RecordingStream stream;
    EngineRun run;
    ftpWorkerMsg* job = WalkJob(JT_GETFOLDERZIP, "");
    job->m_streamObject = &stream;
    RunFailingWalk(run, job);
    // Each file's bytes under its own name, the folders without the
    // Latin-1 one.
    std::map<std::string, std::string> files;
    for (const auto& item : stream.Files())
        files[item.first.substr(item.first.find("/top/") + 1)] = item.second;
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"top/a.txt", "A"},
                                                         {"top/caf\xC3\xA9.txt", "UTF-8 text"},
                                                         {"top/sub/in.txt", "inside"}}));
    EXPECT_EQ(stream.Folders().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryServer, FolderDownloadOfNotUtf8Name, ::testing::ValuesIn(kFtpAndSftpServers),
                         [](const ::testing::TestParamInfo<FileServer>& info)
                         { return std::string(info.param.key); });

TEST_F(FolderTransferTest, DownloadSkipsLinksAndHostileNames)
{
    // The stub adds ".", "..", "a/b", a name with a control character and a
    // link to /etc to every listing; vsftpd lists a real link.
    struct Case
    {
        const char* key;
        const char* link;
    };
    const Case cases[] = {{"ftpstub_hostile-names", "lnk"}, {"vsftpd", "out"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        ServerFolder folder(Server(c.key), "hostile");
        WriteTree(folder, "top", {{"ok.txt", "OK"}, {"sub/in.txt", "IN"}});
        if (std::string(c.key) == "vsftpd")
        {
            WriteTree(folder, "elsewhere", {{"x.txt", "X"}});
            std::filesystem::create_directory_symlink("../elsewhere", folder.onDisk("top/out"));
        }
        LogCapture log;
        EngineRun run;
        const std::string back = m_local.path() + "/" + c.key;
        const size_t down = run.Add(FolderJob(JT_GETFOLDER, {c.key, PR_FTP}, folder, "top", back));
        ASSERT_TRUE(WaitForFinalJobs(run, 3, kWalkLimit));
        ASSERT_EQ(run.WaitFinal(down), ST_DONE) << Describe(run.Job(down));
        EXPECT_EQ(TreeDifference({{"ok.txt", "OK"}, {"sub/", ""}, {"sub/in.txt", "IN"}}, ReadTree(back)),
                  "");
        EXPECT_TRUE(log.Contains(std::string("Skipped the link \"") + c.link + "\""));
        EXPECT_EQ(JobsSeen(run).size(), 3u);
    }
}

TEST_F(FolderTransferTest, DownloadRefusesTooDeepTreesAndLocalFoldersLeadingOutside)
{
    const FileServer server{"vsftpd", PR_FTP};
    ServerFolder folder(Server(server.key), "deep");
    std::string deep = "top";
    for (int level = 0; level < 66; ++level)
        deep += "/d";
    WriteTree(folder, "", {{deep + "/f.txt", "deep"}, {"top2/sub/f.txt", "escape"}});
    {
        EngineRun run;
        const size_t down = run.Add(FolderJob(JT_GETFOLDER, server, folder, "top", m_local.path() + "/deep"));
        ASSERT_EQ(run.WaitFinal(down, kWalkLimit), ST_ERROR) << Describe(run.Job(down));
        EXPECT_NE(run.Job(down)->m_resultText.Find(wxS("levels deep")), wxNOT_FOUND)
            << Describe(run.Job(down));
        EXPECT_EQ(JobsSeen(run).size(), 1u);
    }
    // The local target holds "sub" as a link to a folder outside it.
    gf::test::ScratchDir outside;
    const std::string target = m_local.path() + "/escape";
    std::filesystem::create_directory(target);
    std::filesystem::create_directory_symlink(outside.path(), target + "/sub");
    EngineRun run;
    const size_t down = run.Add(FolderJob(JT_GETFOLDER, server, folder, "top2", target));
    ASSERT_EQ(run.WaitFinal(down, kWalkLimit), ST_ERROR) << Describe(run.Job(down));
    EXPECT_NE(run.Job(down)->m_resultText.Find(wxS("leads outside")), wxNOT_FOUND);
    EXPECT_EQ(JobsSeen(run).size(), 1u);
    EXPECT_TRUE(ReadTree(outside.path()).empty());
}

} // namespace
} // namespace transfertest
