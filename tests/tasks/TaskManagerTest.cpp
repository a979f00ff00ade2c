// The task manager and the task record without a server: the factory, the
// start checks, ids, texts and the bookkeeping that needs no transfer.

#include <gtest/gtest.h>

#include "CommTaskerDat.h"
#include "CommTaskerDat_PUTFILE.h"
#include "CommTaskerDat_PUTFILES.h"
#include "CommTaskerDat_RDIR.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "TaskRun.h"
#include "Harrowline.h"
#include "ftpWorkerMsg.h"

#include <chrono>
#include <thread>
#include "TestCommTasker.h"

namespace
{
ServerInfo FtpRecord(int id = 3)
{
    ServerInfo server;
    server.IDServer = id;
    server.Protocol = PR_FTP;
    server.Url = "127.0.0.1";
    server.port = 21;
    server.ServerUser = "user";
    server.ServerPass = "secret";
    server.comment.clear();
    return server;
}

ServerInfo KorvoRecord()
{
    ServerInfo server = FtpRecord(4);
    server.Protocol = PR_KORVO;
    return server;
}

const wxString kNotAvailable = wxS("The operation you selected is not available in this context.");
}

TEST(TaskFactory, TypesWithoutAKindAreRefusedWithTheNotice)
{
    struct Case
    {
        int type;
        bool korvo;
    };
    static const Case cases[] = {{2, false}, {6, false}, {7, false}, {8, false}, {16, false},
                                 {20, false}, {-1, false}, {10, false}, {3, true},  {18, true},
                                 {2, true},  {-1, true}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        TestCommTasker owner;
        ServerInfo server = cases[i].korvo ? KorvoRecord() : FtpRecord();
        CommTaskerDat* task = owner.CreateTaskDat(static_cast<TaskType>(cases[i].type), &server,
                                                  nullptr, nullptr, -1);
        EXPECT_EQ(task, nullptr) << "case " << i << " type " << cases[i].type;
        delete task;
        const auto messages = owner.Messages();
        EXPECT_TRUE(messages.empty()) << "case " << i << ": plain notices go to the log only";
    }
}

TEST(TaskFactory, PlainKindsCarryServerOptionsAndTransferType)
{
    TestCommTasker owner;
    ServerInfo server = FtpRecord(7);
    struct Case
    {
        TaskType type;
        TaskType stored;
    };
    static const Case cases[] = {{TT_RDIR, TT_RDIR},
                                 {TT_PUTFILES, TT_PUTFILES},
                                 {TT_PUTFILE, TT_PUTFILE},
                                 {TT_PUTBUF, TT_PUTFILE}};
    for (const Case& c : cases)
    {
        std::unique_ptr<CommTaskerDat> task(owner.CreateTaskDat(c.type, &server, nullptr, nullptr, 5));
        ASSERT_NE(task, nullptr) << c.type;
        EXPECT_EQ(task->GetTaskType(), c.stored);
        EXPECT_EQ(task->GetServerId(), 7);
        EXPECT_EQ(task->GetServerSelector(), 5);
        EXPECT_EQ(task->GetFtpOptionFlags(), OF_AUTO_PASSIVE);
        EXPECT_EQ(task->GetTransferType(), TT_AUTO);
        EXPECT_EQ(task->GetState(), ST_PAUSED);
    }
}

namespace
{
// A job filed in the engine without being queued, in a given state, that
// reports to the owner's manager like a job a task made.
size_t FileJob(TestCommTasker& owner, long taskId, FtpJobType type, StateType state,
               int curlResult = 0, const wxString& text = wxString())
{
    FtpWorkerEngine* engine = owner.GetFtpEngine();
    ftpWorkerMsg* job = new ftpWorkerMsg(engine->GetNewJobNumber(), nullptr, OF_NONE);
    job->m_clientSubId = taskId;
    job->m_jobType = type;
    job->m_curlResult = curlResult;
    job->m_resultText = text;
    job->storeState(state);
    job->setCallback(CommTasker::OnFtpFeedbackCB, &owner);
    const size_t number = job->m_jobNumber;
    engine->AddJob(job, true, true);
    return number;
}

// Listed task of a kind with the owner set, as ExecTask leaves it.
long ListTask(TestCommTasker& owner, TaskType type, TaskRun& run)
{
    ServerInfo server = FtpRecord();
    CommTaskerDat* task = owner.CreateTaskDat(type, &server, nullptr, nullptr, -1);
    run.Watch(*task);
    task->SetOwner(&owner);
    return owner.AddTask(task);
}
}

TEST(TaskStart, RefusedCredentialsGiveMinusThreeTheirTextAndNoTask)
{
    TestCommTasker owner;
    ServerInfo server = FtpRecord();
    server.ServerPass.clear();
    owner.SetServerRecord(server);
    CommTaskerDat* task = owner.CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(owner.ExecTask(task));
    wxString text;
    EXPECT_EQ(owner.GetExecResult(&text), -3);
    EXPECT_EQ(text, wxS("Can't connect to a server if userid and password are not specified"));
    EXPECT_EQ(owner.GetList()->GetCount(), 0u);
    EXPECT_EQ(owner.CredentialQuestions(), 1);
}

TEST(TaskStart, ARefusedStartKeepsItsReasonAndNeverReturnsTheTaskId)
{
    struct Case
    {
        const char* url;
        const char* reasonPart;
    };
    // An address is a host name; anything else is refused, naming it.
    static const Case cases[] = {{"ftp://127.0.0.1", "ftp://127.0.0.1"},
                                 {"user@127.0.0.1", "user@127.0.0.1"},
                                 {"127.0.0.1/folder", "127.0.0.1/folder"},
                                 {"127.0.0.1:21", "127.0.0.1:21"},
                                 {"", "\"\""}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        TestCommTasker owner;
        ServerInfo server = FtpRecord();
        server.Url = cases[i].url;
        owner.SetServerRecord(server);
        CommTaskerDat* task = owner.CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1);
        ASSERT_NE(task, nullptr);
        EXPECT_FALSE(owner.ExecTask(task)) << i;
        wxString text;
        EXPECT_EQ(owner.GetExecResult(&text), -2) << i;
        EXPECT_NE(text.Find(wxString::FromUTF8(cases[i].reasonPart)), wxNOT_FOUND)
            << i << ": " << text.utf8_str();
        EXPECT_FALSE(owner.HasEngine() && owner.GetFtpEngine()->GetJobQueueCount(false) != 0);
    }
}

TEST(TaskStart, AnEmptyUploadListIsRefusedWithAReason)
{
    TestCommTasker owner;
    ServerInfo server = FtpRecord();
    owner.SetServerRecord(server);
    CommTaskerDat* task = owner.CreateTaskDat(TT_PUTFILES, &server, nullptr, nullptr, -1);
    EXPECT_FALSE(owner.ExecTask(task));
    wxString text;
    EXPECT_EQ(owner.GetExecResult(&text), -2);
    EXPECT_EQ(text, wxS("There are no files to upload."));
}

TEST(TaskStart, ARecordWithoutIdNeverAsksForCredentials)
{
    TestCommTasker owner;
    ServerInfo server;  // id -1, no user, no password, no address
    CommTaskerDat* task = owner.CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(owner.ExecTask(task));
    EXPECT_EQ(owner.CredentialQuestions(), 0);
    EXPECT_EQ(owner.GetExecResult(nullptr), -2);
}

TEST(TaskList, IdsCountUpAndAreNeverReused)
{
    TestCommTasker owner;
    ServerInfo server = FtpRecord();
    std::vector<long> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(owner.AddTask(owner.CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1)));
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3}));
    owner.GetList()->Delete(3);
    EXPECT_EQ(owner.GetList()->GetTask(3), nullptr);
    EXPECT_EQ(owner.AddTask(owner.CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1)), 4);
    EXPECT_EQ(owner.GetList()->GetCount(), 3u);
}

TEST(TaskTexts, CleanMessageAndShowMessage)
{
    struct Case
    {
        const char* text;
        const char* cleaned;
        bool shown;
    };
    static const Case cases[] = {
        {"plain text", "plain text", false},
        {"<h2>Whoops! We can't seem to find that page.</h2>",
         "Internal Korvo error:\nURL could not be found.", true},
        {"x<!-- Start Exception Message --><div class=\"full\">Disk full</div>tail",
         "Internal Korvo error:\nDisk full", true},
        // Markers cut short: the text after them, never read past the end.
        {"<!-- Start Exception Message --><div class=\"full\">Disk",
         "Internal Korvo error:\nDisk", true},
        {"<!-- Start Exception Message -->", "Internal Korvo error:\n<!-- Start Exception Message -->",
         true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        TestCommTasker owner;
        const wxString text = wxString::FromUTF8(cases[i].text);
        EXPECT_EQ(owner.CleanMessage(text), wxString::FromUTF8(cases[i].cleaned)) << i;
        owner.ShowMessage(text, 5);
        const auto messages = owner.Messages();
        ASSERT_EQ(messages.size(), cases[i].shown ? 1u : 0u) << i;
        if (cases[i].shown)
        {
            EXPECT_EQ(messages[0].caption, wxS("Korvo"));
            EXPECT_EQ(messages[0].style, 5);
        }
    }
    TestCommTasker owner;
    owner.ShowMessage(wxS("<h2>Whoops! We can't seem to find that page.</h2>"), 0);
    EXPECT_EQ(owner.Messages().at(0).text, wxS("Internal Korvo error: a URL could not be found."));
}

TEST(TaskTexts, PermissionTexts)
{
    static const char* const cases[][2] = {{"755", "-rwxr-xr-x"}, {"0644", "-rw-r--r--"},
                                           {"100700", "-rwx------"}, {"75", "-"},
                                           {"", "-"}};
    for (const auto& c : cases)
        EXPECT_EQ(CommTasker::PermHex2Str(wxString::FromUTF8(c[0])), wxString::FromUTF8(c[1]))
            << c[0];
}

TEST(TaskRecord, BuildUrlString)
{
    struct Case
    {
        int protocol;
        const char* url;
        int port;
        const char* user;
        const char* pass;
        const char* path;
        const char* expected;
    };
    static const Case cases[] = {
        {PR_FTP, "127.0.0.1/", 21, "us er", "", "/srv/", "ftp://us%20er:@127.0.0.1:21//srv/"},
        {PR_FTP, "127.0.0.1", 0, "", "pw", "a b/", "ftp://127.0.0.1:0/a b/"},
        {PR_SFTP, "127.0.0.1", 2222, "u", "p@ss:", "x/", "sftp://u:p%40ss%3A@127.0.0.1:2222/x/"},
        {PR_HTTP, "127.0.0.1", 8080, "", "", "", "http://127.0.0.1:8080/"},
        {PR_FTP, "", 21, "u", "p", "/x/", ""},
        {PR_FTP, "ftp://127.0.0.1", 21, "u", "p", "/x/", ""},
        {PR_FTP, "127.0.0.1:21", 21, "u", "p", "/x/", ""},
    };
    TestCommTasker owner;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        ServerInfo server = FtpRecord();
        server.Protocol = c.protocol;
        server.Url = c.url;
        server.port = c.port;
        server.ServerUser = c.user;
        server.ServerPass = c.pass;
        std::unique_ptr<CommTaskerDat> task(
            owner.CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1));
        EXPECT_EQ(task->BuildUrlString(&server, wxString::FromUTF8(c.path)),
                  wxString::FromUTF8(c.expected))
            << i;
    }
}

TEST(TaskRecord, FailureTextsSeverityAndLocalPath)
{
    CommTaskerDat_RDIR task(nullptr, nullptr);
    task.SetFailMessage(wxS(""), COMMTAS_WARNING);
    EXPECT_EQ(task.GetSevCode(), COMMTAS_WARNING);
    EXPECT_TRUE(task.GetFailTexts().empty());
    task.SetFailMessage(wxS("one"), COMMTAS_NOTICE);
    task.SetFailMessage(wxS("two"), COMMTAS_ERROR);
    task.SetFailMessage(wxS("one"), COMMTAS_ERROR);
    EXPECT_EQ(task.GetSevCode(), COMMTAS_ERROR);
    EXPECT_EQ(task.GetFailMessage(), wxS("one\ntwo"));
    wxString text;
    EXPECT_FALSE(task.Success(&text));
    EXPECT_EQ(text, wxS("one\ntwo"));

    task.SetRemote(wxS("/srv/x/"), wxString());
    for (int code : {9, 78})
    {
        task.SetResultCode(code);
        EXPECT_NE(task.GetFailMessage().Find(wxS("could not open \"/srv/x/\"")), wxNOT_FOUND);
    }

    task.SetLocal(wxS("/tmp/up"), wxS("a.txt"));
    EXPECT_EQ(task.GetLocalPath(), wxS("/tmp/up/"));
    task.SetLocal(wxS("/tmp/up/"), wxS("a.txt"));
    EXPECT_EQ(task.GetLocalPath(), wxS("/tmp/up/"));
    task.SetLocal(wxString(), wxS("a.txt"));
    EXPECT_EQ(task.GetLocalPath(), wxString());
}

TEST(TaskRouting, AReportForAJobWithoutTaskDropsTheJob)
{
    TestCommTasker owner;
    const size_t job = FileJob(owner, 42, JT_PUT, ST_DONE);
    FtpWorkerEngine* engine = owner.GetFtpEngine();
    ASSERT_NE(engine->GetValidMsgByNumber(job), nullptr);
    CommTasker::OnFtpFeedbackCB(job, &owner);
    EXPECT_EQ(engine->GetValidMsgByNumber(job), nullptr);
    CommTasker::OnFtpFeedbackCB(job, &owner);  // ignored: the engine no longer knows it
}

TEST(TaskRouting, TheDispatchThatEndsATaskIsItsLastNotice)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_PUTFILE, run);
    const size_t job = FileJob(owner, id, JT_PUT, ST_DONE);
    CommTasker::OnFtpFeedbackCB(job, &owner);
    const auto notes = run.Notes(id);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].status, 0);
    EXPECT_EQ(notes[1].status, -1);
    EXPECT_EQ(notes[1].state, ST_DONE);
    // A late report of the same job reaches nobody.
    CommTasker::OnFtpFeedbackCB(job, &owner);
    EXPECT_EQ(run.Notes(id).size(), 2u);
}

TEST(TaskRouting, AFinalStateAgreesWithTheSeverity)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_PUTFILE, run);
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        owner.GetList()->GetTask(id)->SetFailMessage(wxS("earlier trouble"), COMMTAS_ERROR);
    }
    CommTasker::OnFtpFeedbackCB(FileJob(owner, id, JT_PUT, ST_DONE), &owner);
    ASSERT_FALSE(run.Notes(id).empty());
    EXPECT_EQ(run.Notes(id).back().state, ST_ERROR);

    const long warned = ListTask(owner, TT_PUTFILE, run);
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        owner.GetList()->GetTask(warned)->SetWarningFlag(true);
    }
    CommTasker::OnFtpFeedbackCB(FileJob(owner, warned, JT_PUT, ST_DONE), &owner);
    ASSERT_FALSE(run.Notes(warned).empty());
    EXPECT_EQ(run.Notes(warned).back().state, ST_DONE_WARNING);
}

TEST(TaskRouting, MultiJobStateTakesTheFirstFailedJob)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_PUTFILES, run);
    std::vector<size_t> jobs = {FileJob(owner, id, JT_PUT, ST_DONE),
                                FileJob(owner, id, JT_PUT, ST_ERROR, 9, wxS("second failed")),
                                FileJob(owner, id, JT_PUT, ST_KILLED, 42, wxS("third"))};
    std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
    CommTaskerDat* task = owner.GetList()->GetTask(id);
    for (size_t job : jobs)
        task->RegisterJobNumber(job);
    for (size_t job : jobs)
    {
        task->SetMyJobNum(job);
        task->PreHandleMultiJobMsg();
    }
    EXPECT_EQ(task->GetState(), ST_ERROR);
    EXPECT_EQ(task->GetResultCode(), 9);
    EXPECT_EQ(task->GetFailMessage(), wxS("Connected, but could not open \"\". It may not exist or "
                                          "you don't have permission to open it with the protocol "
                                          "you are using."));
    EXPECT_EQ(task->GetFailTexts(), (std::vector<wxString>{wxS("second failed")}));
}

TEST(TaskRouting, MultiJobFiguresFollowEachReportedJob)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_PUTFILES, run);
    FtpWorkerEngine* engine = owner.GetFtpEngine();
    const std::vector<size_t> jobs = {FileJob(owner, id, JT_PUT, ST_QUEUED), FileJob(owner, id, JT_PUT, ST_QUEUED),
                                      FileJob(owner, id, JT_PUT, ST_QUEUED)};
    // The "worker": a job's state, bytes (done of total) and time.
    auto set = [&](size_t index, StateType state, double done, double total, long elapsedMs) {
        ftpWorkerMsg* job = engine->GetValidMsgByNumber(jobs[index]);
        job->storeState(state);
        job->setBytesDone(done);
        job->setBytesTotal(total);
        job->setElapsed(elapsedMs);
    };
    std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
    CommTaskerDat* task = owner.GetList()->GetTask(id);
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        engine->GetValidMsgByNumber(jobs[i])->setSize(1000.0 * static_cast<double>(i + 1));
        task->RegisterJobNumber(jobs[i]);
    }
    struct Step
    {
        size_t job;
        StateType state;
        double done, total;
        long elapsedMs;
        bool completion;  // else a progress report
        double taskTotal, taskDone, taskSpeed;
        StateType taskState;
    };
    // Progress counts active jobs and finished jobs that are done (whole);
    // completion counts every job, the speed over the finished done ones.
    static const Step steps[] = {
        {0, ST_TRANSFERRING, 500, 1000, 500, false, 6000, 500, 0, ST_TRANSFERRING},
        {0, ST_DONE, 1000, 1000, 1000, true, 6000, 1000, 1000, ST_TRANSFERRING},
        {1, ST_TRANSFERRING, 1500, 2000, 500, false, 6000, 2500, 1000, ST_TRANSFERRING},
        {1, ST_ERROR, 1500, 2000, 500, true, 6000, 2500, 1000, ST_TRANSFERRING},
        {2, ST_DONE, 3000, 3000, 1000, true, 6000, 5500, 2000, ST_ERROR},
        {2, ST_DONE, 3000, 3000, 1000, false, 4000, 4000, 2000, ST_ERROR},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& step = steps[i];
        set(step.job, step.state, step.done, step.total, step.elapsedMs);
        task->SetMyJobNum(jobs[step.job]);
        if (step.completion)
            task->PreHandleMultiJobMsg();
        else
            task->HandleProgressFtpJobMsg();
        EXPECT_EQ(task->GetTotalBytes(), step.taskTotal) << "step " << i;
        EXPECT_EQ(task->GetTransferredBytes(), step.taskDone) << "step " << i;
        EXPECT_DOUBLE_EQ(task->GetSpeed(), step.taskSpeed) << "step " << i;
        EXPECT_EQ(task->GetState(), step.taskState) << "step " << i;
    }
}

TEST(TaskRouting, CancelStopsOnlyActiveJobsAndAfterReleaseNothingIsRouted)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_PUTFILES, run);
    const size_t queued = FileJob(owner, id, JT_PUT, ST_QUEUED);
    const size_t done = FileJob(owner, id, JT_PUT, ST_DONE);
    FtpWorkerEngine* engine = owner.GetFtpEngine();
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        CommTaskerDat* task = owner.GetList()->GetTask(id);
        task->RegisterJobNumber(queued);
        task->RegisterJobNumber(done);
    }
    EXPECT_EQ(owner.GetList()->GetTask(id)->CancelTransfer(CommTaskerDat::kAllJobs), 1);
    EXPECT_EQ(engine->GetValidMsgByNumber(queued)->getState(), ST_KILLED);
    EXPECT_EQ(engine->GetValidMsgByNumber(done)->getState(), ST_DONE);

    owner.Release();
    CommTasker::OnFtpFeedbackCB(done, &owner);
    CommTasker::OnOutputCB(HRL_RC_ERROR, done, wxS("late"), &owner);
    EXPECT_TRUE(run.Notes(id).empty());
    EXPECT_TRUE(owner.Messages().empty());
    EXPECT_EQ(engine->GetValidMsgByNumber(done), nullptr) << "the task's jobs are cleaned up";
}

TEST(TaskManager, TheHostingClientIsMadeOnceAndConfiguredForTheQueue)
{
    TestCommTasker owner;
    Harrowline* client = owner.GetKorvoEngine(5);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(owner.GetKorvoEngine(-1), client);
    const HRLConfig config = client->GetConfig();
    EXPECT_TRUE(config.jsonResult);
    EXPECT_FALSE(config.selfCleanUp);
    EXPECT_EQ(config.serverId, 5) << "-1 leaves the configuration alone";
    EXPECT_EQ(client->GetFtpWorker(), owner.GetFtpEngine());
    EXPECT_EQ(owner.GetKorvoEngine(8)->GetConfig().serverId, 8);
    owner.Release();
    EXPECT_EQ(owner.GetKorvoEngine(-1), nullptr) << "a released manager makes no new client";
}

TEST(TaskRouting, ProgressIsThrottledAcrossTasksButCompletionIsNot)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long first = ListTask(owner, TT_PUTFILES, run);
    const long second = ListTask(owner, TT_PUTFILES, run);
    const size_t jobA = FileJob(owner, first, JT_PUT, ST_TRANSFERRING);
    const size_t jobB = FileJob(owner, second, JT_PUT, ST_TRANSFERRING);
    // 60 reports, 20 ms apart, from two tasks: about one per 100 ms passes.
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i)
    {
        CommTasker::OnFtpFeedbackCB(i % 2 ? jobA : jobB, &owner);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const int passed = run.ProgressCount(first) + run.ProgressCount(second);
    EXPECT_GE(passed, 3);
    EXPECT_LE(passed, static_cast<int>(seconds * 10) + 1) << "over " << seconds << " s";

    const size_t doneJob = FileJob(owner, first, JT_PUT, ST_DONE);
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        owner.GetList()->GetTask(first)->RegisterJobNumber(jobA);
        owner.GetList()->GetTask(first)->RegisterJobNumber(doneJob);
    }
    CommTasker::OnFtpFeedbackCB(doneJob, &owner);
    EXPECT_EQ(run.Notes(first).size(), 0u) << "no entry matches and jobs remain: nothing to tell";
}

TEST(TaskRecord, JobDetailsByStateAndForAForeignJob)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_PUTFILES, run);
    const long other = ListTask(owner, TT_PUTFILES, run);
    const size_t paused = FileJob(owner, id, JT_PUT, ST_PAUSED);
    const size_t failed = FileJob(owner, id, JT_PUT, ST_ERROR, 0, wxS("disk full"));
    const size_t started = FileJob(owner, id, JT_PUT, ST_STARTED);
    const size_t foreign = FileJob(owner, other, JT_PUT, ST_QUEUED);
    owner.GetFtpEngine()->GetValidMsgByNumber(paused)->setBytesDone(1024);
    owner.GetFtpEngine()->GetValidMsgByNumber(paused)->setBytesTotal(4096);
    std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
    CommTaskerDat* task = owner.GetList()->GetTask(id);
    for (size_t job : {paused, failed, started})
        task->RegisterJobNumber(job);
    wxString text;
    EXPECT_TRUE(task->GetDisplayDetails(paused, text));
    EXPECT_TRUE(text.StartsWith(wxS("Paused at "))) << text.utf8_str();
    EXPECT_TRUE(task->GetDisplayDetails(failed, text));
    EXPECT_EQ(text, wxS("Failed (disk full)"));
    // No time has passed: the speed is 0, not a division by zero.
    EXPECT_TRUE(task->GetDisplayDetails(started, text));
    EXPECT_NE(text.Find(wxS(" at ")), wxNOT_FOUND) << text.utf8_str();
    EXPECT_FALSE(task->GetDisplayDetails(foreign, text));
    EXPECT_EQ(text, wxS("Job is not part of this task."));
    EXPECT_EQ(task->GetTotalJobCount(), 3);
}

TEST(TaskRouting, AnErrorOutputEndsItsTaskAndGoesToTheUserOnlyWithoutOne)
{
    TestCommTasker owner;
    TaskRun run(owner);
    const long id = ListTask(owner, TT_RDIR, run);
    const size_t job = FileJob(owner, id, JT_POST, ST_DONE);
    const wxString page = wxS("<!-- Start Exception Message --><div class=\"full\">Disk full</div>");
    CommTasker::OnOutputCB(HRL_RC_ERROR, job, page, &owner);
    const auto notes = run.Notes(id);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].status, -1);
    EXPECT_EQ(notes[0].state, ST_ERROR);
    {
        std::lock_guard<std::recursive_mutex> lock(owner.Mutex());
        EXPECT_EQ(owner.GetList()->GetTask(id)->GetFailMessage(), page);
    }
    // Ended: a second error is dropped, not shown.
    CommTasker::OnOutputCB(HRL_RC_ERROR, job, page, &owner);
    EXPECT_EQ(run.Notes(id).size(), 1u);
    EXPECT_TRUE(owner.Messages().empty());

    // Without a task the user is told.
    const size_t orphan = FileJob(owner, 77, JT_POST, ST_DONE);
    CommTasker::OnOutputCB(HRL_RC_ERROR, orphan, page, &owner);
    CommTasker::OnOutputCB(HRL_RC_UNHANDLED, orphan, page, &owner);
    CommTasker::OnOutputCB(HRL_RC_PASSTHROUGH, orphan, page, &owner);
    const auto messages = owner.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, wxS("Internal Korvo error:\nDisk full"));
    EXPECT_EQ(messages[0].style, wxICON_ERROR);
}
