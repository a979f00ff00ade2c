// The command base without a server: the progress callback and its
// throttle, the data callbacks, the FTP reply lines, the POST body, the
// curl handle's must-end guard and reset.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "CPostParametersList.h"
#include "FtpCurlInfo.h"
#include "ThreadPoolMsg.h"
#include "TransferTestSupport.h"
#include "UploadBuffer.h"
#include "ftpWorkerCmd_POST.h"

namespace transfertest
{
namespace
{

using std::chrono::milliseconds;

// A command bound to a job of its own (no transfer); the job reports to a
// notice log.
class BoundCommand : public ::testing::Test
{
protected:
    // Can be called again within a test: each call makes a new job 7 and binds the command to it.
    // The type is a plain int so that a test can pass a number without an enumerator, such as 5.
    void Bind(int type, bool listener = true)
    {
        m_job.reset(new ftpWorkerMsg(7, nullptr, OF_PASSIVE));
        m_job->m_jobType = static_cast<FtpJobType>(type);
        m_job->m_protocol = PR_HTTP;
        m_job->setRemoteUrl(wxS("http://127.0.0.1:1/"));
        if (listener)
            m_job->setCallback(&BoundCommand::Notice, this);
        ASSERT_TRUE(m_command.Init(m_job.get(), nullptr, nullptr, std::string()));
    }

    // Calls the callback as curl would, with the command as the client pointer. By curl's rule 0
    // lets the transfer go on and any other value aborts it.
    int Progress(curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
    {
        return ftpWorkerCmdBase::ProgressCallback(&m_command, dltotal, dlnow, ultotal, ulnow);
    }

    // The states the job was in when it was notified.
    static void Notice(size_t /*job*/, void* data)
    {
        BoundCommand* self = static_cast<BoundCommand*>(data);
        // The state is noted at the moment of the notice, as the job may have moved on by the time
        // the test looks.
        self->m_states.push_back(self->m_job->getState());
    }

    size_t Count(StateType state) const
    {
        return static_cast<size_t>(std::count(m_states.begin(), m_states.end(), state));
    }

    std::unique_ptr<ftpWorkerMsg> m_job;
    std::vector<StateType> m_states;
    // Declared before m_command, which holds its address, so it is made first and destroyed last.
    FtpCurlInfo m_curl{nullptr};
    ftpWorkerCmdBase m_command{&m_curl};
};

TEST_F(BoundCommand, ProgressNumbersAndNoticesByJobType)
{
    // Every row gets the same report, 10 of 100 bytes down and 20 of 200 up, so the numbers tell
    // which direction a type uses. JT_POST counts the download. JT_PUTBUF is notified but takes no
    // numbers here, because its read callback counts the bytes.
    struct Case
    {
        int type;
        double done;   // bytes done after the call
        double total;
        size_t notices;  // state-3 notices
    };
    const Case cases[] = {
        {JT_GET, 10, 100, 1},      {JT_GETBUF3, 10, 100, 1}, {JT_POST, 10, 100, 1},
        {JT_PUT, 20, 200, 1},      {JT_PUTBUF, 0, 0, 1},     {JT_RENAME, 0, 0, 1},
        {JT_HTTPGET, 0, 0, 0},     {JT_RDIR, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        m_states.clear();
        // A new job must be notified at its first report, even though the row before was notified
        // only moments ago.
        Bind(c.type);
        EXPECT_EQ(Progress(100, 10, 200, 20), 0);
        EXPECT_EQ(m_job->getBytesDone(), c.done);
        EXPECT_EQ(m_job->getBytesTotal(), c.total);
        EXPECT_EQ(Count(ST_TRANSFERRING), c.notices);
    }
}

// Without a listener the callback leaves the job alone: no byte counts and no move to
// ST_TRANSFERRING.
TEST_F(BoundCommand, ProgressWithoutListenerChangesNothing)
{
    Bind(JT_GET, false);
    EXPECT_EQ(Progress(100, 50, 0, 0), 0);
    EXPECT_EQ(m_job->getBytesDone(), 0);
    EXPECT_EQ(m_job->getState(), ST_STARTED);
}

TEST_F(BoundCommand, UnknownTypeIsLoggedNotNotified)
{
    Bind(5);
    LogCapture log;
    // An unknown type is no reason to abort: the answer is 0 and only the log tells of it.
    EXPECT_EQ(Progress(100, 50, 0, 0), 0);
    EXPECT_TRUE(log.Contains("Job:7 has unrecognized task-type: 5"));
    EXPECT_EQ(Count(ST_TRANSFERRING), 0u);
}

TEST_F(BoundCommand, CancelledJobStopsTheTransfer)
{
    Bind(JT_GET);
    m_job->storeState(ST_KILLED);
    LogCapture log;
    // The 1 makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    EXPECT_EQ(Progress(100, 50, 0, 0), 1);
    EXPECT_TRUE(log.Contains("Transfer of job 7 has been KILLED"));
}

TEST_F(BoundCommand, ThreadThatMustEndStopsTheTransfer)
{
    m_job.reset(new ftpWorkerMsg(7, nullptr, OF_PASSIVE));
    m_job->setRemoteUrl(wxS("http://127.0.0.1:1/"));
    int data = 0;
    // Set up by hand because Bind passes no must-end function. This one always answers true, which
    // must stop the transfer although the job itself was not cancelled.
    ASSERT_TRUE(m_command.Init(m_job.get(), [](void*) { return true; }, &data, std::string()));
    EXPECT_EQ(Progress(100, 50, 0, 0), 1);
}

// A pause is not a cancel: the answer stays 0 so curl keeps the transfer, and the report must not
// overwrite ST_PAUSED with ST_TRANSFERRING.
TEST_F(BoundCommand, PausedJobIsNotNotified)
{
    Bind(JT_GET);
    m_job->storeState(ST_PAUSED);
    EXPECT_EQ(Progress(100, 50, 0, 0), 0);
    EXPECT_EQ(Count(ST_TRANSFERRING), 0u);
    EXPECT_EQ(m_job->getState(), ST_PAUSED);
}

TEST_F(BoundCommand, NoticesAreThrottledButNumbersStayCurrent)
{
    Bind(JT_GET);
    const auto began = std::chrono::steady_clock::now();
    // Twenty reports 50 ms apart take about a second, long enough for the throttle to open again
    // more than once. The byte count must follow every report, notified or not.
    for (int i = 1; i <= 20; ++i)
    {
        EXPECT_EQ(Progress(2000, i * 100, 0, 0), 0);
        EXPECT_EQ(m_job->getBytesDone(), i * 100.0);
        // Reports paced as a transfer gives them.
        std::this_thread::sleep_for(milliseconds(50));
    }
    const auto spent = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
    // The first call at once, then one per 300 ms at the most.
    EXPECT_GE(Count(ST_TRANSFERRING), 2u);
    // The bound uses the measured time since sleeps may run over. With 1000 ms spent it is 1 + 3 =
    // 4 notices.
    EXPECT_LE(Count(ST_TRANSFERRING), 1u + static_cast<size_t>(spent.count() / 300));
}

TEST_F(BoundCommand, MemoryWriterKeepsAZeroBehindAndHoldsWhilePaused)
{
    Bind(JT_GETBUF);
    MemoryClass memory(m_job.get());
    char chunk[] = "abc";
    // The answer must equal the bytes offered; curl takes any other count, apart from its special
    // values, as a write error.
    EXPECT_EQ(ftpWorkerCmdBase::WriteMemoryCallback(chunk, 1, 3, &memory), 3u);
    EXPECT_EQ(ftpWorkerCmdBase::WriteMemoryCallback(chunk, 1, 2, &memory), 2u);
    // The closing zero is not part of the size: 3 + 2 bytes give 5, while GetData can still be
    // read as a C string.
    ASSERT_EQ(memory.GetSize(), 5u);
    EXPECT_STREQ(memory.GetData(), "abcab");
    m_job->storeState(ST_PAUSED);
    // After CURL_WRITEFUNC_PAUSE curl delivers the same bytes again on resuming, so none may be
    // stored now or they would appear twice.
    EXPECT_EQ(ftpWorkerCmdBase::WriteMemoryCallback(chunk, 1, 3, &memory),
              static_cast<size_t>(CURL_WRITEFUNC_PAUSE));
    EXPECT_EQ(memory.GetSize(), 5u);
}

TEST_F(BoundCommand, TextUploadCountsItsBytesAsHandedOut)
{
    Bind(JT_PUTBUF);
    UploadBuffer upload;
    // Five characters but six bytes, since the accented letter takes two in UTF-8. Length and
    // progress count bytes.
    ASSERT_TRUE(upload.setBuffer(wxString::FromUTF8("h\xC3\xA9llo"), m_job.get()));
    ASSERT_EQ(upload.GetLength(), 6u);
    char out[4];
    EXPECT_EQ(ftpWorkerCmdBase::ReadMemoryCallback(out, 1, 4, &upload), 4u);
    EXPECT_EQ(m_job->getBytesTotal(), 6);
    EXPECT_EQ(m_job->getBytesDone(), 4);
    m_job->storeState(ST_PAUSED);
    // A paused read hands out nothing and does not move on, so the "lo" left after the first four
    // bytes is still there for the next call.
    EXPECT_EQ(ftpWorkerCmdBase::ReadMemoryCallback(out, 1, 4, &upload),
              static_cast<size_t>(CURL_READFUNC_PAUSE));
    m_job->storeState(ST_TRANSFERRING);
    EXPECT_EQ(ftpWorkerCmdBase::ReadMemoryCallback(out, 1, 4, &upload), 2u);
    EXPECT_EQ(std::string(out, 2), "lo");
    // Zero bytes tell curl that the upload is complete.
    EXPECT_EQ(ftpWorkerCmdBase::ReadMemoryCallback(out, 1, 4, &upload), 0u);
    EXPECT_EQ(m_job->getBytesDone(), 6);
}

TEST(UploadBuffer, TextEndsAtAZero)
{
    UploadBuffer upload;
    // The explicit length 5 keeps the zero inside the string; without it the test string itself
    // would end at "ab".
    ASSERT_TRUE(upload.setBuffer(wxString(wxS("ab\0cd"), 5), nullptr));
    EXPECT_EQ(upload.GetLength(), 2u);
    // Setting a new text replaces the old one. An empty text is accepted and gives an upload of no
    // bytes.
    ASSERT_TRUE(upload.setBuffer(wxString(), nullptr));
    EXPECT_EQ(upload.GetLength(), 0u);
    char out[4];
    EXPECT_EQ(upload.Take(out, 4), 0u);
}

TEST(FileCallbacks, UnusableLocalFilesEndTheTransfer)
{
    const gf::test::TempFolder scratch("gf-callbacks");
    const std::string folder = scratch.path();
    char buffer[16];
    struct Case
    {
        const char* label;
        std::string path;
        bool read;
        // A failed read must answer CURL_READFUNC_ABORT, because 0 would look like a normal end of
        // file. For a write 0 is right: it differs from the 16 bytes offered, so curl stops.
        size_t expected;
        const char* logged;
    };
    const Case cases[] = {
        {"missing source", folder + "/none", true, CURL_READFUNC_ABORT, "for reading."},
        // A folder opens for reading; its first read fails.
        {"folder as source", folder, true, CURL_READFUNC_ABORT, "Failed to read file"},
        {"sink in a missing folder", folder + "/none/x", false, 0, "for writing."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LogCapture log;
        FtpFile file;
        file.SetPath(wxString::FromUTF8(c.path));
        const size_t result = c.read ? ftpWorkerCmdBase::ReadFileCallback(buffer, 1, 16, &file)
                                     : ftpWorkerCmdBase::WriteFileCallback(buffer, 1, 16, &file);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

// The reply map of a command, open to the test.
struct ReplyCommand : ftpWorkerCmdBase
{
    using ftpWorkerCmdBase::ftpWorkerCmdBase;
    using ftpWorkerCmdBase::Replies;
};

TEST(FtpReplies, LinesAreCollectedByCodeAndTheLowestErrorWins)
{
    FtpCurlInfo curl(nullptr);
    ReplyCommand command(&curl);
    ftpWorkerCmdBase::ReplyMap replies;
    const char* const lines[] = {"150 Opening\r\n", "550-First line\r\n", " continued\r\n",
                                 "550 No such file  \r\n", "226 \r\n", "421\n"};
    for (const char* line : lines)
    {
        // The callback takes a writable buffer, so each literal is copied first.
        std::string copy(line);
        // The full size comes back even for a line that is not collected, as curl ends the
        // transfer on a smaller count.
        EXPECT_EQ(ftpWorkerCmdBase::WriteHeaderCallback(&copy[0], 1, copy.size(), &replies),
                  copy.size());
    }
    // Code and separator, four characters, are cut off and lines of one code are joined in order
    // of arrival. A line without a code goes whole under key 0.
    EXPECT_EQ(replies[550], wxS("First line\r\nNo such file  \r\n"));
    EXPECT_EQ(replies[0], wxS(" continued\r\n"));
    EXPECT_EQ(replies.count(421), 0u) << "a line of 4 bytes is not collected";
    EXPECT_EQ(replies.count(226), 1u);
    // The callback filled a local map, so it is put into the command before the command is asked
    // for its error.
    command.Replies() = replies;
    wxString text;
    EXPECT_EQ(command.GetFtpErrorCodeFromHeaders(&text), 550);
    // The text starts with the code in brackets and loses its trailing blanks and line end; the
    // line break between the two replies stays.
    EXPECT_EQ(text, wxS("[550] First line\r\nNo such file"));
    replies.erase(550);
    command.Replies() = replies;
    // With 550 gone only 0, 150 and 226 are left. None of them is an error, and -1 says so.
    EXPECT_EQ(command.GetFtpErrorCodeFromHeaders(&text), -1);
}

TEST(PostBody, FieldsInNameOrderValuesEscapedUpToAZero)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, std::string>> fields;
        const char* body;
    };
    // Only values are escaped, and always once more: the "%" of "%41" becomes "%25", giving
    // "%2541", so the receiver gets back exactly what was typed. Names go out as they are. The
    // order is that of the names, not of adding: b then a gives "a=1&b=2".
    const Case cases[] = {
        {"form escaping", {{"message", "a b&c"}}, "message=a%20b%26c"},
        {"already escaped", {{"message", "%41"}}, "message=%2541"},
        {"name order", {{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
        {"names unescaped", {{"x&y=z", "v"}}, "x&y=z=v"},
        {"cut at a zero", {{"m", std::string("ab\0cd", 5)}}, "m=ab"},
        {"utf-8 and trailing blanks", {{"m", "\xC3\xA9 \t\n"}}, "m=%C3%A9"},
        {"no fields", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ftpWorkerMsg job(1, nullptr, OF_PASSIVE);
        job.m_jobType = JT_POST;
        job.setRemoteUrl(wxS("https://127.0.0.1:1/"));
        job.m_postFields = new CPostParametersList;
        for (const auto& field : c.fields)
            job.m_postFields->AddParameter(wxString::FromUTF8(field.first), field.second);
        FtpCurlInfo curl(nullptr);
        ftpWorkerCmdPost command(&curl);
        ASSERT_TRUE(command.Init(&job, nullptr, nullptr, std::string()));
        EXPECT_EQ(command.MakeParameterList(), c.body);
    }
}

TEST(CurlHandle, PerformOfAThreadThatMustEndMovesNothing)
{
    FtpWorkerEngine engine(0);
    ThreadPoolMsg record(engine.GetThreadPool(), 99, nullptr, nullptr, -1);
    // Set before the handle is used, so Perform finds the thread already told to end.
    record.setMustEnd();
    FtpCurlInfo curl(&record);
    curl.SetUseAutoPassive(true);
    // Nothing listens there: a try would give 7, not 42.
    curl_easy_setopt(curl.GetCurl(), CURLOPT_URL, "ftp://127.0.0.1:1/x");
    // 42 is curl's code for an abort by a callback, 7 the one for a failed connection.
    EXPECT_EQ(curl.Perform(), CURLE_ABORTED_BY_CALLBACK);
    // Auto-passive is on, yet an aborted run must not count as a failed try that would switch the
    // connection mode.
    EXPECT_FALSE(curl.IsForcedPassive());
    EXPECT_FALSE(curl.IsForcedActive());
}

TEST(CurlHandle, ResetOnlyAfterUseAndTempFilesNeverOverHttp)
{
    FtpCurlInfo curl(nullptr);
    EXPECT_TRUE(curl.IsReset());
    curl.Reset();  // no handle: nothing
    EXPECT_FALSE(curl.HasHandle());
    // Fetching the handle is enough to count as use, even without a transfer.
    curl.GetCurl();
    EXPECT_FALSE(curl.IsReset());
    curl.Reset();
    EXPECT_TRUE(curl.IsReset());
    EXPECT_TRUE(curl.HasHandle()) << "a reset keeps the connection";

    // The wish for a temporary file is stored for the connection, but the answer depends on the
    // protocol: HTTP and HTTPS get false even with the setting on.
    curl.SetUseTempFile(true);
    const std::pair<EFtpWorkerProtocols, bool> rows[] = {
        {PR_FTP, true}, {PR_SFTP, true}, {PR_FTPS_EXPLICIT_TLS, true}, {PR_HTTP, false}, {PR_HTTPS, false}};
    for (const auto& row : rows)
        EXPECT_EQ(curl.GetUseTempFile(row.first), row.second) << row.first;
}

TEST(CurlCommands, SwitchesAreFoundAsPlainSubstrings)
{
    FtpCurlCommands switches;
    EXPECT_FALSE(switches.HasSwitch(wxS("--head")));
    switches.SetCmd(wxS("--header --insecure"));
    // Found inside "--header": a longer switch also answers for any shorter one it contains.
    EXPECT_TRUE(switches.HasSwitch(wxS("--head")));
    EXPECT_TRUE(switches.HasSwitch(wxS("--insecure")));
    EXPECT_FALSE(switches.HasSwitch(wxS("--digest")));
}

// A job can change state while it waits for a worker. AutoExec must then refuse it before binding
// the command and leave the state alone; a paused job turned into a failed one could not be
// resumed as paused.
TEST(CommandInit, JobPausedOrCancelledMeanwhileIsNotRun)
{
    for (const StateType state : {ST_PAUSED, ST_KILLED, ST_DONE, ST_ERROR})
    {
        SCOPED_TRACE(state);
        ftpWorkerMsg job(3, nullptr, OF_PASSIVE);
        job.setRemoteUrl(wxS("http://127.0.0.1:1/"));
        job.storeState(state);
        FtpCurlInfo curl(nullptr);
        ftpWorkerCmdBase command(&curl);
        EXPECT_FALSE(command.AutoExec(&job, nullptr, nullptr, std::string()));
        EXPECT_EQ(job.getState(), state);
        EXPECT_FALSE(command.IsInitialised());
    }
}

} // namespace
} // namespace transfertest
