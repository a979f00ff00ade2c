// Listing and upload tasks against the rig's real servers: what reaches the
// server, what the owner is told, and in which order.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerDat_PUTFILES.h"
#include "CommTaskerList.h"
#include "RigConfig.h"
#include "RigCurl.h"
#include "RigServers.h"
#include "TaskServerFixture.h"
#include "TestTime.h"
#include "TransferRig.h"

using namespace transfertest;

namespace
{
using namespace taskservers;

// The order matters: the web suite below picks nginx as entry 2 and the FTP suite picks vsftpd as
// entry 0, so a new server belongs at the end.
const Target kTransferTargets[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}, {"nginx", PR_HTTP}};

// Serves both as the source of an upload and as the expected result, so the bytes written locally
// are the ones compared on the server.
struct LocalFile
{
    std::string name;
    std::string bytes;
};

// The names cover a space, a two-byte UTF-8 character, a leading dot and a file of zero bytes. The
// upload test expects the item indices 0 to 3 literally, so a fifth file here needs a change there
// too.
std::vector<LocalFile> Tree()
{
    return {{"a b.txt", gf::test::testBytes(5000)},
            {"\xC3\xA9.txt", gf::test::testBytes(300) + "e"},
            {".hidden", "hidden"},
            {"empty.txt", ""}};
}

class TaskTransfers : public TaskServerTest
{
protected:
    // Where an upload goes, on disk; made by the server (DAV) or by us.
    struct UploadFolder
    {
        // Relative to the server's data root, in the form RemotePath takes; disk names the same
        // folder as an absolute path for reading the result back.
        std::string remote;
        std::string disk;
    };

    // Hands out plain strings while the folder object itself stays in m_folders or m_dav, so the
    // folder is held for the rest of the test and not just for this call.
    UploadFolder MakeUploadFolder(const std::string& prefix)
    {
        if (Web())
        {
            const std::string name = gf::test::uniqueName(prefix);
            // The code relies on a slash at both ends. With "/dav/" and the name "x", the remote
            // path becomes "dav/x" (the first slash cut off) and the disk path is the root
            // followed by "/dav/x".
            const std::string dav = m_server.extraString("dav_path");
            m_dav.emplace_back(new DavFolder(m_server.root + dav + name));
            return {dav.substr(1) + name, m_server.root + dav + name};
        }
        m_folders.emplace_back(new ServerFolder(m_server, prefix));
        return {m_folders.back()->name(), m_folders.back()->onDisk()};
    }

    // Takes the size from the given bytes, not from the disk, so a test can list a file that
    // cannot be read. This overload hides the inherited Entry, which is why the call inside names
    // the base class.
    FtpFileInfo Entry(const std::string& path, const std::string& bytes, bool folder = false)
    {
        return TaskServerTest::Entry(path, bytes.size(), folder);
    }

    // Runs a listing task of the folder, with extra option flags, to its
    // end: done, with one "dir" item. Its id, or 0 (and a failure).
    long ListFolder(const ServerFolder& folder, int extraFlags = 0)
    {
        CommTaskerDat* task = NewTask(TT_RDIR);
        if (task == nullptr)
        {
            ADD_FAILURE() << "no listing task";
            return 0;
        }
        task->SetRemote(RemotePath(folder.name()), wxString());
        // The flags are added to those the task already has; setting extraFlags alone would drop
        // the task's own options.
        task->SetFtpOptionFlags(task->GetFtpOptionFlags() | extraFlags);
        const long id = Run(task);
        if (id == 0)
            return 0;
        // Task needs the owner's mutex, taken here once Run has returned. It is released on
        // return, so a caller that looks at the task afterwards must lock again.
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat& done = Task(id);
        EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
        EXPECT_EQ(done.GetReadyItemCount(), 1u);
        // The expectation above does not stop the test, so this check keeps an empty result from
        // being read at index 0.
        if (done.GetReadyItemCount() != 0)
        {
            EXPECT_EQ(done.GetReadyItem(0)->GetType(), "dir");
            EXPECT_EQ(done.GetReadyItem(0)->Path(), RemotePath(folder.name()));
        }
        return id;
    }

    // Members of this class are destroyed before those of the base, so the rig and the task owner
    // still exist while these folders go away.
    std::vector<std::unique_ptr<ServerFolder>> m_folders;
    std::vector<std::unique_ptr<DavFolder>> m_dav;
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskTransfers, ::testing::ValuesIn(kTransferTargets), TargetName);

TEST_P(TaskTransfers, PutFilesStoresIdenticalBytesAndTellsOneAddItemPerFile)
{
    const UploadFolder up = MakeUploadFolder("tasks-putfiles");
    CommTaskerDat* task = NewTask(TT_PUTFILES);
    ASSERT_NE(task, nullptr);
    const std::vector<LocalFile> tree = Tree();
    // The entry carries the full local path that write returns, whereas the ready items checked
    // below carry the bare file name.
    for (const LocalFile& file : tree)
        task->GetFileInfoList().push_back(Entry(m_local.write(file.name, file.bytes), file.bytes));
    task->SetRemote(RemotePath(up.remote), wxString());

    const long id = Run(task);
    ASSERT_NE(id, 0);

    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of raw bytes; the file
    // name is enough to find the case.
    for (const LocalFile& file : tree)
        EXPECT_TRUE(ReadBytes(up.disk + "/" + file.name) == file.bytes) << file.name;

    // One notification per file, each an item index, the last in state 4.
    const std::vector<TaskRun::Note> notes = m_run.Notes(id);
    ASSERT_EQ(notes.size(), tree.size());
    // A set, because files may finish in any order. With exactly four notes and four different
    // indices, no file can have been told twice or missed.
    std::set<int> indices;
    for (const TaskRun::Note& note : notes)
        indices.insert(note.status);
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(notes.back().state, ST_DONE);

    ASSERT_EQ(done.GetReadyItemCount(), tree.size());
    for (size_t i = 0; i < done.GetReadyItemCount(); ++i)
    {
        const JobReadyInfo* item = done.GetReadyItem(i);
        EXPECT_EQ(item->GetType(), "add");
        const std::string name = Narrow(item->entry.GetName());
        // Items are matched by name since their order is not assumed to follow the tree. The
        // assertion after it must stop the test, or the end iterator would be dereferenced.
        const auto file = std::find_if(tree.begin(), tree.end(),
                                       [&](const LocalFile& f) { return f.name == name; });
        ASSERT_NE(file, tree.end()) << "unknown item name " << name;
        EXPECT_EQ(item->entry.GetSize().GetValue(), file->bytes.size()) << name;
    }
}

TEST_P(TaskTransfers, ListingGivesTheEntriesAndOneDirItem)
{
    ServerFolder folder(m_server, "tasks-rdir");
    folder.write("a b.txt", gf::test::testBytes(5000));
    folder.write("\xC3\xA9.txt", "12345");
    folder.write(".hidden", "h");
    folder.write("empty.txt", "");
    folder.makeFolder("sub");

    const long id = ListFolder(folder);
    ASSERT_NE(id, 0);

    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    const std::vector<TaskRun::Note> notes = m_run.Notes(id);
    ASSERT_EQ(notes.size(), 1u);
    // The status is the index of the ready item, and the single "dir" item that ListFolder checked
    // has index 0.
    EXPECT_EQ(notes[0].status, 0);

    // The pointers lead into the task's own list, so they hold just as long as the task and its
    // list stay unchanged; the lock above covers that time.
    std::map<std::string, const FtpFileInfo*> byName;
    for (const FtpFileInfo& entry : done.GetFileInfoList())
        byName[Narrow(entry.GetName())] = &entry;
    // These assertions come before the lookups because operator[] on a missing name would insert a
    // null pointer, which the next lines would then follow.
    ASSERT_EQ(byName.count("a b.txt"), 1u);
    ASSERT_EQ(byName.count("\xC3\xA9.txt"), 1u);
    ASSERT_EQ(byName.count("sub"), 1u);
    EXPECT_TRUE(byName["sub"]->IsFolder());
    EXPECT_FALSE(byName["a b.txt"]->IsFolder());
    if (!Web())
    {
        // Web index pages round their sizes; FTP and SFTP give them exactly.
        EXPECT_EQ(byName["a b.txt"]->GetSize().GetValue(), 5000u);
        EXPECT_EQ(byName["\xC3\xA9.txt"]->GetSize().GetValue(), 5u);
        EXPECT_EQ(byName.count(".hidden"), 0u) << "hidden files are off";
    }
}

// A listing holding one Latin-1 name was read as ISO-8859-1 as a whole:
// the folder view got "cafÃ©.txt" for every UTF-8 name, and the Latin-1
// file as its UTF-8 namesake. UTF-8 names now come with their own text,
// sizes and kinds; an entry whose name is not UTF-8 names nothing a
// request could reach: it is logged and left out, and the listing counts
// as incomplete.
class TaskListingOfNotUtf8Name : public TaskTransfers
{
};

// Three FTP servers and one SFTP server. The web server is left out, so the exact sizes checked
// below can be expected from each target.
const Target kListingTargets[] = {
    {"vsftpd", PR_FTP}, {"proftpd", PR_FTP}, {"pureftpd", PR_FTP}, {"sshd", PR_SFTP}};

INSTANTIATE_TEST_SUITE_P(Servers, TaskListingOfNotUtf8Name, ::testing::ValuesIn(kListingTargets),
                         TargetName);

TEST_P(TaskListingOfNotUtf8Name, ShowsEveryUtf8NameAsItsTextAndLeavesTheOthersOut)
{
    ServerFolder folder(m_server, "tasks-latin1");
    folder.write("a.txt", "A");
    folder.write("caf\xC3\xA9.txt", "UTF-8 text");
    // A lone E9 byte followed by a dot is not valid UTF-8. Read as ISO-8859-1 it gives the same
    // text as the name above, so the two files would collide if both were shown.
    folder.write("caf\xE9.txt", "Latin-1");
    folder.makeFolder("r\xC3\xA9p");
    folder.makeFolder("r\xE9p");

    // A task's options may carry the mark that a job's text is UTF-8 from
    // the start: the listing's own reading decides.
    for (const int flags : {0, int(OF_UTF8_TEXT)})
    {
        SCOPED_TRACE("extra option flags " + std::to_string(flags));
        // A new capture for each pass: the folder is listed twice, and the check for exactly one
        // log line per name would otherwise count both passes.
        LogCapture log;
        const long id = ListFolder(folder, flags);
        ASSERT_NE(id, 0);

        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat& done = Task(id);
        // ListFolder has already expected ST_DONE for this task, so names that are left out do not
        // turn the listing into a failed one.
        EXPECT_EQ(done.GetResultCode(), -1000);
        std::map<std::string, const FtpFileInfo*> byName;
        for (const FtpFileInfo& entry : done.GetFileInfoList())
            byName[Narrow(entry.GetName())] = &entry;
        std::set<std::string> names;
        for (const auto& entry : byName)
            names.insert(entry.first);
        EXPECT_EQ(names, (std::set<std::string>{"a.txt", "caf\xC3\xA9.txt", "r\xC3\xA9p"}));
        ASSERT_EQ(byName.count("caf\xC3\xA9.txt"), 1u);
        // The size tells the namesakes apart: "UTF-8 text" has 10 bytes, "Latin-1" has 7.
        EXPECT_EQ(byName["caf\xC3\xA9.txt"]->GetSize().GetValue(), 10u);
        EXPECT_FALSE(byName["caf\xC3\xA9.txt"]->IsFolder());
        ASSERT_EQ(byName.count("r\xC3\xA9p"), 1u);
        EXPECT_TRUE(byName["r\xC3\xA9p"]->IsFolder());
        // The log shows the left-out names decoded from ISO-8859-1, so the byte E9 appears there
        // as the UTF-8 pair C3 A9.
        for (const char* name : {"/caf\xC3\xA9.txt (shown as ISO-8859-1): its name is not UTF-8.",
                                 "/r\xC3\xA9p (shown as ISO-8859-1): its name is not UTF-8."})
        {
            EXPECT_EQ(log.Count(folder.name() + name), 1u) << name;
        }
    }
}

TEST_P(TaskTransfers, AnUnreadableMiddleFileFailsAloneAndTheTaskEndsInError)
{
    const UploadFolder up = MakeUploadFolder("tasks-unreadable");
    CommTaskerDat* task = NewTask(TT_PUTFILES);
    ASSERT_NE(task, nullptr);
    const std::string first = m_local.write("first.txt", "first bytes");
    // A link to nothing: unreadable also for root.
    const std::string broken = m_local.file("broken.txt");
    ASSERT_EQ(symlink(m_local.file("nothing-here").c_str(), broken.c_str()), 0);
    const std::string last = m_local.write("last.txt", "last bytes");
    task->GetFileInfoList().push_back(Entry(first, "first bytes"));
    // The entry claims 5 bytes although nothing can be opened. It sits between two good files, so
    // the last one arriving shows that the task went on after the failure.
    task->GetFileInfoList().push_back(Entry(broken, "12345"));
    task->GetFileInfoList().push_back(Entry(last, "last bytes"));
    task->SetRemote(RemotePath(up.remote), wxString());

    const long id = Run(task);
    ASSERT_NE(id, 0);
    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    EXPECT_EQ(ReadBytes(up.disk + "/first.txt"), "first bytes");
    EXPECT_EQ(ReadBytes(up.disk + "/last.txt"), "last bytes");
    EXPECT_FALSE(FileExists(up.disk + "/broken.txt"));
    EXPECT_EQ(done.GetState(), ST_ERROR);
    EXPECT_EQ(done.GetSevCode(), COMMTAS_ERROR);
    // The task's reason is the failed job's own text.
    const JobReadyInfo* failed = nullptr;
    // A failed job leaves a ready item as well, with its error code and text; it is found by name
    // because its position is not assumed.
    for (size_t i = 0; i < done.GetReadyItemCount(); ++i)
        if (done.GetReadyItem(i)->entry.GetName() == wxS("broken.txt"))
            failed = done.GetReadyItem(i);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->GetErrorCode(), 0);
    ASSERT_FALSE(failed->GetErrorDescription().empty());
    EXPECT_EQ(done.GetFailMessage(), failed->GetErrorDescription());
    EXPECT_EQ(m_run.Notes(id).back().state, ST_ERROR);
}

TEST_P(TaskTransfers, PutFileSendsAFileOrTheDataTextAndEndsWithMinusOne)
{
    const UploadFolder up = MakeUploadFolder("tasks-putfile");
    struct Case
    {
        // True sends the text set with SetData; false sends a file from the scratch folder.
        bool buffer;
        const char* remote;
        std::string bytes;
    };
    const Case cases[] = {{false, "from file.bin", gf::test::testBytes(70000)},
                          // Automatic mode sends a .txt as text: no line end here.
                          {true, "from buffer.txt", "buffer text \xC3\xA9"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remote);
        CommTaskerDat* task = NewTask(TT_PUTFILE);
        ASSERT_NE(task, nullptr);
        // A single-file task gets the remote file name as the second argument, where the PUTFILES
        // tests pass an empty string.
        task->SetRemote(RemotePath(up.remote), Utf8(c.remote));
        if (c.buffer)
            task->SetData(Utf8(c.bytes));
        else
        {
            // The local name differs from the remote one, so the name check at the end proves that
            // the ready item carries the remote name.
            m_local.write("source.bin", c.bytes);
            task->SetLocal(Utf8(m_local.path()), wxS("source.bin"));
        }
        const long id = Run(task);
        ASSERT_NE(id, 0);
        // The ready item's note comes after the state is final; -1 closes.
        ASSERT_TRUE(m_run.WaitLast(id));
        // Scoped to the loop body, so the mutex is free again before the next case runs its task.
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat& done = Task(id);
        EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
        EXPECT_EQ(ReadBytes(up.disk + "/" + c.remote), c.bytes);
        const std::vector<TaskRun::Note> notes = m_run.Notes(id);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].status, 0);
        EXPECT_EQ(notes[1].status, -1);
        ASSERT_EQ(done.GetReadyItemCount(), 1u);
        EXPECT_EQ(done.GetReadyItem(0)->GetType(), c.buffer ? "buffer" : "add");
        EXPECT_EQ(done.GetReadyItem(0)->entry.GetName(), Utf8(c.remote));
    }
}

TEST_P(TaskTransfers, DeleteFromTheStatusCallbackAtTheEndIsSafe)
{
    const UploadFolder up = MakeUploadFolder("tasks-delete");
    CommTaskerDat* task = NewTask(TT_PUTFILES);
    ASSERT_NE(task, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "f" + std::to_string(i);
        task->GetFileInfoList().push_back(Entry(m_local.write(name, name), name));
    }
    task->SetRemote(RemotePath(up.remote), wxString());
    // Set before the task starts, since a note may arrive before ExecTask returns. States from
    // ST_DONE upwards are taken as ended, so a failed upload would also be deleted here.
    m_run.OnNote([this](const TaskRun::Note& note) {
        if (note.state >= ST_DONE)
            m_owner.GetList()->Delete(note.task);
    });
    // Started directly and not through Run, because the task deletes itself from the list at its
    // end and the test needs just its id.
    ASSERT_TRUE(m_owner.ExecTask(task));
    const long id = m_owner.GetLastTaskId();
    ASSERT_TRUE(m_run.WaitEnd(id));
    EXPECT_EQ(m_owner.GetList()->GetTask(id), nullptr);
    EXPECT_EQ(ReadBytes(up.disk + "/f2"), "f2");
    // Nothing more is told of a deleted task, up to its last job's end.
    const size_t told = m_run.Notes(id).size();
    ASSERT_TRUE(m_owner.WaitEngineIdle()) << "the deleted task's jobs went on";
    EXPECT_EQ(m_run.Notes(id).size(), told);
}
}

namespace
{
// An own class gives an own suite name: its tests run for the targets instantiated below, and the
// tests of the base suite are not repeated.
class WebTaskTransfers : public TaskTransfers
{
};

INSTANTIATE_TEST_SUITE_P(Web, WebTaskTransfers, ::testing::Values(kTransferTargets[2]),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.key);
                         });

TEST_P(WebTaskTransfers, AFolderEntryFailsWithoutARequestAndTheFilesStillGo)
{
    const UploadFolder up = MakeUploadFolder("tasks-webfolder");
    m_local.makeFolder("folder entry");
    // The file inside gives a wrong descent into the folder something to send, which the search of
    // the transcript for "inside" would reveal.
    m_local.write("folder entry/inside.txt", "inside");
    const std::string file = m_local.write("beside.txt", "beside");
    CommTaskerDat* task = NewTask(TT_PUTFILES);
    ASSERT_NE(task, nullptr);
    task->GetFileInfoList().push_back(Entry(m_local.file("folder entry"), "", true));
    task->GetFileInfoList().push_back(Entry(file, "beside"));
    task->SetRemote(RemotePath(up.remote), wxString());
    // Marks the end of the transcript before the run, so the searches below see what was added
    // since and not older requests.
    const std::uintmax_t before = m_server.transcriptSize();

    const long id = Run(task);
    ASSERT_NE(id, 0);
    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    EXPECT_EQ(ReadBytes(up.disk + "/beside.txt"), "beside");
    EXPECT_EQ(done.GetState(), ST_ERROR);
    EXPECT_FALSE(done.GetFailMessage().empty());
    const std::string seen = m_server.transcriptSince(before);
    // The name is searched both percent-encoded and plain, since a request could carry the space
    // in either form.
    EXPECT_EQ(seen.find("folder%20entry"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("folder entry"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("inside"), std::string::npos) << seen;
}
}

namespace
{
// Bound to vsftpd through entry 0 of the target list; the slow-queuing test further down belongs
// to this suite too.
class FtpTaskTransfers : public TaskTransfers
{
};

INSTANTIATE_TEST_SUITE_P(Ftp, FtpTaskTransfers, ::testing::Values(kTransferTargets[0]),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.key);
                         });

TEST_P(FtpTaskTransfers, StopMidUploadSilencesTheTaskAndJoinsTheWorkerWhileTheLogIsOpen)
{
    const UploadFolder up = MakeUploadFolder("tasks-stop");
    const std::string big = m_local.file("big.bin");
    {
        FILE* out = fopen(big.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // Sets the length to 512 MiB (536870912 bytes) without writing any data, which is quick to
        // make yet large enough to be still uploading when Stop comes.
        ASSERT_EQ(ftruncate(fileno(out), 512L * 1024 * 1024), 0);
        fclose(out);
    }
    CommTaskerDat* task = NewTask(TT_PUTFILE);
    ASSERT_NE(task, nullptr);
    task->SetRemote(RemotePath(up.remote), wxS("big.bin"));
    task->SetLocal(Utf8(m_local.path()), wxS("big.bin"));
    // Must exist before the task starts and outlive Stop, because the check below looks for a line
    // logged during the shutdown.
    LogCapture log;
    ASSERT_TRUE(m_owner.ExecTask(task));
    const long id = m_owner.GetLastTaskId();
    // Makes sure that Stop meets a running transfer. Progress is reported apart from the notes,
    // which is why Notes can still be empty at the end.
    ASSERT_TRUE(m_run.WaitProgress(id, 2)) << "the upload never got going";

    const auto began = std::chrono::steady_clock::now();
    m_owner.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, gf::test::scaled(std::chrono::seconds(20)));
    EXPECT_FALSE(m_owner.HasEngine());
    EXPECT_TRUE(log.Contains("Killing threads")) << "the worker was not joined before the log closed";
    // Stop joined the workers: whatever the task told came before this.
    EXPECT_TRUE(m_run.Notes(id).empty()) << "a released task tells nothing";
}
}

namespace
{
// Queues each job only after the one before it has finished, as a slow
// caller thread would: every job ends while DoRequest is still queuing.
class SlowQueuingPutFiles : public CommTaskerDat_PUTFILES
{
public:
    using CommTaskerDat_PUTFILES::CommTaskerDat_PUTFILES;

    // Each job is counted after the base class has queued it, then the call blocks until as many
    // have finished. The mutex is taken anew for each look and not held in between. The result of
    // the wait is ignored, so after 30 seconds queuing simply goes on.
    void PostCreateJobMsg(CommTasker* manager) override
    {
        CommTaskerDat_PUTFILES::PostCreateJobMsg(manager);
        ++m_queued;
        gf::test::waitUntil(
            [&] {
                std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
                return GetFinishedJobCount() == m_queued;
            },
            std::chrono::seconds(30));
    }

private:
    // Compared with the task's finished count: after the first of three files both are 1, the
    // moment at which the task could take itself for complete.
    unsigned long m_queued = 0;
};

TEST_P(FtpTaskTransfers, JobsThatEndWhileTheTaskStillQueuesDoNotEndItEarly)
{
    const UploadFolder up = MakeUploadFolder("tasks-slowqueue");
    // Built by hand because the test needs this subclass; the record id and the recorder therefore
    // have to be set here before Run.
    auto* task = new SlowQueuingPutFiles(nullptr, nullptr);
    task->SetServer(1, -1);
    m_run.Watch(*task);
    for (const char* name : {"one", "two", "three"})
        task->GetFileInfoList().push_back(Entry(m_local.write(name, name), name));
    task->SetRemote(RemotePath(up.remote), wxString());
    const long id = Run(task);
    ASSERT_NE(id, 0);
    for (const char* name : {"one", "two", "three"})
        EXPECT_EQ(ReadBytes(up.disk + "/" + name), name);
    const std::vector<TaskRun::Note> notes = m_run.Notes(id);
    // Three item notes with the indices 0, 1 and 2, then the closing -1. Only that last one may
    // carry the final state.
    ASSERT_EQ(notes.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(notes[i].status, static_cast<int>(i));
        EXPECT_LT(notes[i].state, ST_DONE) << "ended before every job was queued";
    }
    EXPECT_EQ(notes[3].status, -1);
    EXPECT_EQ(notes[3].state, ST_DONE);
}
}
