// The zip task against the rig's FTP and SFTP servers: the archive it
// leaves (checked by unzip and Python's zipfile), names a server gives that
// must not leave the archive's folder, and an old archive that a cancel
// keeps.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CommTaskerList.h"
#include "TaskServerFixture.h"
#include "TempFolder.h"
#include "TransferRig.h"
#include "ZipArchiveCheck.h"

using namespace transfertest;
using taskservers::Narrow;
using taskservers::Target;

namespace
{
const Target kZipTargets[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}};

// A selected entry: a name ending in "/" is a folder.
struct Selected
{
    std::string name;
    size_t size;
};

class TaskZip : public taskservers::TaskServerTest
{
protected:
    // A watched zip task of entries below the remote folder, into the
    // scratch folder's archive.
    CommTaskerDat* NewZip(const std::string& remote, const std::vector<Selected>& selection)
    {
        CommTaskerDat* task = NewTask(TT_GETZIP);
        if (!task)
            return nullptr;
        for (const Selected& s : selection)
        {
            const bool folder = s.name.back() == '/';
            task->GetFileInfoList().push_back(
                Entry(folder ? s.name.substr(0, s.name.size() - 1) : s.name, s.size, folder));
        }
        task->SetRemote(RemotePath(remote), wxString());
        task->SetLocal(taskservers::Utf8(m_local.path()), wxS("docs.zip"));
        return task;
    }

    // Runs a task to its closing note; its id, or 0 when it did not start.
    long RunToEnd(CommTaskerDat* task)
    {
        const long id = Run(task);
        if (id != 0)
        {
            EXPECT_TRUE(m_run.WaitLast(id)) << "no closing note";
        }
        return id;
    }

    std::string Archive() const { return m_local.file("docs.zip"); }
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskZip, ::testing::ValuesIn(kZipTargets), taskservers::TargetName);

TEST_P(TaskZip, FilesAndAFolderBecomeOneArchiveThatReplacesTheOldOne)
{
    ServerFolder docs(m_server, "tasks-zip-docs");
    const std::map<std::string, std::string> files = {
        {"a.txt", gf::test::testBytes(5000)},
        {"sub/b.txt", gf::test::testBytes(70000)},
        {"\xC3\xA9.txt", "e acute"},
    };
    docs.makeFolder("sub");
    for (const auto& file : files)
        docs.write(file.first, file.second);
    m_local.write("docs.zip", "an old archive");
    LogCapture log;

    CommTaskerDat* task = NewZip(docs.name(), {{"a.txt", 5000}, {"sub/", 0}, {"\xC3\xA9.txt", 7}});
    ASSERT_NE(task, nullptr);
    const long id = RunToEnd(task);
    ASSERT_NE(id, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat& done = Task(id);
        EXPECT_EQ(done.GetState(), ST_DONE) << Narrow(done.GetFailMessage());
        EXPECT_EQ(done.GetSevCode(), COMMTAS_NONE);
    }
    std::string output;
    EXPECT_TRUE(ziptest::UnzipTestPasses(Archive(), &output)) << output;
    const std::vector<std::string> listed = ziptest::UnzipNames(Archive());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"a.txt", "sub/", "sub/b.txt", "\xC3\xA9.txt"}));
    EXPECT_EQ(listed.size(), 4u);

    std::map<std::string, ziptest::ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(ziptest::ReadZip(Archive(), &entries, &error)) << error;
    for (const auto& entry : entries)
        EXPECT_TRUE(entry.second.utf8Flag) << entry.first;
    for (const auto& file : files)
    {
        ASSERT_EQ(entries.count(file.first), 1u) << file.first;
        EXPECT_TRUE(entries[file.first].bytes == file.second) << file.first;
    }
    // Nothing of the build beside the archive.
    EXPECT_EQ(ziptest::FolderNames(m_local.path()), std::vector<std::string>{"docs.zip"});

    // The first start moves the task on, the last job's end closes it.
    const std::vector<TaskRun::Note> notes = m_run.Notes(id);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().status, -1);
    EXPECT_GE(notes.front().state, ST_TRANSFERRING);
    EXPECT_EQ(notes.back().state, ST_DONE);
    // The root URL holds the login: never in the log.
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_FALSE(log.Contains(m_rig.password()));
}

TEST_P(TaskZip, ServerNamesThatCouldLeaveTheFolderAreLeftOutWithAWarning)
{
    ServerFolder docs(m_server, "tasks-zip-hostile");
    docs.makeFolder("h");
    docs.write("ok.txt", "ok");
    docs.write("..\\top.txt", "top");
    docs.write("h/ok2.txt", "ok2");
    docs.write("h/c\\..\\..\\evil.txt", "evil");
    docs.write("h/a\\b.txt", "ab");
    LogCapture log;

    CommTaskerDat* task = NewZip(docs.name(), {{"ok.txt", 2}, {"..\\top.txt", 3}, {"h/", 0}});
    ASSERT_NE(task, nullptr);
    const long id = RunToEnd(task);
    ASSERT_NE(id, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        CommTaskerDat& done = Task(id);
        EXPECT_EQ(done.GetState(), ST_DONE_WARNING) << Narrow(done.GetFailMessage());
        EXPECT_EQ(done.GetSevCode(), COMMTAS_WARNING);
        const std::string said = Narrow(done.GetFailMessage());
        for (const char* name : {"..\\top.txt", "h/c\\..\\..\\evil.txt", "h/a\\b.txt"})
            EXPECT_NE(said.find(name), std::string::npos) << said;
        EXPECT_EQ(said.find(m_rig.password()), std::string::npos);
    }
    const std::vector<std::string> listed = ziptest::UnzipNames(Archive());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"ok.txt", "h/", "h/ok2.txt"}));

    // Unpacked, everything stays inside the folder it is unpacked into.
    gf::test::TempFolder unpack("gf-zip-unpack");
    unpack.makeFolder("into");
    const gf::test::RunResult run = gf::test::runProgram(
        {"/usr/bin/unzip", "-q", Archive(), "-d", unpack.file("into")}, {"LC_ALL=C.UTF-8"});
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.out << run.err;
    EXPECT_EQ(ziptest::FolderNames(unpack.path()), std::vector<std::string>{"into"});
    EXPECT_EQ(ziptest::FolderNames(unpack.file("into")), (std::vector<std::string>{"h", "ok.txt"}));
    EXPECT_EQ(ziptest::FolderNames(unpack.file("into/h")), std::vector<std::string>{"ok2.txt"});
    EXPECT_FALSE(log.Contains(m_rig.password()));
}

TEST_P(TaskZip, ACancelKeepsTheOldArchiveAndLeavesNothingBeside)
{
    ServerFolder docs(m_server, "tasks-zip-cancel");
    std::vector<Selected> selection;
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".bin";
        docs.write(name, gf::test::testBytes(20000));
        selection.push_back({name, 20000});
    }
    const std::string old = "an old archive";
    m_local.write("docs.zip", old);
    LogCapture log;
    CommTaskerDat* task = NewZip(docs.name(), selection);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(m_owner.ExecTask(task));
    const long id = m_owner.GetLastTaskId();
    // Each job waits its pause before it starts: the cancel meets queued jobs.
    ASSERT_TRUE(m_run.WaitFirst(id)) << "no job started";
    m_owner.GetList()->Cancel(id);
    EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
    EXPECT_EQ(ziptest::FolderNames(m_local.path()), std::vector<std::string>{"docs.zip"});
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        EXPECT_EQ(Task(id).GetState(), ST_KILLED);
    }
    // Whatever was running when the cancel came writes nothing either, and
    // a refused hand-over is logged without the login.
    ASSERT_TRUE(m_owner.WaitEngineIdle()) << "the cancelled jobs went on";
    EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
    EXPECT_EQ(ziptest::FolderNames(m_local.path()), std::vector<std::string>{"docs.zip"});
    EXPECT_FALSE(log.Contains(m_rig.password()));
}

TEST_P(TaskZip, ATaskWhoseEveryFileFailsKeepsTheOldArchive)
{
    ServerFolder docs(m_server, "tasks-zip-missing");
    const std::string old = "an old archive";
    m_local.write("docs.zip", old);
    CommTaskerDat* task = NewZip(docs.name(), {{"gone-a.txt", 10}, {"gone-b.txt", 10}});
    ASSERT_NE(task, nullptr);
    const long id = RunToEnd(task);
    ASSERT_NE(id, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        EXPECT_EQ(Task(id).GetState(), ST_ERROR);
    }
    EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
    EXPECT_EQ(ziptest::FolderNames(m_local.path()), std::vector<std::string>{"docs.zip"});
}

} // namespace
