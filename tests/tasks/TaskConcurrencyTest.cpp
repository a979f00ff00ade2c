// The task queue under the threads the application gives it, over the rig's
// FTP servers: a task deleted from its own status callback (on the engine's
// worker) and from another thread at every stage of an upload, and the
// manager released from the main thread while an upload runs. Built into
// the sanitizer tree and the ThreadSanitizer tree alike.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "RigConfig.h"
#include "TempFolder.h"
#include "TestCommTasker.h"
#include "TestTime.h"
#include "TransferRig.h"

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Hears one task's notifications. Whatever begins after `Close()` is late:
// the owner had already let go of the task.
class Listener
{
public:
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // A notice that was on its way when the task was let go may still be
    // running here: it must not outlive us.
    ~Listener()
    {
        gf::test::waitUntil([this] { return m_inside.load() == 0; }, seconds(5));
    }

    // Runs in the status callback, outside the listener's lock.
    std::function<void(long taskId, int status)> onStatus;

    static void Status(long taskId, int status, void* data)
    {
        static_cast<Listener*>(data)->Heard(taskId, status, true);
    }
    static void Progress(long taskId, unsigned long, void* data)
    {
        static_cast<Listener*>(data)->Heard(taskId, 0, false);
    }

    void Attach(CommTaskerDat* task)
    {
        task->SetStatusCallback(&Listener::Status);
        task->SetProgressCallback(&Listener::Progress);
        task->SetUserParm(this);
    }

    void Close() { m_closed = true; }
    int Late() const { return m_late; }

    // Waits (bounded) until pred holds over (statuses, progress count).
    bool WaitFor(const std::function<bool(const std::vector<int>&, int)>& pred, milliseconds limit = seconds(60))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return pred(m_statuses, m_progress); });
    }

    std::vector<int> Statuses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statuses;
    }

private:
    void Heard(long taskId, int status, bool isStatus)
    {
        ++m_inside;
        if (m_closed)
            ++m_late;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (isStatus)
                m_statuses.push_back(status);
            else
                ++m_progress;
        }
        if (isStatus && onStatus)
            onStatus(taskId, status);
        // After the action, so a waiter sees its effect.
        m_changed.notify_all();
        --m_inside;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_statuses;
    int m_progress = 0;
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_late{0};
    std::atomic<int> m_inside{0};
};

StateType StateOf(CommTasker& owner, long taskId)
{
    std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
    CommTaskerDat* task = owner.GetList() != nullptr ? owner.GetList()->GetTask(taskId) : nullptr;
    return task != nullptr ? task->GetState() : ST_KILLED;
}

bool Listed(CommTasker& owner, long taskId)
{
    std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
    return owner.GetList() != nullptr && owner.GetList()->GetTask(taskId) != nullptr;
}

class TaskConcurrency : public ::testing::Test
{
protected:
    TaskConcurrency() : m_rig(gf::test::RigConfig::load()), m_local("gf-tasks-concurrency") {}

    void UseServer(const std::string& key)
    {
        m_server = &m_rig.server(key);
        m_folder.reset(new transfertest::ServerFolder(*m_server, "gf-tasks-concurrency"));
        ServerInfo record;
        record.IDServer = 5;
        record.Protocol = PR_FTP;
        record.Url = m_rig.host();
        record.port = m_server->port;
        record.ServerUser = m_rig.user();
        record.ServerPass = m_rig.password();
        record.PassiveMode = true;
        record.comment.clear();
        m_record = record;
        m_owner.SetServerRecord(record);
    }

    // The folder as the server names it, with a "/" at the end.
    wxString RemotePath() const
    {
        const std::string root = m_server->remoteRoot == "/" ? "" : m_server->remoteRoot;
        return wxString::FromUTF8(root + "/" + m_folder->name() + "/");
    }

    std::string Bytes(size_t index, size_t size) const
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + index * 13) % 26);
        return bytes;
    }

    // A started list upload of `count` local files of `size` bytes.
    long StartPutFiles(Listener& listener, size_t count, size_t size = 2048)
    {
        CommTaskerDat* task = m_owner.CreateTaskDat(TT_PUTFILES, &m_record, nullptr, nullptr, -1);
        if (task == nullptr)
            return 0;
        for (size_t i = 0; i < count; ++i)
        {
            const std::string name = "f" + std::to_string(i) + ".txt";
            m_local.write(name, Bytes(i, size));
            FtpFileInfo entry;
            entry.SetName(wxString::FromUTF8(name));
            entry.SetSize(size);
            task->GetFileInfoList().push_back(entry);
        }
        task->SetLocal(wxString::FromUTF8(m_local.path()), wxString());
        task->SetRemote(RemotePath(), wxString());
        listener.Attach(task);
        return m_owner.ExecTask(task) ? m_owner.GetLastTaskId() : 0;
    }

    // A started single upload of one local file.
    long StartPutFile(Listener& listener, const std::string& name, size_t size)
    {
        m_local.write(name, Bytes(99, size));
        CommTaskerDat* task = m_owner.CreateTaskDat(TT_PUTFILE, &m_record, nullptr, nullptr, -1);
        if (task == nullptr)
            return 0;
        task->SetLocal(wxString::FromUTF8(m_local.path()), wxString::FromUTF8(name));
        task->SetRemote(RemotePath(), wxString::FromUTF8(name));
        listener.Attach(task);
        return m_owner.ExecTask(task) ? m_owner.GetLastTaskId() : 0;
    }

    // How many of the list upload's files arrived; each that did must be whole.
    size_t ArrivedWhole(size_t count, size_t size = 2048)
    {
        size_t arrived = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const std::string bytes = gf::test::ReadFileBytes(m_folder->onDisk("f" + std::to_string(i) + ".txt"));
            if (bytes.empty())
                continue;
            ++arrived;
            EXPECT_EQ(bytes, Bytes(i, size)) << "file " << i << " arrived damaged";
        }
        return arrived;
    }

    // Release from the main thread returns without waiting for a transfer,
    // after which nothing reaches the owner, and the owner's shutdown joins
    // the worker.
    void ExpectCleanRelease(Listener& listener)
    {
        const Clock::time_point start = Clock::now();
        m_owner.Release();
        listener.Close();
        EXPECT_LT(Clock::now() - start, seconds(10)) << "Release waited for the transfer";
        EXPECT_EQ(m_owner.GetList(), nullptr);
        // Release waited for the reports that were running: none follows
        // while the cancelled jobs wind down.
        EXPECT_TRUE(m_owner.WaitEngineIdle()) << "the released jobs went on";
        EXPECT_EQ(listener.Late(), 0);

        const Clock::time_point stop = Clock::now();
        m_owner.Stop();
        EXPECT_LT(Clock::now() - stop, seconds(15)) << "the worker did not end";
        EXPECT_FALSE(m_owner.HasEngine());
        EXPECT_EQ(listener.Late(), 0);
    }

    // Deletes the task from another thread after the delay; then the task
    // is gone, its jobs have ended, and at most the notice that was on its
    // way when Delete ran came late.
    void DeleteFromAnotherThread(Listener& listener, long id, int delayMs)
    {
        std::thread other([&] {
            std::this_thread::sleep_for(milliseconds(delayMs));
            m_owner.GetList()->Delete(id);
            listener.Close();
        });
        other.join();
        EXPECT_FALSE(Listed(m_owner, id));
        EXPECT_TRUE(m_owner.WaitEngineIdle()) << "jobs of the deleted task went on";
        EXPECT_LE(listener.Late(), 1);
    }

    // The manager still works: a fresh upload runs to its end.
    void ExpectFreshUploadWorks()
    {
        Listener listener;
        const long id = StartPutFile(listener, "after.txt", 1000);
        ASSERT_NE(id, 0);
        EXPECT_TRUE(listener.WaitFor([](const std::vector<int>& s, int) {
            return !s.empty() && s.back() == -1;
        })) << "a later upload did not end";
        EXPECT_EQ(StateOf(m_owner, id), ST_DONE);
        EXPECT_EQ(gf::test::ReadFileBytes(m_folder->onDisk("after.txt")), Bytes(99, 1000));
        m_owner.GetList()->Delete(id);
    }

    gf::test::RigConfig m_rig;
    gf::test::TempFolder m_local;
    const gf::test::RigServer* m_server = nullptr;
    std::unique_ptr<transfertest::ServerFolder> m_folder;
    ServerInfo m_record;
    TestCommTasker m_owner;
};

TEST_F(TaskConcurrency, DeleteFromTheStatusCallbackOnTheWorker)
{
    UseServer("vsftpd");
    struct Case
    {
        const char* what;
        bool single;           // PUTFILE, else PUTFILES
        size_t files;
        bool waitForFinal;     // delete at the final notice, else at the first
    };
    static const Case cases[] = {
        {"list upload, at its final notice", false, 3, true},
        {"list upload, at its first item: the rest is cancelled", false, 8, false},
        {"single upload, at its item before the closing -1", true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Listener listener;
        std::atomic<bool> deleted{false};
        std::atomic<bool> wasFinal{false};
        listener.onStatus = [&](long taskId, int) {
            if (deleted)
                return;
            const bool final = StateOf(m_owner, taskId) > ST_TRANSFERRING;
            if (c.waitForFinal && !final)
                return;
            wasFinal = final;
            m_owner.GetList()->Delete(taskId);
            deleted = true;
            listener.Close();
        };
        const std::string single = std::string("single-") + (c.waitForFinal ? "f" : "i") + ".txt";
        const long id = c.single ? StartPutFile(listener, single, 3000) : StartPutFiles(listener, c.files);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(listener.WaitFor([&](const std::vector<int>&, int) { return deleted.load(); }))
            << "the status callback never deleted the task";
        EXPECT_FALSE(Listed(m_owner, id));
        EXPECT_TRUE(m_owner.WaitEngineIdle());
        EXPECT_EQ(listener.Late(), 0) << "a deleted task went on notifying";
        if (c.single)
        {
            EXPECT_TRUE(wasFinal);
            EXPECT_EQ(listener.Statuses().size(), 1u) << "no -1 after the task was deleted";
            EXPECT_EQ(gf::test::ReadFileBytes(m_folder->onDisk(single)), Bytes(99, 3000));
        }
        else if (c.waitForFinal)
        {
            EXPECT_EQ(ArrivedWhole(c.files), c.files);
        }
        else
        {
            // The first file is done; the worker's pause keeps the next
            // from starting before the cancel.
            EXPECT_LT(ArrivedWhole(c.files), c.files);
        }
    }
    ExpectFreshUploadWorks();
}

TEST_F(TaskConcurrency, DeleteFromAnotherThreadAtEveryStage)
{
    UseServer("vsftpd");
    const size_t files = 6;
    // From "still queuing" through a file's transfer to the pause between
    // files and the next file's start.
    static const int delaysMs[] = {0, 5, 40, 150, 260, 420};
    for (const int delay : delaysMs)
    {
        SCOPED_TRACE("delete after " + std::to_string(delay) + " ms");
        Listener listener;
        const long id = StartPutFiles(listener, files);
        ASSERT_NE(id, 0);
        DeleteFromAnotherThread(listener, id, delay);
        EXPECT_LT(ArrivedWhole(files), files);
        // Whatever the next round finds there is its own.
        for (size_t i = 0; i < files; ++i)
            std::remove(m_folder->onDisk("f" + std::to_string(i) + ".txt").c_str());
    }
    ExpectFreshUploadWorks();
}

TEST_F(TaskConcurrency, ReleaseWhileAFileIsOnItsWay)
{
    // 32 KiB/s: a file of 512 KiB takes 16 s, so the release comes mid-file.
    UseServer("ftpstub_throttle");
    Listener listener;
    const long id = StartPutFile(listener, "slow.bin", 512 * 1024);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(listener.WaitFor([](const std::vector<int>&, int progress) { return progress > 0; }, seconds(20)))
        << "no progress came";
    ASSERT_LT(StateOf(m_owner, id), ST_DONE);
    ExpectCleanRelease(listener);
}

TEST_F(TaskConcurrency, ReleaseBetweenTheFilesOfAListUpload)
{
    UseServer("vsftpd");
    const size_t files = 8;
    Listener listener;
    const long id = StartPutFiles(listener, files);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(listener.WaitFor([](const std::vector<int>& statuses, int) { return !statuses.empty(); }))
        << "no file was reported";
    ExpectCleanRelease(listener);
    // The queued files never left; those that did are whole.
    EXPECT_LT(ArrivedWhole(files), files);
}

// Folder downloads queue jobs of their own from the engine's worker while
// the task runs: deleting the task at any time, or releasing the manager
// mid-walk, leaves no job running and tells nothing more.
TEST_F(TaskConcurrency, FolderDownloadsDeletedOrReleasedMidWalk)
{
    UseServer("vsftpd");
    m_folder->makeFolder("tree");
    for (int f = 0; f < 3; ++f)
    {
        const std::string sub = "tree/s" + std::to_string(f);
        m_folder->makeFolder(sub);
        for (int i = 0; i < 4; ++i)
            m_folder->write(sub + "/f" + std::to_string(i) + ".txt", Bytes(i, 1500));
    }
    const auto start = [&](Listener& listener, const std::string& into) -> long {
        m_local.makeFolder(into);
        CommTaskerDat* task = m_owner.CreateTaskDat(TT_GETFILES, &m_record, nullptr, nullptr, -1);
        if (task == nullptr)
            return 0;
        FtpFileInfo entry;
        entry.Init(wxS("tree"), wxULongLongNative(0), wxDateTime::Now(), true, false, -1, false);
        task->GetFileInfoList().push_back(entry);
        task->SetRemote(RemotePath(), wxString());
        task->SetLocal(wxString::FromUTF8(m_local / into), wxString());
        listener.Attach(task);
        return m_owner.ExecTask(task) ? m_owner.GetLastTaskId() : 0;
    };
    static const int delaysMs[] = {0, 20, 120, 400};
    for (const int delay : delaysMs)
    {
        SCOPED_TRACE("delete after " + std::to_string(delay) + " ms");
        Listener listener;
        const long id = start(listener, "dl-" + std::to_string(delay));
        ASSERT_NE(id, 0);
        DeleteFromAnotherThread(listener, id, delay);
    }
    ExpectFreshUploadWorks();

    Listener listener;
    const long id = start(listener, "dl-release");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(listener.WaitFor([](const std::vector<int>&, int progress) { return progress > 0; },
                                 seconds(20)))
        << "no file of the walk got going";
    ExpectCleanRelease(listener);
}

}  // namespace
