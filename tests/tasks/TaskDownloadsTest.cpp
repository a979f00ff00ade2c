// Download tasks against the rig's real servers: what lands on disk or in
// memory, what the owner is told, and what a refused list leaves behind.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerList.h"
#include "TaskServerFixture.h"
#include "TransferRig.h"

using namespace transfertest;

namespace
{
namespace fs = std::filesystem;
using namespace taskservers;

// Every file and folder below root (links left out), with the bytes of
// each file; folders map to "/".
std::map<std::string, std::string> TreeOf(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.is_symlink())
            continue;
        const std::string relative = fs::relative(entry.path(), root).string();
        tree[relative] = entry.is_directory() ? "/" : ReadBytes(entry.path().string());
    }
    return tree;
}

class TaskDownloads : public TaskServerTest
{
};

const Target kAll[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}, {"nginx", PR_HTTP}};
const Target kFileServers[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}};

INSTANTIATE_TEST_SUITE_P(Servers, TaskDownloads, ::testing::ValuesIn(kAll), TargetName);

// One file into a local file (the local name picks it) and into memory
// (no local target: the bytes become the task's data text); -1 closes.
TEST_P(TaskDownloads, GetFetchesOneFileIntoAFileOrIntoMemory)
{
    ServerFolder folder(m_server, "tasks-get");
    const std::string bytes = gf::test::testBytes(70000);
    folder.write("one file.bin", bytes);
    folder.write("note.txt", "note \xC3\xA9");
    struct Case
    {
        const char* remote;
        bool memory;
        std::string expected;
    };
    const Case cases[] = {{"one file.bin", false, bytes}, {"note.txt", true, "note \xC3\xA9"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remote);
        CommTaskerDat* task = NewTask(TT_GET);
        ASSERT_NE(task, nullptr);
        task->SetRemote(RemotePath(folder.name()), Utf8(c.remote));
        if (!c.memory)
            task->SetLocal(Utf8(m_local.path()), wxS("local copy.bin"));
        const long id = Run(task);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(m_run.WaitLast(id));
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat& done = Task(id);
        EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
        EXPECT_EQ(done.GetTaskType(), TT_GET);
        if (c.memory)
            EXPECT_EQ(Narrow(done.GetData()), c.expected);
        else
            EXPECT_TRUE(ReadBytes(m_local.file("local copy.bin")) == c.expected);
        const std::vector<TaskRun::Note> notes = m_run.Notes(id);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].status, -1);
    }
}

class FileServerDownloads : public TaskDownloads
{
};

INSTANTIATE_TEST_SUITE_P(Servers, FileServerDownloads, ::testing::ValuesIn(kFileServers),
                         TargetName);

TEST_P(FileServerDownloads, GetOfAMissingFileEndsWithTheCouldNotOpenText)
{
    ServerFolder folder(m_server, "tasks-get-missing");
    CommTaskerDat* task = NewTask(TT_GET);
    ASSERT_NE(task, nullptr);
    task->SetRemote(RemotePath(folder.name()), wxS("not-there.txt"));
    task->SetLocal(Utf8(m_local.path()), wxS("not-there.txt"));
    const long id = Run(task);
    ASSERT_NE(id, 0);
    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    EXPECT_EQ(done.GetState(), ST_ERROR);
    EXPECT_EQ(done.GetResultCode(), 78);
    const std::string text = Narrow(done.GetFailMessage());
    EXPECT_EQ(text.rfind("Connected, but could not open \"" + Narrow(RemotePath(folder.name())), 0),
              0u)
        << text;
}

// Files, an empty file and a folder holding a folder and a link: the
// local tree equals the server's without the link, and each entry gives
// one "add" item, the folder's with the folder mark.
TEST_P(FileServerDownloads, GetFilesCopiesFilesAndANestedFolderWithOneItemPerEntry)
{
    ServerFolder folder(m_server, "tasks-getfiles");
    const std::string big = gf::test::testBytes(5000);
    folder.write("a b.txt", big);
    folder.write("\xC3\xA9.txt", "accent");
    folder.write("empty.txt", "");
    folder.makeFolder("sub");
    folder.write("sub/b.txt", "bee");
    folder.makeFolder("sub/deeper");
    folder.write("sub/deeper/c.txt", "sea");
    ASSERT_EQ(symlink("b.txt", folder.onDisk("sub/link").c_str()), 0);

    CommTaskerDat* task = NewTask(TT_GETFILES);
    ASSERT_NE(task, nullptr);
    task->GetFileInfoList() = {Entry("a b.txt", big.size()), Entry("\xC3\xA9.txt", 6),
                               Entry("empty.txt", 0), Entry("sub", 0, true)};
    task->SetRemote(RemotePath(folder.name()), wxString());
    task->SetLocal(Utf8(m_local.path()), wxString());
    const long id = Run(task);
    ASSERT_NE(id, 0);

    std::map<std::string, std::string> expected = TreeOf(folder.onDisk());
    EXPECT_EQ(expected.count("sub/link"), 0u);
    EXPECT_EQ(TreeOf(m_local.path()), expected);

    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
    EXPECT_EQ(done.GetTaskType(), TT_GETFILES);
    std::map<std::string, const JobReadyInfo*> items;
    for (size_t i = 0; i < done.GetReadyItemCount(); ++i)
    {
        const JobReadyInfo* item = done.GetReadyItem(i);
        EXPECT_EQ(item->GetType(), "add");
        EXPECT_EQ(item->GetErrorCode(), 0);
        EXPECT_TRUE(items.emplace(Narrow(item->entry.GetName()), item).second)
            << "two items for " << Narrow(item->entry.GetName());
    }
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items["a b.txt"]->entry.GetSize().GetValue(), big.size());
    EXPECT_EQ(items["\xC3\xA9.txt"]->entry.GetSize().GetValue(), 6u);
    ASSERT_EQ(items.count("sub"), 1u);
    EXPECT_EQ(items["sub"]->entry.GetPerms(), wxS("d---------"));
    EXPECT_EQ(items["a b.txt"]->Path() + wxS("/"), Utf8(m_local.path() + "/"));
    EXPECT_GE(m_run.Notes(id).back().state, ST_DONE);
}

// Names below the task's folder: each is fetched from its own folder and
// its item is its own job's, whatever the other entries are called.
TEST_P(FileServerDownloads, EntriesWithFolderPartsComeFromTheirFoldersWithTheirOwnItems)
{
    ServerFolder folder(m_server, "tasks-getfiles-parts");
    folder.makeFolder("one");
    folder.makeFolder("two");
    folder.write("one/a.txt", "from one");
    folder.write("two/b.txt", "from two");
    folder.write("b.txt", "top level b");
    CommTaskerDat* task = NewTask(TT_GETFILES);
    ASSERT_NE(task, nullptr);
    task->GetFileInfoList() = {Entry("one/a.txt", 8), Entry("two/b.txt", 8)};
    task->SetRemote(RemotePath(folder.name()), wxString());
    task->SetLocal(Utf8(m_local.path()), wxString());
    const long id = Run(task);
    ASSERT_NE(id, 0);
    EXPECT_EQ(ReadBytes(m_local.file("a.txt")), "from one");
    EXPECT_EQ(ReadBytes(m_local.file("b.txt")), "from two");
    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerDat& done = Task(id);
    EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
    ASSERT_EQ(done.GetReadyItemCount(), 2u);
    EXPECT_NE(done.GetReadyItem(0)->GetJobNum(), done.GetReadyItem(1)->GetJobNum());
    std::set<std::string> names;
    for (size_t i = 0; i < 2; ++i)
        names.insert(Narrow(done.GetReadyItem(i)->entry.GetName()));
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
}

// A link anywhere in the list refuses the whole task at the start.
TEST_P(FileServerDownloads, ALinkInTheListRefusesTheTaskAndNothingIsFetched)
{
    ServerFolder folder(m_server, "tasks-getfiles-link");
    folder.write("a b.txt", "first");
    ASSERT_EQ(symlink("a b.txt", folder.onDisk("link").c_str()), 0);
    folder.write("c.txt", "third");
    CommTaskerDat* task = NewTask(TT_GETFILES);
    ASSERT_NE(task, nullptr);
    FtpFileInfo link = Entry("link", 7);
    link.SetPerms(wxS("lrwxrwxrwx"));
    task->GetFileInfoList() = {Entry("a b.txt", 5), link, Entry("c.txt", 5)};
    task->SetRemote(RemotePath(folder.name()), wxString());
    task->SetLocal(Utf8(m_local.path()), wxString());
    const std::uintmax_t before = m_server.transcriptSize();

    EXPECT_FALSE(m_owner.ExecTask(task));
    wxString text;
    m_owner.GetExecResult(&text);
    EXPECT_EQ(Narrow(text).rfind("Downloading of symbolic links is not supported.", 0), 0u)
        << Narrow(text);
    ASSERT_TRUE(m_owner.WaitEngineIdle()) << "a refused task's jobs ran";
    EXPECT_TRUE(fs::is_empty(m_local.path()));
    EXPECT_EQ(m_server.sessionSince(before, folder.name()).find("a b.txt"), std::string::npos);
    EXPECT_EQ(m_owner.GetList()->GetCount(), 0u);
}
}
