// Removal, new folder, permission and rename tasks against the rig's vsftpd
// and sshd: what they do on disk, and what the owner is told. Every folder
// a test works in is its own, made below the server's data root.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerList.h"
#include "RigCurl.h"
#include "TaskServerFixture.h"
#include "TransferRig.h"

using namespace transfertest;

namespace
{
using taskservers::Target;
using taskservers::Utf8;

const Target kOpsTargets[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}};

bool IsFolder(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// What a task left: its state, texts and items, read at its end.
struct Outcome
{
    StateType state = ST_PAUSED;
    std::string failText;
    std::vector<std::string> types;
    std::vector<std::string> names;
    std::vector<std::string> orgNames;
    std::vector<std::string> perms;
    std::vector<TaskRun::Note> notes;
    std::vector<std::string> listed;  // the task's own entries
};

class TaskOps : public taskservers::TaskServerTest
{
protected:
    // A task on name in folder.
    CommTaskerDat* NewTask(TaskType type, const std::string& folder, const std::string& name)
    {
        CommTaskerDat* task = TaskServerTest::NewTask(type);
        if (task)
            task->SetRemote(RemotePath(folder), Utf8(name));
        return task;
    }

    // Runs the task to its end.
    Outcome Run(CommTaskerDat* task)
    {
        Outcome outcome;
        const long id = TaskServerTest::Run(task);
        if (id == 0)
            return outcome;
        std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
        const CommTaskerDat* done = m_owner.GetList()->GetTask(id);
        if (!done)
        {
            ADD_FAILURE() << "task not listed";
            return outcome;
        }
        outcome.state = done->GetState();
        outcome.failText = const_cast<CommTaskerDat*>(done)->GetFailMessage().utf8_string();
        for (size_t i = 0; i < done->GetReadyItemCount(); ++i)
        {
            const JobReadyInfo* item = done->GetReadyItem(i);
            outcome.types.push_back(item->GetType());
            outcome.names.push_back(item->entry.GetName().utf8_string());
            outcome.orgNames.push_back(item->GetOrgName().utf8_string());
            outcome.perms.push_back(item->entry.GetPerms().utf8_string());
        }
        outcome.notes = m_run.Notes(id);
        for (const FtpFileInfo& entry : done->GetFileInfoList())
            outcome.listed.push_back(entry.GetName().utf8_string());
        return outcome;
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskOps, ::testing::ValuesIn(kOpsTargets), taskservers::TargetName);

// The one note of a task that ended well: its item's index in a final state.
void ExpectOneItemNote(const Outcome& outcome, StateType state)
{
    ASSERT_EQ(outcome.notes.size(), 1u);
    EXPECT_EQ(outcome.notes[0].status, 0);
    EXPECT_EQ(outcome.notes[0].state, state);
}
}

TEST_P(TaskOps, RemovingAFolderTakesItsWholeTreeButNotWhatALinkPointsAt)
{
    ServerFolder folder(m_server, "tasks-ops-rmdir");
    folder.makeFolder("doomed");
    folder.makeFolder("doomed/sub");
    folder.write("doomed/a b.txt", gf::test::testBytes(3000));
    folder.write("doomed/\xC3\xA9.txt", "e");
    folder.write("doomed/sub/b.txt", "b");
    folder.write("doomed/empty.txt", "");
    folder.makeFolder("outside");
    folder.write("outside/kept.txt", "kept");
    ASSERT_EQ(symlink(folder.onDisk("outside").c_str(), folder.onDisk("doomed/link").c_str()), 0);
    folder.write("neighbour.txt", "n");

    const Outcome outcome = Run(NewTask(TT_REMOVEDIR_CONTENT, folder.name(), "doomed"));
    EXPECT_EQ(outcome.state, ST_DONE) << outcome.failText;
    EXPECT_FALSE(Exists(folder.onDisk("doomed")));
    EXPECT_EQ(ReadBytes(folder.onDisk("outside/kept.txt")), "kept");
    EXPECT_EQ(ReadBytes(folder.onDisk("neighbour.txt")), "n");
    ExpectOneItemNote(outcome, ST_DONE);
    EXPECT_EQ(outcome.types, std::vector<std::string>{"del"});
    EXPECT_EQ(outcome.orgNames, std::vector<std::string>{"doomed"});
    EXPECT_EQ(outcome.perms, std::vector<std::string>{"d---------"});
}

TEST_P(TaskOps, RemovingAFileLeavesItsNeighbours)
{
    ServerFolder folder(m_server, "tasks-ops-rm");
    folder.write("a b.txt", "a");
    folder.write("b.txt", "b");

    const Outcome outcome = Run(NewTask(TT_REMOVEFILE, folder.name(), "a b.txt"));
    EXPECT_EQ(outcome.state, ST_DONE) << outcome.failText;
    EXPECT_FALSE(Exists(folder.onDisk("a b.txt")));
    EXPECT_EQ(ReadBytes(folder.onDisk("b.txt")), "b");
    ExpectOneItemNote(outcome, ST_DONE);
    EXPECT_EQ(outcome.types, std::vector<std::string>{"del"});
    EXPECT_EQ(outcome.orgNames, std::vector<std::string>{"a b.txt"});
}

TEST_P(TaskOps, RefusedChangesFailWithTheirReasonAndNoItem)
{
    ServerFolder folder(m_server, "tasks-ops-refused");
    folder.makeFolder("dir");
    folder.write("dir/inside.txt", "i");
    struct Case
    {
        TaskType type;
        const char* folder;
        const char* name;
        const char* perms;
    };
    const Case cases[] = {
        {TT_REMOVEFILE, "", "missing.txt", ""},
        {TT_REMOVEFILE, "", "dir", ""},
        {TT_REMOVEDIR_CONTENT, "", "missing", ""},
        {TT_MKDIR, "/no-such-parent", "new", ""},
        {TT_CHMOD, "", "missing.html", "644"},
        {TT_RENAME, "", "y.html", ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        CommTaskerDat* task = NewTask(c.type, folder.name() + c.folder, c.name);
        ASSERT_NE(task, nullptr);
        task->SetRemotePerms(Utf8(c.perms));
        task->SetLocalName(wxS("missing.html"));
        const Outcome outcome = Run(task);
        EXPECT_EQ(outcome.state, ST_ERROR) << "case " << i;
        EXPECT_FALSE(outcome.failText.empty()) << "case " << i;
        EXPECT_TRUE(outcome.types.empty()) << "case " << i;
        ASSERT_EQ(outcome.notes.size(), 1u) << "case " << i;
        EXPECT_EQ(outcome.notes[0].status, -1) << "case " << i;
    }
    EXPECT_EQ(ReadBytes(folder.onDisk("dir/inside.txt")), "i");
    EXPECT_FALSE(Exists(folder.onDisk("y.html")));
}

TEST_P(TaskOps, ANewFolderIsMadeOnceAndThenOnlyWarnedAbout)
{
    ServerFolder folder(m_server, "tasks-ops-mkdir");
    const std::string name = "new \xC3\xA9";

    const Outcome made = Run(NewTask(TT_MKDIR, folder.name(), name));
    EXPECT_EQ(made.state, ST_DONE) << made.failText;
    EXPECT_TRUE(IsFolder(folder.onDisk(name)));
    ExpectOneItemNote(made, ST_DONE);
    EXPECT_EQ(made.types, std::vector<std::string>{"add"});
    EXPECT_EQ(made.names, std::vector<std::string>{name});

    const Outcome again = Run(NewTask(TT_MKDIR, folder.name(), name));
    EXPECT_EQ(again.state, ST_DONE_WARNING);
    EXPECT_EQ(again.failText, "Directory already exists.");
    ExpectOneItemNote(again, ST_DONE_WARNING);
    EXPECT_EQ(again.types, std::vector<std::string>{"warning"});
    EXPECT_TRUE(IsFolder(folder.onDisk(name)));
}

TEST_P(TaskOps, ChmodSetsTheModeOnDisk)
{
    ServerFolder folder(m_server, "tasks-ops-chmod");
    const std::string file = folder.write("a.html", "<p>a</p>");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);

    CommTaskerDat* task = NewTask(TT_CHMOD, folder.name(), "a.html");
    ASSERT_NE(task, nullptr);
    task->SetRemotePerms(wxS("644"));
    const Outcome outcome = Run(task);
    EXPECT_EQ(outcome.state, ST_DONE) << outcome.failText;
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ExpectOneItemNote(outcome, ST_DONE);
    EXPECT_EQ(outcome.types, std::vector<std::string>{"chg"});
    EXPECT_EQ(outcome.perms, std::vector<std::string>{"-rw-r--r--"});
}

TEST_P(TaskOps, ARenameKeepsTheEntryInItsFolderOrMovesItBelow)
{
    ServerFolder folder(m_server, "tasks-ops-rename");
    folder.makeFolder("sub");
    const std::string bytes = gf::test::testBytes(2000);
    folder.write("x.html", bytes);
    folder.write("z.html", "z");
    struct Case
    {
        const char* from;
        const char* to;
        const char* landsAt;
    };
    static const Case cases[] = {
        {"x.html", "y.html", "y.html"},
        {"y.html", "sub/w.html", "sub/w.html"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        CommTaskerDat* task = NewTask(TT_RENAME, folder.name(), c.to);
        ASSERT_NE(task, nullptr);
        task->SetLocalName(Utf8(c.from));
        const Outcome outcome = Run(task);
        EXPECT_EQ(outcome.state, ST_DONE) << "case " << i << ": " << outcome.failText;
        EXPECT_TRUE(ReadBytes(folder.onDisk(c.landsAt)) == bytes) << "case " << i;
        EXPECT_FALSE(Exists(folder.onDisk(c.from))) << "case " << i;
        ExpectOneItemNote(outcome, ST_DONE);
        // The task's new name has no folder of the task's path in it.
        EXPECT_EQ(outcome.types, std::vector<std::string>{"del"}) << "case " << i;
        EXPECT_EQ(outcome.orgNames, std::vector<std::string>{c.from}) << "case " << i;
    }
    EXPECT_EQ(ReadBytes(folder.onDisk("z.html")), "z");
}

TEST_P(TaskOps, ARenameAskedForAFreshListingCarriesTheFolderAsItIsNow)
{
    ServerFolder folder(m_server, "tasks-ops-rename-dir");
    folder.write("x.html", "x");
    folder.write("z.html", "z");
    CommTaskerDat* task = NewTask(TT_RENAME, folder.name(), "y.html");
    ASSERT_NE(task, nullptr);
    task->SetLocalName(wxS("x.html"));
    task->AddFtpOptionFlags(OF_REFRESH_LISTING);
    const Outcome outcome = Run(task);
    EXPECT_EQ(outcome.state, ST_DONE) << outcome.failText;
    EXPECT_EQ(ReadBytes(folder.onDisk("y.html")), "x");
    ExpectOneItemNote(outcome, ST_DONE);
    EXPECT_EQ(outcome.types, std::vector<std::string>{"dir"});
    std::vector<std::string> listed = outcome.listed;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"y.html", "z.html"}));
}

// The failure text of a folder that cannot be opened names its path: the
// task's folder is still there when the job has ended.
TEST_P(TaskOps, AFailedFolderRemovalNamesThePathItCouldNotOpen)
{
    ServerFolder folder(m_server, "tasks-ops-rmdir-missing");
    const Outcome outcome = Run(NewTask(TT_REMOVEDIR_CONTENT, folder.name() + "/no-parent", "gone"));
    EXPECT_EQ(outcome.state, ST_ERROR);
    // Over SFTP the failed "rmdir" gives the server's own reason instead.
    const std::string path = RemotePath(folder.name() + "/no-parent").utf8_string();
    if (GetParam().protocol == PR_FTP)
        EXPECT_NE(outcome.failText.find("could not open \"" + path + "\""), std::string::npos)
            << outcome.failText;
    else
        EXPECT_NE(outcome.failText.find("No such file"), std::string::npos) << outcome.failText;
}

// Asked for its failure text as the application asks after every report, a
// task that went well answers nothing and logs no error for the user.
TEST_P(TaskOps, SuccessfulTasksLogNoMessageToTheUser)
{
    ServerFolder folder(m_server, "tasks-ops-quiet");
    folder.write("a.txt", "a");
    const LogCapture log;
    const Outcome made = Run(NewTask(TT_MKDIR, folder.name(), "new"));
    const Outcome removed = Run(NewTask(TT_REMOVEFILE, folder.name(), "a.txt"));
    for (const Outcome* outcome : {&made, &removed})
    {
        EXPECT_EQ(outcome->state, ST_DONE) << outcome->failText;
        EXPECT_EQ(outcome->failText, "");
    }
    EXPECT_EQ(log.Count("Message to user"), 0u) << log.FirstWith("Message to user");
}
