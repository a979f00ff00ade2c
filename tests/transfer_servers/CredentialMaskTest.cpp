// No password leaves the engine in what a user or a reader of the trace log
// sees: the log, the texts of a job, or what a client reads when it is told
// that a job ended. Every job type runs with the password in its URL, once
// succeeding and once failing, on every protocol of the rig.
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>
#include <wx/base64.h>

#include "CPostParametersList.h"
#include "FileJobs.h"
#include "FolderTestSupport.h"
#include "StreamObject.h"
#include "TestNames.h"
#include "TestTime.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;

enum class Outcome
{
    Done,
    Failed,
    Either  // the protocol may or may not serve it; only the texts count
};

// A sink that takes nothing, as a client's full buffer would.
class RefusingStream : public StreamObject
{
public:
    bool AppendData(const wxString&, char*, unsigned long) override { return false; }
    bool AppendFolder(const wxString&) override { return true; }
};

// How a row's job is meant to end.
enum class Kind
{
    Succeeds,
    FailsOnLogin,  // a wrong password, which holds the right one
    FailsOnAbsent  // the right password, and a target that is not there
};

struct Row
{
    const char* what;
    int type;
    Kind kind;
    Outcome onFileServer;  // FTP, FTPS and SFTP
    Outcome onWebServer;   // HTTP and HTTPS
};

const Outcome kDone = Outcome::Done;
const Outcome kFailed = Outcome::Failed;
const Outcome kEither = Outcome::Either;
const Kind kSucceeds = Kind::Succeeds;
const Kind kLogin = Kind::FailsOnLogin;
const Kind kAbsent = Kind::FailsOnAbsent;

// A refused login costs seconds on vsftpd, so only some rows fail that
// way; over HTTP, where nobody checks it, a failing row names what is
// absent.
const Row kRows[] = {
    {"download", JT_GET, kSucceeds, kDone, kDone},
    {"download", JT_GET, kLogin, kFailed, kFailed},
    {"text download", JT_GETBUF, kSucceeds, kDone, kDone},
    {"text download", JT_GETBUF, kAbsent, kFailed, kFailed},
    {"stream download", JT_GETBUF2, kSucceeds, kDone, kDone},
    {"stream download", JT_GETBUF2, kAbsent, kFailed, kFailed},
    {"archive download", JT_GETBUF3, kSucceeds, kDone, kDone},
    {"archive download", JT_GETBUF3, kAbsent, kFailed, kFailed},
    {"refused by the stream", JT_GETBUF3, kAbsent, kFailed, kFailed},
    {"information", JT_INFO, kSucceeds, kDone, kEither},
    // Over SFTP an absent file is an answer, not a failure.
    {"information", JT_INFO, kAbsent, kEither, kEither},
    {"listing", JT_RDIR, kSucceeds, kDone, kEither},
    {"listing", JT_RDIR, kAbsent, kFailed, kEither},
    {"upload", JT_PUT, kSucceeds, kDone, kDone},
    {"upload", JT_PUT, kLogin, kFailed, kFailed},
    {"text upload", JT_PUTBUF, kSucceeds, kDone, kDone},
    {"text upload", JT_PUTBUF, kAbsent, kFailed, kFailed},
    {"make folder", JT_MKD, kSucceeds, kDone, kFailed},
    {"make folder", JT_MKD, kAbsent, kFailed, kFailed},
    {"rename", JT_RENAME, kSucceeds, kDone, kFailed},
    {"rename", JT_RENAME, kAbsent, kFailed, kFailed},
    {"delete", JT_DELE, kSucceeds, kDone, kFailed},
    {"delete", JT_DELE, kAbsent, kFailed, kFailed},
    {"permissions", JT_CHMOD, kSucceeds, kDone, kFailed},
    {"permissions", JT_CHMOD, kAbsent, kFailed, kFailed},
    {"remove folder", JT_RMD, kSucceeds, kDone, kFailed},
    {"remove folder", JT_RMD, kAbsent, kFailed, kFailed},
    {"remove content", JT_RMD_CONTENT, kSucceeds, kDone, kFailed},
    {"remove content", JT_RMD_CONTENT, kAbsent, kFailed, kFailed},
    {"folder download", JT_GETFOLDER, kSucceeds, kDone, kFailed},
    {"folder download", JT_GETFOLDER, kAbsent, kFailed, kFailed},
    {"folder walk", JT_GETFOLDERZIP, kSucceeds, kDone, kFailed},
    {"folder walk", JT_GETFOLDERZIP, kLogin, kFailed, kFailed},
    {"folder upload", JT_PUTFOLDER, kSucceeds, kDone, kFailed},
    {"folder upload", JT_PUTFOLDER, kLogin, kFailed, kFailed},
    {"web download", JT_HTTPGET, kSucceeds, kEither, kDone},
    {"web download", JT_HTTPGET, kAbsent, kFailed, kFailed},
    {"post", JT_POST, kSucceeds, kEither, kDone},
    {"post", JT_POST, kAbsent, kFailed, kFailed},
};

std::string Base64(const std::string& text)
{
    return std::string(wxBase64Encode(text.data(), text.size()).utf8_str().data());
}

// What a client can read of a job: its texts, never its own URL.
std::string TextsOf(const ftpWorkerMsg& job)
{
    const wxString texts[] = {job.m_resultText,      job.m_certInfo,       job.m_targetName,
                              job.m_targetHost,      job.getTargetPath(true), job.getTargetPath(false),
                              job.getServerName()};
    std::string joined;
    for (const wxString& text : texts)
        joined += std::string(text.utf8_str().data()) + "\n";
    return joined;
}

class CredentialMaskTest : public ::testing::TestWithParam<FileServer>
{
protected:
    CredentialMaskTest()
        : m_rig(RigConfig::load()),
          m_server(GetParam()),
          m_folder(m_rig.server(m_server.key), "mask"),
          m_wrong("wrong-" + m_rig.password())
    {
        for (const char* name : {"here.txt", "del.txt", "old.txt", "tree/t.txt", "sub/f.txt"})
        {
            const std::string path = name;
            if (path.find('/') != std::string::npos)
                m_folder.makeFolder(path.substr(0, path.find('/')));
            m_folder.write(name, std::string("bytes of ") + name);
        }
        m_folder.makeFolder("empty");
        m_upload = m_local.write("up.txt", "up");
        std::filesystem::create_directory(m_local.path() + "/tree");
        m_local.write("tree/l.txt", "l");
    }

    wxString LoginFor(const Row& row) const
    {
        return Login(m_rig, row.kind == kLogin ? m_wrong : m_rig.password());
    }

    int Port() const
    {
        return m_server.portExtra != nullptr ? m_rig.server(m_server.key).extraInt(m_server.portExtra)
                                             : 0;
    }

    wxString Url(const Row& row, const std::string& folder) const
    {
        return FolderUrl(m_rig.server(m_server.key), folder, LoginFor(row), Port(), m_server.scheme);
    }

    // A POST to the recorder, over HTTPS whatever the server of the row.
    ftpWorkerMsg* PostJob(const Row& row) const
    {
        const gf::test::RigServer& recorder = m_rig.server("post_recorder");
        const wxString url = wxS("https://") + LoginFor(row)
            + wxString::FromUTF8(recorder.host + ":" + std::to_string(recorder.port) + "/echo?n="
                                 + gf::test::uniqueName("mask"));
        ftpWorkerMsg* job = NewJob(JT_POST, PR_HTTPS, url);
        // Without fields the job fails before any request.
        if (row.kind == kSucceeds)
        {
            job->m_postFields = new CPostParametersList;
            job->m_postFields->AddParameter(wxS("message"), std::string("m"));
        }
        return job;
    }

    // Runs the rows that succeed or those that fail, then looks for the
    // password.
    void RunRows(bool succeeding);

    ftpWorkerMsg* MakeJob(const Row& row, size_t index)
    {
        if (row.type == JT_POST)
            return PostJob(row);
        const bool web = m_server.web();
        const bool absent = row.kind == kAbsent || (web && row.kind != kSucceeds);
        const auto name = [absent](const char* there)
        { return wxString::FromUTF8(absent ? "gone.txt" : there); };
        const std::string local = m_local.path() + "/out-" + std::to_string(index);
        // Folder jobs of a failing row name a folder that is not there.
        const bool intoAbsent = absent && (row.type == JT_RDIR || row.type == JT_PUTBUF || row.type == JT_MKD);
        ftpWorkerMsg* job = NewJob(row.type, m_server.protocol,
                                   Url(row, m_folder.name() + (intoAbsent ? "/gone" : "")));
        job->m_fileName = name("here.txt");
        switch (row.type)
        {
        case JT_GET:
            job->m_localPath = wxString::FromUTF8(local);
            break;
        case JT_GETBUF2:
        case JT_GETBUF3:
            if (std::string(row.what) == "refused by the stream")
            {
                job->m_fileName = wxS("here.txt");
                job->m_streamObject = &m_refusing;
            }
            else
            {
                job->m_streamObject = &m_accepting;
            }
            break;
        case JT_HTTPGET:
        {
            wxString url = Url(row, m_folder.name());
            url.RemoveLast();
            job->setRemoteUrl(url + wxS("/") + job->m_fileName + wxS("?get"));
            break;
        }
        case JT_RDIR:
            job->m_fileName.clear();
            break;
        case JT_PUT:
        case JT_PUTBUF:
            job->m_fileName = wxString::FromUTF8("up-" + std::to_string(index) + ".txt");
            job->m_localPath = wxString::FromUTF8(web && absent ? local : m_upload);
            job->m_resultText = wxS("text");
            if (web && (!absent || row.type == JT_PUT))
            {
                const gf::test::RigServer& nginx = m_rig.server(m_server.key);
                job->setRemoteUrl(FolderUrl(nginx, nginx.extraString("dav_path").substr(1) + m_davFolder,
                                            LoginFor(row), Port(), m_server.scheme));
            }
            break;
        case JT_MKD:
            job->m_fileName = wxString::FromUTF8("made-" + std::to_string(index));
            break;
        case JT_RENAME:
            job->m_localPath = wxString::FromUTF8(m_folder.onDisk(absent ? "gone.txt" : "old.txt"));
            job->m_fileName = wxString::FromUTF8(m_server.protocol == PR_SFTP ? m_folder.onDisk("new.txt")
                                                                              : "new.txt");
            break;
        case JT_DELE:
            job->m_fileName = name("del.txt");
            break;
        case JT_CHMOD:
            job->m_localPath = wxS("640");
            break;
        case JT_RMD:
            job->m_fileName = name("empty");
            break;
        case JT_RMD_CONTENT:
            job->m_fileName = name("tree");
            break;
        case JT_GETFOLDER:
            job->m_fileName = name("sub");
            job->m_localPath = wxString::FromUTF8(local);
            break;
        case JT_GETFOLDERZIP:
            job->m_fileName = name("sub");
            job->m_streamObject = &m_accepting;
            break;
        case JT_PUTFOLDER:
            job->m_fileName = wxString::FromUTF8("upfolder-" + std::to_string(index));
            job->m_localPath = wxString::FromUTF8(m_local.path() + "/tree");
            break;
        default:
            break;
        }
        return job;
    }

    RigConfig m_rig;
    FileServer m_server;
    ServerFolder m_folder;
    std::string m_wrong;
    gf::test::ScratchDir m_local;
    std::string m_upload;
    std::string m_davFolder;
    RecordingStream m_accepting;
    RefusingStream m_refusing;
};

void CredentialMaskTest::RunRows(bool succeeding)
{
    const std::string password = m_rig.password();
    const std::string basic = Base64(m_rig.user() + ":" + password);
    std::unique_ptr<DavFolder> dav;
    if (m_server.web())
    {
        const gf::test::RigServer& nginx = m_rig.server(m_server.key);
        m_davFolder = gf::test::uniqueName("mask-dav");
        dav = std::make_unique<DavFolder>(nginx.root + nginx.extraString("dav_path") + m_davFolder);
    }
    LogCapture log;
    EngineRun run;
    std::mutex noticed;
    std::condition_variable noticeAdded;
    std::vector<std::string> noticeTexts;
    const auto previous = run.Notices().hook;
    run.Notices().hook = [&](size_t number, StateType state)
    {
        previous(number, state);
        if (state < ST_DONE)
            return;
        if (const ftpWorkerMsg* job = run.Job(number))
        {
            const std::string texts = TextsOf(*job);
            {
                std::lock_guard<std::mutex> lock(noticed);
                noticeTexts.push_back(texts);
            }
            noticeAdded.notify_all();
        }
    };

    size_t rows = 0;
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        const Row& row = kRows[i];
        if ((row.kind == kSucceeds) != succeeding)
            continue;
        ++rows;
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.what);
        const size_t number = run.Add(MakeJob(row, i));
        const int state = run.WaitFinal(number);
        const Outcome expected = m_server.web() ? row.onWebServer : row.onFileServer;
        if (expected == kDone)
            EXPECT_EQ(state, ST_DONE) << Describe(run.Job(number));
        else if (expected == kFailed)
            EXPECT_EQ(state, ST_ERROR) << Describe(run.Job(number));
        else
            EXPECT_TRUE(state == ST_DONE || state == ST_ERROR) << Describe(run.Job(number));
    }
    // The jobs the folder walks queued end as well.
    for (int round = 0; round < 5; ++round)
    {
        const std::vector<size_t> seen = JobsSeen(run);
        for (const size_t number : seen)
            EXPECT_NE(run.WaitFinal(number), -1) << "job " << number << " never ended";
        if (JobsSeen(run).size() == seen.size())
            break;
    }

    for (const size_t number : JobsSeen(run))
    {
        const std::string texts = TextsOf(*run.Job(number));
        EXPECT_EQ(texts.find(password), std::string::npos) << "job " << number << ":\n" << texts;
        EXPECT_EQ(texts.find(basic), std::string::npos) << "job " << number << ":\n" << texts;
    }
    // A job's final state is recorded before the hook above has run for it,
    // and the folder walks' jobs have hooks of their own: once the engine is
    // idle every hook has run, and none can outlive what it fills.
    EXPECT_TRUE(gf::test::waitUntil([&] { return run.Engine().IsIdle(); }, std::chrono::seconds(30)));
    {
        std::unique_lock<std::mutex> lock(noticed);
        noticeAdded.wait_for(lock, gf::test::scaled(std::chrono::seconds(30)),
                             [&] { return noticeTexts.size() >= rows; });
        EXPECT_GE(noticeTexts.size(), rows);
        for (const std::string& texts : noticeTexts)
            EXPECT_EQ(texts.find(password), std::string::npos) << texts;
    }
    const std::vector<std::string> lines = log.Lines();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(basic), std::string::npos) << line;
    }
    // The refused file's source was named in the log, masked.
    if (!succeeding)
    {
        const std::string refused = log.FirstWith("the stream object refused the data of");
        EXPECT_NE(refused.find("***:***@"), std::string::npos) << refused;
    }
}

// In two halves, each well inside its time limit.
TEST_P(CredentialMaskTest, SucceedingJobsShowNoPassword)
{
    RunRows(true);
}

TEST_P(CredentialMaskTest, FailingJobsShowNoPassword)
{
    RunRows(false);
}

const FileServer kEveryProtocol[] = {
    {"vsftpd", PR_FTP},
    {"vsftpd_ftpes", PR_FTPS_EXPLICIT_TLS},
    {"vsftpd_ftps", PR_FTPS_IMPLICIT},
    {"sshd", PR_SFTP},
    {"nginx", PR_HTTP},
    {"nginx", PR_HTTPS, "https", "https_port"},
};

INSTANTIATE_TEST_SUITE_P(EveryProtocol, CredentialMaskTest, ::testing::ValuesIn(kEveryProtocol),
                         [](const ::testing::TestParamInfo<FileServer>& info)
                         { return gf::test::testNameOf(info.param.label()); });

} // namespace
} // namespace transfertest
