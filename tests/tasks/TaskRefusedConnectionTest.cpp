// Tasks whose server refuses the connection: a port on 127.0.0.1 that
// nobody listens on. Every kind fails, and the user is told why.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CommTaskerList.h"
#include "TaskRun.h"
#include "TempFolder.h"
#include "TestCommTasker.h"
#include "TransferTestSupport.h"
#include "ftpWorkerMsg.h"

namespace
{
// A port of 127.0.0.1 that was free a moment ago: bound, read and closed.
int FreePort()
{
    // The socket is bound but never listens, and it is closed before the caller gets the number.
    // Nothing holds the port after that, so a connection to it is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then writes the real number into the
    // same structure.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    // Stays -1 if bind or getsockname fails, and Run reports such a port as a test failure.
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A listener on 127.0.0.1 that takes every connection and, after an
// optional greeting, closes it at once: a server on its way down.
class ClosingListener
{
public:
    explicit ClosingListener(std::string greeting) : m_greeting(std::move(greeting))
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        // The steps depend on each other, so the first failure leaves the constructor with the
        // port at -1 and no thread started. The destructor copes with that half-built state.
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || listen(m_fd, 16) != 0
            || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known, because the thread
        // uses the members at once.
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: ask the thread to stop, wait for it, and only then close the socket, so
    // that Serve never polls or accepts on a closed descriptor.
    ~ClosingListener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    int Port() const { return m_port; }

private:
    void Serve()
    {
        while (!m_stop)
        {
            // Waits at most 50 ms at a time, so the loop looks at m_stop again even when nobody
            // connects. A plain blocking accept would keep the destructor waiting in join.
            pollfd waiting{m_fd, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int peer = accept(m_fd, nullptr, nullptr);
            if (peer < 0)
                continue;
            // With an empty greeting the client sees the connection close without a single byte.
            // The result of write is dropped on purpose, as the connection is closed next either
            // way.
            if (!m_greeting.empty())
                (void)!write(peer, m_greeting.data(), m_greeting.size());
            close(peer);
        }
    }

    std::string m_greeting;
    int m_fd = -1;
    int m_port = -1;
    // Atomic because the destructor sets it on one thread while Serve reads it on another.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Outcome
{
    // Starts as a state the test does not expect, so a run that returns early cannot pass for
    // ST_ERROR.
    StateType state = ST_PAUSED;
    std::string failText;
};

class RefusedConnection : public ::testing::TestWithParam<EFtpWorkerProtocols>
{
protected:
    RefusedConnection() : m_run(m_owner) {}

    ServerInfo Record(int port) const
    {
        ServerInfo record;
        record.IDServer = 1;
        record.Protocol = GetParam();
        record.Url = "127.0.0.1";
        record.port = port;
        record.ServerUser = "nobody";
        record.ServerPass = "secret";
        record.comment.clear();
        record.PassiveMode = true;
        return record;
    }

    // Takes one task from creation to its end and returns the final state and fail text. A refusal
    // by ExecTask and a failure while running both come back as an Outcome, so the caller checks
    // them in the same way.
    Outcome Run(TaskType type, int port)
    {
        Outcome outcome;
        if (port <= 0)
        {
            ADD_FAILURE() << "no free port";
            return outcome;
        }
        ServerInfo record = Record(port);
        m_owner.SetServerRecord(record);
        CommTaskerDat* task = m_owner.CreateTaskDat(type, &record, nullptr, nullptr, -1);
        if (task == nullptr)
        {
            ADD_FAILURE() << "no task";
            return outcome;
        }
        // Must come before ExecTask: a refused connection can end the task very quickly, and its
        // end has to be noted.
        m_run.Watch(*task);
        // Remote and local names, data, permissions and a file list are set for every type, so one
        // routine serves them all, whichever fields a kind reads.
        task->SetRemote(wxS("/folder/"), wxS("name.txt"));
        task->SetLocal(wxString::FromUTF8(m_local.path() + "/"), wxS("local.txt"));
        task->SetData(wxS("data"));
        task->SetRemotePerms(wxS("644"));
        // The entry is added empty and then filled in place. Its size of 4 matches the four bytes
        // of "data" in the local file.
        task->GetFileInfoList().push_back(FtpFileInfo());
        task->GetFileInfoList().back().Init(wxS("name.txt"), wxULongLongNative(4),
                                            wxDateTime::Now(), false, false, -1, false);
        // Refused at the start, the task never runs and no end is notified, so the text comes from
        // GetExecResult instead of the task.
        if (!m_owner.ExecTask(task))
        {
            wxString text;
            m_owner.GetExecResult(&text);
            outcome.state = ST_ERROR;
            outcome.failText = text.utf8_string();
            return outcome;
        }
        const long id = m_owner.GetLastTaskId();
        EXPECT_TRUE(m_run.WaitEnd(id)) << "no end was notified";
        // The task is looked up again by its id under the owner's mutex, instead of using the
        // pointer from before the run.
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat* done = m_owner.GetList()->GetTask(id);
        if (done == nullptr)
        {
            ADD_FAILURE() << "task not listed";
            return outcome;
        }
        outcome.state = done->GetState();
        outcome.failText = done->GetFailMessage().utf8_string();
        return outcome;
    }

    // Declared before m_run, which is built from it, so the owner is constructed first and
    // destroyed last.
    TestCommTasker m_owner;
    TaskRun m_run;
    gf::test::TempFolder m_local{"gf-refused"};
};

// Gives each protocol a readable test name. The last branch takes whatever is left, so a further
// protocol needs a branch of its own: two tests named "http" would clash.
INSTANTIATE_TEST_SUITE_P(Protocols, RefusedConnection,
                         ::testing::Values(PR_FTP, PR_SFTP, PR_HTTP),
                         [](const ::testing::TestParamInfo<EFtpWorkerProtocols>& info)
                         {
                             return info.param == PR_FTP    ? std::string("ftp")
                                    : info.param == PR_SFTP ? std::string("sftp")
                                                            : std::string("http");
                         });
}

namespace
{
// Words beyond a code in brackets, and not the text of code 0 (no error).
::testing::AssertionResult Readable(const std::string& text)
{
    // One letter anywhere is enough: "[7]" fails, "[7] refused" passes. The cast matters because
    // isalpha is undefined for negative values, which bytes of UTF-8 text can have where char is
    // signed.
    bool letters = false;
    for (const char c : text)
        letters = letters || std::isalpha(static_cast<unsigned char>(c)) != 0;
    if (letters && text.find("occurred: 0.") == std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not readable: [" << text << "]";
}
}

// Nobody listens, or a server on its way down takes the connection and
// drops it: every kind ends failed, with a reason in words.
TEST_P(RefusedConnection, EveryKindFailsWithAReadableReason)
{
    m_owner.SetCredentialsAnswer(true, "secret");
    // Both files exist before any upload runs, so a failure cannot be put down to a missing local
    // file.
    m_local.write("local.txt", "data");
    m_local.write("name.txt", "data");
    ClosingListener closing("");
    // The ports are settled once per test, so all ten kinds meet the same two servers, which makes
    // 20 runs for each protocol.
    const struct
    {
        const char* what;
        int port;
    } servers[] = {{"nobody listens", FreePort()}, {"closed at once", closing.Port()}};
    for (const auto& server : servers)
    {
        for (TaskType type : {TT_RDIR, TT_GET, TT_GETBUF, TT_PUTFILE, TT_PUTFILES, TT_MKDIR,
                              TT_RENAME, TT_REMOVEFILE, TT_REMOVEDIR_CONTENT, TT_CHMOD})
        {
            SCOPED_TRACE(std::string(server.what) + ", task type " + std::to_string(type));
            const Outcome outcome = Run(type, server.port);
            EXPECT_EQ(outcome.state, ST_ERROR);
            EXPECT_TRUE(Readable(outcome.failText));
        }
    }
}

// A task that failed without a code or with a code that has no text of its
// own still says something; one that did not fail says nothing, and asking
// it logs no error.
TEST(FailureTexts, AFailureAlwaysHasWordsAndASuccessNone)
{
    TestCommTasker owner;
    ServerInfo record;
    record.IDServer = 1;
    record.Protocol = PR_FTP;
    record.Url = "127.0.0.1";
    owner.SetServerRecord(record);
    // The state decides, not the code: code 0 must give words with ST_ERROR and an empty text with
    // ST_DONE.
    const struct
    {
        StateType state;
        int code;
        bool failed;
    } cases[] = {
        {ST_ERROR, 0, true}, {ST_ERROR, 10, true}, {ST_ERROR, 4, true},
        {ST_DONE, 0, false}, {ST_TRANSFERRING, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("state " + std::to_string(c.state) + " code " + std::to_string(c.code));
        std::unique_ptr<CommTaskerDat> task(
            owner.CreateTaskDat(TT_MKDIR, &record, nullptr, nullptr, -1));
        ASSERT_NE(task, nullptr);
        task->SetState(c.state);
        task->SetResultCode(c.code);
        // Starts after the setters, so it catches only what GetFailMessage itself logs.
        const transfertest::LogCapture log;
        const std::string text = task->GetFailMessage().utf8_string();
        if (c.failed)
        {
            EXPECT_TRUE(Readable(text));
        }
        else
        {
            EXPECT_EQ(text, "");
            EXPECT_EQ(log.Count("Message to user"), 0u);
        }
    }

    // The same for one job's reason.
    ftpWorkerMsg job(0, nullptr, OF_NONE);
    // The job has no text of its own during this loop, so the words must come from the code alone,
    // even for 0 and for the negative -1.
    for (const int code : {0, 10, -1})
    {
        job.m_curlResult = code;
        EXPECT_TRUE(Readable(CommTaskerDat::JobFailText(job).utf8_string())) << code;
    }
    // The code is still -1 from the last round. A text stored on the job wins over it and is
    // returned unchanged.
    job.m_resultText = wxS("[550] No such folder");
    EXPECT_EQ(CommTaskerDat::JobFailText(job).utf8_string(), "[550] No such folder");
}
