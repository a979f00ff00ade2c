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
#include "RigConfig.h"
#include "RigCurl.h"
#include "TempFolder.h"
#include "TransferRig.h"
#include "ZipArchiveCheck.h"
#include "ZipTaskRig.h"

using namespace transfertest;
using gf::test::RigConfig;
using ziptest::ZipSelection;
using ziptest::ZipTarget;

namespace
{
const ZipTarget kTargets[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}};

std::string Narrow(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

class TaskZip : public ::testing::TestWithParam<ZipTarget>
{
protected:
    TaskZip() : m_rigConfig(RigConfig::load()), m_rig(m_rigConfig, GetParam()) {}

    // Runs a task to its closing note; its id, or 0 when it did not start.
    long RunToEnd(CommTaskerDat* task)
    {
        if (!m_rig.Owner().ExecTask(task))
        {
            wxString text;
            ADD_FAILURE() << "not started: " << m_rig.Owner().GetExecResult(&text) << " "
                          << Narrow(text);
            return 0;
        }
        const long id = m_rig.Owner().GetLastTaskId();
        EXPECT_TRUE(m_rig.Run().WaitLast(id)) << "no end was notified";
        return id;
    }

    CommTaskerDat& Task(long id)
    {
        CommTaskerDat* task = m_rig.Owner().GetList()->GetTask(id);
        if (!task)
            throw std::runtime_error("task not listed");
        return *task;
    }

    std::string Archive() const { return m_local.file("docs.zip"); }

    RigConfig m_rigConfig;
    ziptest::ZipTaskRig m_rig;
    gf::test::TempFolder m_local{"gf-zip-task"};
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskZip, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<ZipTarget>& info) {
                             return std::string(info.param.key);
                         });

TEST_P(TaskZip, FilesAndAFolderBecomeOneArchiveThatReplacesTheOldOne)
{
    ServerFolder docs(m_rig.Server(), "tasks-zip-docs");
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

    CommTaskerDat* task = m_rig.NewTask(docs.name(),
                                        {{"a.txt", 5000}, {"sub/", 0}, {"\xC3\xA9.txt", 7}},
                                        m_local.path(), "docs.zip");
    ASSERT_NE(task, nullptr);
    const long id = RunToEnd(task);
    ASSERT_NE(id, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_rig.Owner().Mutex());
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
    const std::vector<TaskRun::Note> notes = m_rig.Run().Notes(id);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().status, -1);
    EXPECT_GE(notes.front().state, ST_TRANSFERRING);
    EXPECT_EQ(notes.back().state, ST_DONE);
    // The root URL holds the login: never in the log.
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_FALSE(log.Contains(m_rigConfig.password()));
}

TEST_P(TaskZip, ServerNamesThatCouldLeaveTheFolderAreLeftOutWithAWarning)
{
    ServerFolder docs(m_rig.Server(), "tasks-zip-hostile");
    docs.makeFolder("h");
    docs.write("ok.txt", "ok");
    docs.write("..\\top.txt", "top");
    docs.write("h/ok2.txt", "ok2");
    docs.write("h/c\\..\\..\\evil.txt", "evil");
    docs.write("h/a\\b.txt", "ab");
    LogCapture log;

    CommTaskerDat* task = m_rig.NewTask(docs.name(), {{"ok.txt", 2}, {"..\\top.txt", 3}, {"h/", 0}},
                                        m_local.path(), "docs.zip");
    ASSERT_NE(task, nullptr);
    const long id = RunToEnd(task);
    ASSERT_NE(id, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_rig.Owner().Mutex());
        CommTaskerDat& done = Task(id);
        EXPECT_EQ(done.GetState(), ST_DONE_WARNING) << Narrow(done.GetFailMessage());
        EXPECT_EQ(done.GetSevCode(), COMMTAS_WARNING);
        const std::string said = Narrow(done.GetFailMessage());
        for (const char* name : {"..\\top.txt", "h/c\\..\\..\\evil.txt", "h/a\\b.txt"})
            EXPECT_NE(said.find(name), std::string::npos) << said;
        EXPECT_EQ(said.find(m_rigConfig.password()), std::string::npos);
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
    EXPECT_FALSE(log.Contains(m_rigConfig.password()));
}

TEST_P(TaskZip, ACancelKeepsTheOldArchiveAndLeavesNothingBeside)
{
    ServerFolder docs(m_rig.Server(), "tasks-zip-cancel");
    std::vector<ZipSelection> selection;
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".bin";
        docs.write(name, gf::test::testBytes(20000));
        selection.push_back({name, 20000});
    }
    const std::string old = "an old archive";
    m_local.write("docs.zip", old);
    CommTaskerDat* task = m_rig.NewTask(docs.name(), selection, m_local.path(), "docs.zip");
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(m_rig.Owner().ExecTask(task));
    const long id = m_rig.Owner().GetLastTaskId();
    // Each job waits its pause before it starts: the cancel meets queued jobs.
    const auto began = std::chrono::steady_clock::now();
    while (m_rig.Run().Notes(id).empty() &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(m_rig.Run().Notes(id).empty()) << "no job started";
    m_rig.Owner().GetList()->Cancel(id);
    EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
    EXPECT_EQ(ziptest::FolderNames(m_local.path()), std::vector<std::string>{"docs.zip"});
    {
        std::lock_guard<std::recursive_mutex> lock(m_rig.Owner().Mutex());
        EXPECT_EQ(Task(id).GetState(), ST_KILLED);
    }
    // Whatever was running when the cancel came writes nothing either.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
    EXPECT_EQ(ziptest::FolderNames(m_local.path()), std::vector<std::string>{"docs.zip"});
}

} // namespace
