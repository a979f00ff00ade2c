// The kinds that run one remote change (removal, new folder, permissions,
// rename), without a server: which kind each type makes, what a start
// refuses before any job, and the names a rename hands on.

#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "CommTaskerDat_CHMOD.h"
#include "CommTaskerDat_PUTNEWDIR.h"
#include "CommTaskerDat_PUTNEWDIR_KORVO.h"
#include "CommTaskerDat_REMOVEDIRWITHCONTENT.h"
#include "CommTaskerDat_REMOVEFILE.h"
#include "CommTaskerDat_REMOVEFILE_KORVO.h"
#include "CommTaskerDat_RENAME.h"
#include "CommTaskerDat_RENAME_KORVO.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "OneJobTask.h"
#include "TaskRun.h"
#include "TestCommTasker.h"
#include "ftpWorkerMsg.h"

namespace
{
// Gives a filled-in record in which only the protocol varies. The port stays 21 even for PR_KORVO,
// because no check in these tests depends on it.
ServerInfo OpsServer(EFtpWorkerProtocols protocol)
{
    ServerInfo server;
    server.IDServer = 3;
    server.Protocol = protocol;
    server.Url = "127.0.0.1";
    server.port = 21;
    server.ServerUser = "user";
    server.ServerPass = "secret";
    server.comment.clear();
    return server;
}

}

// The korvo column picks the protocol of the record, PR_KORVO or PR_FTP, and CreateTaskDat must
// choose the class from the pair of type and protocol.
TEST(OpsFactory, EachTypeMakesItsKindInBothColumns)
{
    struct Case
    {
        TaskType type;
        bool korvo;
        // The type the task reports once made. It can differ from the one asked for:
        // TT_REMOVEDIR_CONTENT on PR_KORVO comes back as TT_REMOVEFILE.
        TaskType stored;
        // Held by reference because std::type_info cannot be copied. Its objects live until the
        // program ends, so the static table may keep it.
        const std::type_info& kind;
    };
    static const Case cases[] = {
        {TT_MKDIR, false, TT_MKDIR, typeid(CommTaskerDat_PUTNEWDIR)},
        {TT_RENAME, false, TT_RENAME, typeid(CommTaskerDat_RENAME)},
        {TT_REMOVEFILE, false, TT_REMOVEFILE, typeid(CommTaskerDat_REMOVEFILE)},
        {TT_REMOVEDIR_CONTENT, false, TT_REMOVEDIR_CONTENT, typeid(CommTaskerDat_REMOVEDIRWITHCONTENT)},
        {TT_CHMOD, false, TT_CHMOD, typeid(CommTaskerDat_CHMOD)},
        {TT_MKDIR, true, TT_MKDIR, typeid(CommTaskerDat_PUTNEWDIR_KORVO)},
        {TT_RENAME, true, TT_RENAME, typeid(CommTaskerDat_RENAME_KORVO)},
        {TT_REMOVEFILE, true, TT_REMOVEFILE, typeid(CommTaskerDat_REMOVEFILE_KORVO)},
        // The service removes a folder with the same request as a file.
        {TT_REMOVEDIR_CONTENT, true, TT_REMOVEFILE, typeid(CommTaskerDat_REMOVEFILE_KORVO)},
    };
    TestCommTasker owner;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        ServerInfo server = OpsServer(c.korvo ? PR_KORVO : PR_FTP);
        // The task is neither started nor added to the owner's list here, so the unique_ptr
        // deletes it at the end of each round.
        std::unique_ptr<CommTaskerDat> task(owner.CreateTaskDat(c.type, &server, nullptr, nullptr, 6));
        // ASSERT rather than EXPECT: a null task must end the test before the lines below
        // dereference it.
        ASSERT_NE(task, nullptr) << "case " << i;
        // typeid looks at the object behind the base pointer and matches the exact class. A class
        // derived from the expected one would fail here.
        EXPECT_EQ(typeid(*task), c.kind) << "case " << i;
        EXPECT_EQ(task->GetTaskType(), c.stored) << "case " << i;
        EXPECT_EQ(task->IsKorvo(), c.korvo) << "case " << i;
        EXPECT_EQ(task->GetServerSelector(), 6) << "case " << i;
    }
}

// Each text goes through IsOk and through the static IsOctalMode, and both must give the same
// answer.
TEST(OpsChmod, ThePermissionTextIsThreeOrFourOctalDigits)
{
    struct Case
    {
        const char* perms;
        bool ok;
    };
    // The refused rows fail for different reasons: "64" and "12345" by length, "648" by the digit
    // 8. "644 " and "64\n" have a fitting length but hold a blank or a line break, and the last
    // row has three characters that are digits in Unicode but not 0 to 7 in ASCII.
    static const Case cases[] = {{"644", true},   {"0755", true},  {"7777", true}, {"000", true},
                                 {"", false},     {"64", false},   {"12345", false},
                                 {"648", false},  {"abc", false},  {"6 4", false},
                                 {"644 ", false}, {"0x1f", false}, {"-644", false},
                                 {"64\n", false}, {"٦٤٤", false}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        CommTaskerDat_CHMOD task(nullptr, nullptr);
        // Server, path and name are filled in, so the permission text alone decides what IsOk
        // says.
        task.SetServer(3, -1);
        task.SetRemote(wxS("/pub/"), wxS("a.html"));
        task.SetRemotePerms(wxString::FromUTF8(cases[i].perms));
        EXPECT_EQ(task.IsOk(), cases[i].ok) << "case " << i << " \"" << cases[i].perms << "\"";
        EXPECT_EQ(CommTaskerDat_CHMOD::IsOctalMode(wxString::FromUTF8(cases[i].perms)),
                  cases[i].ok)
            << "case " << i;
    }
    // The other way round: the permission text is good, but no remote path or name was set, and
    // that alone must make the task not OK.
    CommTaskerDat_CHMOD unnamed(nullptr, nullptr);
    unnamed.SetServer(3, -1);
    unnamed.SetRemotePerms(wxS("644"));
    EXPECT_FALSE(unnamed.IsOk());
}

// A task that is not OK never reaches the engine: an empty name would make
// a removal work on the whole folder.
TEST(OpsStart, IncompleteTasksAreRefusedBeforeAnyJob)
{
    struct Case
    {
        TaskType type;
        const char* remoteName;
        const char* localName;
        const char* perms;
        // The whole text that GetExecResult must hand back, compared word for word.
        const char* reason;
    };
    // The table below keeps pointers into this string, so it must outlive the loop. That is also
    // why the table is not static, unlike those of the other tests.
    const std::string incomplete = OneJobTask::IncompleteText().utf8_string();
    static const char* const kBadPerms =
        "The permission text \"64; rm\" is not three or four octal digits.";
    // A rename needs both names, so each of its two rows leaves out one. The chmod rows tell two
    // reasons apart: with a name and the text "64; rm" the answer quotes the bad text, while a
    // good "644" without a name gives the general one.
    const Case cases[] = {
        {TT_REMOVEDIR_CONTENT, "", "", "", incomplete.c_str()},
        {TT_REMOVEFILE, "", "", "", incomplete.c_str()},
        {TT_MKDIR, "", "", "", incomplete.c_str()},
        {TT_RENAME, "y.html", "", "", incomplete.c_str()},
        {TT_RENAME, "", "x.html", "", incomplete.c_str()},
        {TT_CHMOD, "a.html", "", "64; rm", kBadPerms},
        {TT_CHMOD, "", "", "644", incomplete.c_str()},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        // A new owner for each row, since the checks at the end expect an empty list and an unused
        // engine. Asking for a job number takes one, so with a shared owner the second row would
        // no longer see 0.
        TestCommTasker owner;
        ServerInfo server = OpsServer(PR_FTP);
        owner.SetServerRecord(server);
        // Handed to ExecTask as a plain pointer, and not touched by the test after that call.
        CommTaskerDat* task = owner.CreateTaskDat(c.type, &server, nullptr, nullptr, -1);
        ASSERT_NE(task, nullptr) << "case " << i;
        task->SetRemote(wxS("/pub/site/"), wxString::FromUTF8(c.remoteName));
        task->SetLocalName(wxString::FromUTF8(c.localName));
        task->SetRemotePerms(wxString::FromUTF8(c.perms));
        EXPECT_FALSE(owner.ExecTask(task)) << "case " << i;
        wxString text;
        // A refusal shows in two places: ExecTask returns false, and GetExecResult gives -2 and
        // fills in the text through the pointer.
        EXPECT_EQ(owner.GetExecResult(&text), -2) << "case " << i;
        EXPECT_EQ(text.utf8_string(), c.reason) << "case " << i;
        EXPECT_EQ(owner.GetList()->GetCount(), 0u) << "case " << i;
        // No job number was taken: the engine's first is still to come.
        EXPECT_EQ(owner.GetFtpEngine()->GetNewJobNumber(), 0u) << "case " << i;
    }
}

// Over SFTP the engine reads names from "/", over FTP from the job's folder.
TEST(OpsRename, ARelativeNewNameGoesBelowTheRemotePathOverSftpAndStaysAsItIsOverFtp)
{
    struct Case
    {
        EFtpWorkerProtocols protocol;
        const char* path;
        const char* name;
        const char* target;
    };
    // For SFTP the path and the name are joined with exactly one slash, so "/srv/up/a" and
    // "/srv/up/a/" both lead to "/srv/up/a/y.html". A name that starts with "/" or "~/" is taken
    // as complete, and an empty path adds nothing, not even a slash. The FTPS row must behave like
    // plain FTP.
    static const Case cases[] = {
        {PR_SFTP, "srv/up/a/", "y.html", "srv/up/a/y.html"},
        {PR_SFTP, "/srv/up/a", "y.html", "/srv/up/a/y.html"},
        {PR_SFTP, "/srv/up/a/", "sub/y.html", "/srv/up/a/sub/y.html"},
        {PR_SFTP, "/srv/up/a/", "/srv/other/y.html", "/srv/other/y.html"},
        {PR_SFTP, "/srv/up/a/", "~/y.html", "~/y.html"},
        {PR_SFTP, "", "y.html", "y.html"},
        {PR_FTP, "/srv/up/a/", "y.html", "y.html"},
        {PR_FTP, "/srv/up/a/", "sub/y.html", "sub/y.html"},
        {PR_FTP, "/srv/up/a/", "/srv/b/y.html", "/srv/b/y.html"},
        {PR_FTP, "/srv/up/a/", "~/y.html", "~/y.html"},
        {PR_FTPS_EXPLICIT_TLS, "/srv/up/a/", "y.html", "y.html"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(CommTaskerDat_RENAME::TargetName(c.protocol, wxString::FromUTF8(c.path),
                                                          wxString::FromUTF8(c.name)).utf8_string(),
                  c.target)
            << "case " << i;
    }
}

// RenameItem compares the folder parts of both names. If they are equal the item is "chg" and
// carries the new name; if they differ it is "del", with an empty name and the folder the entry
// has left.
TEST(OpsRename, TheItemSaysChangedInItsFolderOrGoneFromIt)
{
    struct Case
    {
        const char* newName;
        const char* currentPath;
        const char* type;
        const char* name;
        // Filled only for "del" rows; a "chg" item leaves the path empty.
        const char* path;
        const char* orgName;
    };
    // A trailing slash counts as a folder part: "/s/a/sub/" lies in "/s/a/sub", but "/s/a/sub"
    // lies in "/s/a", so that row is a "del". "/y.html" and "/x.html" share the same folder part
    // and give "chg".
    static const Case cases[] = {
        // No folder part in the new name: the folders "/a" and "" differ.
        {"y.html", "/a/x.html", "del", "", "/a", "x.html"},
        {"/s/a/y.html", "/s/a/x.html", "chg", "y.html", "", "x.html"},
        {"/s/b/x.html", "/s/a/x.html", "del", "", "/s/a", "x.html"},
        {"y.html", "x.html", "chg", "y.html", "", "x.html"},
        {"/s/a/sub/", "/s/a/sub", "del", "", "/s/a", "sub"},
        {"/y.html", "/x.html", "chg", "y.html", "", "x.html"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        // The new name comes before the current one in the arguments; swapping them would turn the
        // item round.
        const std::unique_ptr<JobReadyInfo> item = OneJobTask::RenameItem(
            9, wxString::FromUTF8(c.newName), wxString::FromUTF8(c.currentPath));
        EXPECT_EQ(item->GetType(), c.type) << "case " << i;
        EXPECT_EQ(item->entry.GetName().utf8_string(), c.name) << "case " << i;
        EXPECT_EQ(item->Path().utf8_string(), c.path) << "case " << i;
        EXPECT_EQ(item->GetOrgName().utf8_string(), c.orgName) << "case " << i;
    }
}

// Plays the engine's part by hand: it files two jobs, sets their results and calls the feedback
// callback itself, so the order of completions is fixed and no server is needed.
TEST(OpsRemoveDir, CompletionsCountJobsAndOnlyASuccessGivesAnItem)
{
    TestCommTasker owner;
    TaskRun run(owner);
    ServerInfo server = OpsServer(PR_FTP);
    CommTaskerDat* task = owner.CreateTaskDat(TT_REMOVEDIR_CONTENT, &server, nullptr, nullptr, -1);
    ASSERT_NE(task, nullptr);
    // Watching starts before the task is added, so that no note about it can be missed.
    run.Watch(*task);
    task->SetRemote(wxS("/pub/"), wxS("old"));
    // AddTask lists the task and gives its id without going through ExecTask, which leaves the
    // making of jobs to the test.
    task->SetOwner(&owner);
    const long id = owner.AddTask(task);
    // Two jobs of the task filed in the engine, not queued.
    FtpWorkerEngine* engine = owner.GetFtpEngine();
    size_t jobs[2];
    // The loop variable is a reference, so each job number lands in the array for the later
    // lookups.
    for (size_t& number : jobs)
    {
        ftpWorkerMsg* job = new ftpWorkerMsg(engine->GetNewJobNumber(), nullptr, OF_NONE);
        job->m_jobType = JT_RMD_CONTENT;
        job->m_fileName = wxS("old");
        // Ties the job to its task by id, while the callback below carries the owner.
        job->m_clientSubId = id;
        job->setCallback(CommTasker::OnFtpFeedbackCB, &owner);
        // Read before AddJob is given the pointer; from then on the test finds the job through the
        // engine by its number.
        number = job->m_jobNumber;
        engine->AddJob(job, true, true);
        // The task is shared with the owner, so it is changed and read under the owner's mutex.
        // The blocks keep each lock short, and none is held while the callback runs.
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        task->RegisterJobNumber(number);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        task->SetMyJobNum(jobs[0]);
        task->UpdateMyStats(0);
        // The folder stays: a later failure text names it.
        EXPECT_EQ(task->GetRemotePath(), wxS("/pub/"));
        EXPECT_EQ(task->GetRemoteName(), wxS("old"));
        // The byte fields count jobs at this point: two are registered and none is finished, so 0
        // of 2.
        EXPECT_EQ(task->GetTotalBytes(), 2.0);
        EXPECT_EQ(task->GetTransferredBytes(), 0.0);
        EXPECT_EQ(task->GetDisplayName(true), wxS("old"));
    }

    // The second job removed its folder (5 entries): an item, one job left.
    ftpWorkerMsg* done = engine->GetValidMsgByNumber(jobs[1]);
    // The numbers go in first and the state last, so a job in state ST_DONE already has its
    // counts.
    done->setBytesTotal(5);
    done->setBytesDone(5);
    done->storeState(ST_DONE);
    CommTasker::OnFtpFeedbackCB(jobs[1], &owner);
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        // One of the two jobs is still open, so a single success must not end the task.
        EXPECT_EQ(task->GetState(), ST_TRANSFERRING);
        // The total moves from 2 to the 5 set on the finished job, yet the detail texts below
        // still count jobs, as in "1 of 2".
        EXPECT_EQ(task->GetTotalBytes(), 5.0);
        ASSERT_EQ(task->GetReadyItemCount(), 1u);
        const JobReadyInfo* item = task->GetReadyItem(0);
        EXPECT_EQ(item->GetType(), "del");
        EXPECT_EQ(item->GetOrgName(), wxS("old"));
        // The leading d marks the removed entry as a folder, with no permission bit set.
        EXPECT_EQ(item->entry.GetPerms(), wxS("d---------"));
        // The job registered second finished first, so the item must carry the number of the job
        // that reported and not the first one of the task.
        EXPECT_EQ(item->GetJobNum(), jobs[1]);

        struct Case
        {
            StateType state;
            const char* text;
        };
        // One of two jobs is done, hence "1 of 2" while running and "Paused at 1 of 2". ST_DONE
        // names the full count, 2.
        static const Case cases[] = {
            {ST_PAUSED, "Paused at 1 of 2"}, {ST_QUEUED, "Waiting in queue."},
            {ST_STARTED, "1 of 2"},          {ST_TRANSFERRING, "1 of 2"},
            {ST_DONE, "2 completed"},        {ST_DONE_WARNING, "unchanged"},
            {ST_ERROR, "Failed (gone)"},     {ST_KILLED, "Cancelled"},
            {ST_SKIPPED, "Skipped"},
        };
        // Kept because the loop forces other states on the task, and the failure reported later
        // must meet the task in the state it really had.
        const StateType before = task->GetState();
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        {
            task->SetState(cases[i].state);
            // This text stays on the task after the state is put back. The real failure at the end
            // is added below it, which is why the final message starts with "gone" and a line
            // break.
            if (cases[i].state == ST_ERROR)
                task->SetFailMessage(wxS("gone"), COMMTAS_NONE);
            // Reset in every round, so a state that writes no text shows up: ST_DONE_WARNING
            // returns true and leaves the string as it was.
            wxString text = wxS("unchanged");
            EXPECT_TRUE(task->GetDisplayDetails(0, text)) << "case " << i;
            EXPECT_EQ(text.utf8_string(), cases[i].text) << "case " << i;
        }
        task->SetState(before);
        wxString name;
        EXPECT_TRUE(task->GetDisplayName(jobs[0], name));
        EXPECT_EQ(name, wxS("old"));
        // 7 was never registered with the task. The call returns false but still fills in a text
        // to show.
        EXPECT_FALSE(task->GetDisplayName(7, name));
        EXPECT_EQ(name, wxS("Job is not part of this task."));
    }

    // The first one failed: the task fails with its text and no item.
    ftpWorkerMsg* failed = engine->GetValidMsgByNumber(jobs[0]);
    // The code and the text of the job are expected back on the task: 21 as its result code and
    // the text as the last line of its fail message.
    failed->m_curlResult = 21;
    failed->m_resultText = wxS("Failed to delete contents of folder old");
    failed->storeState(ST_ERROR);
    CommTasker::OnFtpFeedbackCB(jobs[0], &owner);
    // One note for each callback: status 0 for the job that succeeded and -1 for the one that
    // ended the task.
    const std::vector<TaskRun::Note> notes = run.Notes(id);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].status, 0);
    EXPECT_EQ(notes[1].status, -1);
    EXPECT_EQ(notes[1].state, ST_ERROR);
    // Held to the end of the test. As it is declared after the owner and the run, it is released
    // before they are destroyed.
    std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
    // Still the item of the successful job; the failure neither adds one nor takes that one away.
    EXPECT_EQ(task->GetReadyItemCount(), 1u);
    EXPECT_EQ(task->GetFailMessage(), wxS("gone\nFailed to delete contents of folder old"));
    EXPECT_EQ(task->GetResultCode(), 21);
}
