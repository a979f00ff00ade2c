// Downloads through the engine (job types 0 to 3) on every rig server:
// names, the part file that keeps an existing local file intact until the
// download is complete, resume (also past 4 GiB), cancel and web errors.
#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "FileJobs.h"
#include "StreamObject.h"
#include "TestTime.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;

// What a stream object was handed.
class CollectingStream : public StreamObject
{
public:
    // Each call adds an entry to names but replaces bytes, so after several calls only the last
    // data remains. Tests therefore check the number of names before they trust bytes. Null data
    // must come with length 0, since it is read as an empty string.
    bool AppendData(const wxString& name, char* data, unsigned long length) override
    {
        names.push_back(name);
        bytes.assign(data == nullptr ? "" : data, length);
        // The call is recorded even when it is refused, so a test can tell data that was offered
        // and turned down from data that never came.
        return !refuse;
    }
    bool AppendFolder(const wxString&) override { return true; }

    std::vector<wxString> names;
    std::string bytes;
    bool refuse = false;  // as a client whose sink is full
};

class DownloadTest : public ::testing::Test
{
protected:
    DownloadTest() : m_rig(RigConfig::load()) {}

    // Puts the job directly in the folder's own name on the server. A path with a prefix has to go
    // through FileJob itself, as the cancel test does. Passing options replaces the default, so
    // OF_PASSIVE must then be repeated.
    ftpWorkerMsg* Job(int type, const FileServer& server, const ServerFolder& folder,
                      const std::string& name, const std::string& local, int options = OF_PASSIVE)
    {
        return FileJob(m_rig, type, server, folder.name(), name, local, options);
    }

    RigConfig m_rig;
    // GoogleTest builds a new fixture for each test, but the servers looped over inside one test
    // share this directory, so their local files must be kept apart or rewritten.
    gf::test::ScratchDir m_local;
};

TEST_F(DownloadTest, EveryNameArrivesIntactFromEveryServer)
{
    const std::string bytes = gf::test::testBytes(200 * 1024);
    for (const FileServer& server : kDownloadServers)
    {
        SCOPED_TRACE(server.label());
        ServerFolder folder(m_rig.server(server.key), "get-names");
        std::string label = server.label();
        // A slash in the label would name a nested directory, and create_directory makes just one
        // level: it throws when the parent is missing.
        std::replace(label.begin(), label.end(), '/', '-');
        const std::string local = m_local.path() + "/" + label;
        std::filesystem::create_directory(local);
        // Each file ends in its own name, so contents swapped between two names would show even
        // though the first 200 KiB are equal.
        for (const char* name : kPlainNames)
            folder.write(name, bytes + name);
        folder.write("zero.bin", "");
        // An empty remote file replaces what the local one held.
        m_local.write(label + "/zero.bin", "old bytes");
        EngineRun run;
        for (const std::string name : {kPlainNames[0], kPlainNames[1], kPlainNames[2], "zero.bin"})
        {
            const size_t job = run.Add(Job(JT_GET, server, folder, name, local + "/" + name));
            ASSERT_EQ(run.WaitFinal(job), ST_DONE) << name << ": " << Describe(run.Job(job));
            EXPECT_EQ(run.Job(job)->getSize(), static_cast<double>(ReadBytes(folder.onDisk(name)).size()));
        }
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 200 KiB strings on a
        // mismatch.
        for (const char* name : kPlainNames)
            EXPECT_TRUE(ReadBytes(local + "/" + name) == bytes + name) << name << " changed";
        EXPECT_TRUE(FileExists(local + "/zero.bin"));
        EXPECT_EQ(ReadBytes(local + "/zero.bin"), "");
        // The exact set of names is compared, so any extra entry fails the test, whatever a
        // leftover is called.
        EXPECT_EQ(NamesIn(local), (std::set<std::string>{kPlainNames[0], kPlainNames[1],
                                                         kPlainNames[2], "zero.bin"}))
            << "a part file was left";
    }
}

TEST_F(DownloadTest, InMemoryDownloadsGiveTextOrStreamData)
{
    // Servers are picked by position, so reordering kDownloadServers silently changes what is
    // covered here and in the other tests that index it.
    const FileServer servers[] = {kDownloadServers[0], kDownloadServers[5], kDownloadServers[6]};
    const std::string name = kPlainNames[2];
    for (const FileServer& server : servers)
    {
        SCOPED_TRACE(server.label());
        ServerFolder folder(m_rig.server(server.key), "get-memory");
        folder.write(name, "line one\nline two \xC3\xA9\n");
        EngineRun run;

        const size_t text = run.Add(Job(JT_GETBUF, server, folder, name, ""));
        ASSERT_EQ(run.WaitFinal(text), ST_DONE) << Describe(run.Job(text));
        EXPECT_TRUE(run.Job(text)->m_resultText == wxString::FromUTF8("line one\nline two \xC3\xA9\n"))
            << run.Job(text)->m_resultText;

        ftpWorkerMsg* kept = Job(JT_GETBUF, server, folder, name, "", OF_PASSIVE | OF_KEEP_BUFFER);
        // A marker set before the job is queued: with OF_KEEP_BUFFER the data stays in m_memory,
        // and any write to the text would replace this value.
        kept->m_resultText = wxS("untouched");
        const size_t keep = run.Add(kept);
        ASSERT_EQ(run.WaitFinal(keep), ST_DONE) << Describe(run.Job(keep));
        EXPECT_EQ(run.Job(keep)->m_resultText, wxS("untouched"));
        EXPECT_EQ(std::string(run.Job(keep)->m_memory->GetData(), run.Job(keep)->m_memory->GetSize()),
                  "line one\nline two \xC3\xA9\n");

        CollectingStream stream;
        ftpWorkerMsg* streamed = Job(JT_GETBUF3, server, folder, name, "");
        // The record holds the address of a local object, so the job has to be final before this
        // block ends.
        streamed->m_streamObject = &stream;
        // Built before run.Add, while no worker can be using the record. The name is appended
        // unescaped, which is the form the stream must receive.
        const wxString source = streamed->getRemoteUrl() + wxString::FromUTF8(name);
        const size_t sent = run.Add(streamed);
        ASSERT_EQ(run.WaitFinal(sent), ST_DONE) << Describe(run.Job(sent));
        // One call must carry the whole body, as AppendData keeps only the last piece. Stopping
        // here also guards names[0] below.
        ASSERT_EQ(stream.names.size(), 1u);
        EXPECT_EQ(stream.names[0], source) << "the stream gets the plain remote path";
        EXPECT_EQ(stream.bytes, "line one\nline two \xC3\xA9\n");

        // Data the stream does not take is a failed download, not a done one.
        CollectingStream full;
        full.refuse = true;
        ftpWorkerMsg* refused = Job(JT_GETBUF2, server, folder, name, "");
        refused->m_streamObject = &full;
        const size_t lost = run.Add(refused);
        ASSERT_EQ(run.WaitFinal(lost), ST_ERROR) << Describe(run.Job(lost));
        EXPECT_EQ(run.Job(lost)->m_curlResult, CURLE_WRITE_ERROR);
        // The refused data was offered exactly once: the engine did not repeat the download after
        // the write error.
        EXPECT_EQ(full.names.size(), 1u);
    }
}

TEST_F(DownloadTest, FailureBeforeAnyDataLeavesTheLocalFileAlone)
{
    struct Case
    {
        FileServer server;
        int type;
        int curlResult;
    };
    // The expected result goes with the server's position: entries 0, 4 and 5 report a missing
    // file, 6 and 7 an HTTP error. The last case gives an in-memory job a local path too, and that
    // file must stay untouched as well.
    const Case cases[] = {
        {kDownloadServers[0], JT_GET, CURLE_REMOTE_FILE_NOT_FOUND},
        {kDownloadServers[4], JT_GET, CURLE_REMOTE_FILE_NOT_FOUND},
        {kDownloadServers[5], JT_GET, CURLE_REMOTE_FILE_NOT_FOUND},
        {kDownloadServers[6], JT_GET, CURLE_HTTP_RETURNED_ERROR},
        {kDownloadServers[7], JT_GET, CURLE_HTTP_RETURNED_ERROR},
        {kDownloadServers[6], JT_GETBUF, CURLE_HTTP_RETURNED_ERROR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.server.label() + " type " + std::to_string(c.type));
        ServerFolder folder(m_rig.server(c.server.key), "get-missing");
        // A fresh directory per case, so the check of its names sees nothing from the case before.
        gf::test::ScratchDir local;
        const std::string keep = local.write("keep.txt", "the user's own bytes");
        EngineRun run;
        const size_t job = run.Add(Job(c.type, c.server, folder, "missing.txt", keep));
        ASSERT_EQ(run.WaitFinal(job), ST_ERROR) << Describe(run.Job(job));
        const ftpWorkerMsg* record = run.Job(job);
        EXPECT_EQ(record->m_curlResult, c.curlResult) << Describe(run.Job(job));
        EXPECT_EQ(ReadBytes(keep), "the user's own bytes");
        EXPECT_EQ(NamesIn(local.path()), std::set<std::string>{"keep.txt"});
        if (c.curlResult == CURLE_HTTP_RETURNED_ERROR)
        {
            // 22 is the value of CURLE_HTTP_RETURNED_ERROR; the server's status line follows
            // libcurl's error on a line of its own.
            EXPECT_EQ(record->m_resultText, FtpWorkerEngine::ErrorMessage(22)
                                                + wxS("\n Server has replied: [404] Not Found."));
            // A job may end without a memory buffer, which counts as zero bytes kept.
            const unsigned long kept = record->m_memory ? record->m_memory->GetSize() : 0;
            EXPECT_EQ(kept, 0u) << "the error page was kept";
        }
    }
}

TEST_F(DownloadTest, LocalFolderThatCannotTakeTheFileFailsBeforeAnyRequest)
{
    ServerFolder folder(m_rig.server("vsftpd"), "get-nofolder");
    folder.write("a.txt", "a");
    // Taken after the folder and file are set up, so only what the job causes is searched. The
    // search means something only while kDownloadServers[0] is this same vsftpd server.
    const std::uintmax_t transcript = m_rig.server("vsftpd").transcriptSize();
    EngineRun run;
    const size_t job = run.Add(Job(JT_GET, kDownloadServers[0], folder, "a.txt",
                                   m_local.path() + "/no such folder/a.txt"));
    ASSERT_EQ(run.WaitFinal(job), ST_ERROR) << Describe(run.Job(job));
    EXPECT_EQ(run.Job(job)->m_curlResult, CURLE_WRITE_ERROR);
    // No request at all: the job's folder never shows in the transcript.
    EXPECT_EQ(m_rig.server("vsftpd").transcriptSince(transcript).find(folder.name()),
              std::string::npos);
}

TEST_F(DownloadTest, ResumeContinuesBinaryJobsAndRestartsTextJobs)
{
    const std::string remote = gf::test::testBytes(3000);
    const std::string text(2000, 'x');  // no line ends: both modes carry it alike
    struct Case
    {
        const char* what;
        // -1 asks the engine to continue from the length of the local file.
        long resumePos;
        ETransferType mode;
        std::string local;     // before the job
        std::string expected;  // after it
        long resumedFrom;
    };
    // The second case starts with 4000 local bytes, more than the remote 3000, so everything past
    // 500 must be overwritten and the surplus cut off. In the third, starting at 2500 would leave
    // a gap of 1800 bytes after the 700 present, so the job falls back to 700. The text case drops
    // its 4 bytes of junk and leaves the position at -1.
    const Case cases[] = {
        {"from the local length", -1, TT_BINARY, remote.substr(0, 1000), remote, 1000},
        {"from a position, longer local file", 500, TT_BINARY,
         remote.substr(0, 500) + std::string(3500, 'j'), remote, 500},
        {"from a position past the local end", 2500, TT_BINARY, remote.substr(0, 700), remote, 700},
        {"text mode starts over", -1, TT_ASCII, "junk", text, -1},
    };
    const FileServer servers[] = {kDownloadServers[0], kDownloadServers[3], kDownloadServers[5],
                                  kDownloadServers[6]};
    for (const FileServer& server : servers)
    {
        ServerFolder folder(m_rig.server(server.key), "get-resume");
        folder.write("r.bin", remote);
        folder.write("t.txt", text);
        EngineRun run;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(server.label() + ": " + c.what);
            const std::string local = m_local.write("resume.bin", c.local);
            ftpWorkerMsg* record = Job(JT_GET, server, folder, c.mode == TT_ASCII ? "t.txt" : "r.bin", local);
            record->m_resumePos = c.resumePos;
            record->m_transferMode = c.mode;
            const size_t job = run.Add(record);
            ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
            EXPECT_TRUE(ReadBytes(local) == c.expected)
                << "local file of " << ReadBytes(local).size() << " bytes";
            // The content alone cannot prove a resume, since a full download would give the same
            // bytes. The position the job reports tells them apart.
            EXPECT_EQ(run.Job(job)->m_resumePos, c.resumedFrom);
        }
    }
}

TEST_F(DownloadTest, ResumePastFourGiBMovesOnlyTheRest)
{
    // 4294967296 is one more than 32 bits can hold, so an offset cut to 32 bits would become 0.
    // The ULL keeps the shift itself from overflowing int.
    const unsigned long long fourGiB = 4ULL << 30;
    const std::string tail = gf::test::testBytes(4096);
    const FileServer servers[] = {kDownloadServers[0], kDownloadServers[5], kDownloadServers[6]};
    for (const FileServer& server : servers)
    {
        SCOPED_TRACE(server.label());
        ServerFolder folder(m_rig.server(server.key), "get-4g");
        WriteSparse(folder.write("big.bin", ""), fourGiB + tail.size(), tail);
        const std::string local = m_local.path() + "/big.bin";
        // The local file ends exactly where the remote tail begins, which leaves 4096 bytes to
        // fetch.
        WriteSparse(local, fourGiB, std::string(1, '\0'));
        EngineRun run;
        ftpWorkerMsg* record = Job(JT_GET, server, folder, "big.bin", local);
        record->m_resumePos = -1;
        const size_t job = run.Add(record);
        // The 1 MiB cap is far above the 4096 bytes due and far below 4 GiB, so a download that
        // starts over does not fit in it.
        ASSERT_EQ(WaitFinalCapped(run, job, 1 << 20), ST_DONE) << Describe(run.Job(job));
        // The cast needs a 64-bit long to hold this position.
        EXPECT_EQ(run.Job(job)->m_resumePos, static_cast<long>(fourGiB));
        EXPECT_EQ(FileSize(local), fourGiB + tail.size());
        EXPECT_TRUE(TailOf(local, tail.size()) == tail) << "the rest landed elsewhere";
        // The engine goes first so that no worker has the file open when it is removed. The next
        // server uses the same path.
        run.DestroyEngine();
        std::filesystem::remove(local);
    }
}

TEST_F(DownloadTest, CancelKeepsResumedBytesAndDropsAFreshDownload)
{
    const std::string remote = gf::test::testBytes(1024 * 1024);
    const std::string prefix = remote.substr(0, 64 * 1024);
    struct Way
    {
        FileServer server;
        std::string folderBelow;  // the throttled part of the server
    };
    const RigConfig& rig = m_rig;
    // The leading slash is dropped, and the folder name is later appended with nothing between, so
    // slow_path has to end in a slash: /x/ becomes x/.
    const Way ways[] = {
        {{"ftpstub_throttle", PR_FTP}, ""},
        {{"nginx", PR_HTTP}, rig.server("nginx").extraString("slow_path").substr(1)},
    };
    for (const Way& way : ways)
    {
        for (const bool resumed : {false, true})
        {
            SCOPED_TRACE(way.server.label() + (resumed ? " resumed" : " fresh"));
            ServerFolder folder(m_rig.server(way.server.key), "get-cancel");
            folder.write("slow.bin", remote);
            gf::test::ScratchDir local;
            const std::string target = local.write("slow.bin", resumed ? prefix : "old file");
            EngineRun run;
            ftpWorkerMsg* record = FileJob(m_rig, JT_GET, way.server, way.folderBelow + folder.name(),
                                           "slow.bin", target);
            // 0 asks for a fresh download, -1 for a resume after the 64 KiB already there.
            record->m_resumePos = resumed ? -1 : 0;
            const size_t job = run.Add(record);
            ASSERT_TRUE(run.WaitState(job, ST_TRANSFERRING)) << Describe(run.Job(job));
            // The cancel comes once bytes of the file are on their way.
            ASSERT_TRUE(gf::test::waitUntil([&] { return run.Job(job)->getBytesDone() > 0; }, seconds(10)))
                << "no byte came";
            run.Engine().CancelJob(job);
            run.DestroyEngine();  // the worker has let go of the file
            EXPECT_EQ(NamesIn(local.path()), std::set<std::string>{"slow.bin"});
            const std::string after = ReadBytes(target);
            if (!resumed)
            {
                EXPECT_EQ(after, "old file");
                continue;
            }
            // A resumed job writes to the target itself, so its size must lie strictly between
            // 65536 and 1048576 bytes. Where the cancel hits varies, hence the comparison with the
            // remote bytes up to whatever length was reached.
            EXPECT_GT(after.size(), prefix.size()) << "nothing arrived before the cancel";
            EXPECT_LT(after.size(), remote.size()) << "the cancel came too late";
            EXPECT_TRUE(after == remote.substr(0, after.size())) << "earlier bytes changed";
        }
    }
}

} // namespace
} // namespace transfertest
