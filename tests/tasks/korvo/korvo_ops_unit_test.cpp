// The hosting-service kinds of one request (delete, make folder, move)
// without a server: how each report of the client ends them, the items of
// a move, and the new path a move sends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerDat_PUTNEWDIR_KORVO.h"
#include "CommTaskerDat_REMOVEFILE_KORVO.h"
#include "CommTaskerDat_RENAME_KORVO.h"
#include "CommTaskerList.h"
#include "Harrowline.h"
#include "TestCommTasker.h"

namespace
{
// Collects what one task tells through its status callback. Each call adds one entry to both
// vectors, so index i of statuses and of states belongs to the same call, and a test can see which
// state the task had already reached when it reported.
struct Told
{
    std::vector<int> statuses;
    std::vector<StateType> states;
    // Borrowed, not owned. NewKind fills it in before it installs the callback, because OnStatus
    // reads the state through it without a null check.
    CommTaskerDat* task = nullptr;

    // Static, so that it fits a plain function pointer; the Told to write to comes back through
    // the user parameter that NewKind sets. The first argument is not used.
    static void OnStatus(long, int status, void* parm)
    {
        Told* self = static_cast<Told*>(parm);
        self->statuses.push_back(status);
        self->states.push_back(self->task->GetState());
    }
};

// A task of each kind as a test sets it up: site "s", folder /s/a/, the
// entry x.html (moved to y.html, or made as the folder "new").
std::unique_ptr<CommTaskerDat> NewKind(int kind, Told& told)
{
    std::unique_ptr<CommTaskerDat> task;
    switch (kind)
    {
    case 0:
        task.reset(new CommTaskerDat_REMOVEFILE_KORVO(nullptr, nullptr));
        task->SetRemote(wxS("/s/a/"), wxS("x.html"));
        break;
    case 1:
        task.reset(new CommTaskerDat_PUTNEWDIR_KORVO(nullptr, nullptr));
        task->SetRemote(wxS("/s/a/"), wxS("new"));
        break;
    // Kind 2, the move: the remote name is the new one and the local name is the old one, both
    // within /s/a/.
    default:
        task.reset(new CommTaskerDat_RENAME_KORVO(nullptr, nullptr));
        task->SetRemote(wxS("/s/a/"), wxS("y.html"));
        task->SetLocalName(wxS("x.html"));
        break;
    }
    // The 7 is the same number that the feedback texts below carry as korvo_account.
    task->SetServer(5, 7);
    task->SetId(3);
    task->SetState(ST_QUEUED);
    // The task pointer and the user parameter go in before the callback, so that OnStatus finds
    // both whenever it is called.
    told.task = task.get();
    task->SetUserParm(&told);
    task->SetStatusCallback(&Told::OnStatus);
    return task;
}

// Indexed by the same kind number as the switch in NewKind, so the two orders must stay in step.
// The names only label failed checks.
const char* const kKinds[] = {"delete", "mkdir", "move"};

// The reports as the manager hands them on from the client's callbacks.
struct Report
{
    const char* name;
    std::function<void(CommTaskerDat&)> give;
};

// Each row enters the task through a different report or code but hands over the same text, so one
// set of expectations serves them all. Only the first text ends in a newline.
const Report kFailures[] = {
    {"error entry of the reply (connect 4)",
     [](CommTaskerDat& t) { t.OnKorvoConnect(HRL_RC_ERROR, 12, wxS("2001 - no such file\n")); }},
    {"failed reply (output 4)",
     [](CommTaskerDat& t) { t.OnKorvoOutput(HRL_RC_ERROR, 12, wxS("2001 - no such file")); }},
    {"reply state 4", [](CommTaskerDat& t) { t.OnKorvoStatus(HRL_DOWNLOADING, 12, wxS("2001 - no such file")); }},
    {"reply without a handler (output 3)",
     [](CommTaskerDat& t) { t.OnKorvoOutput(HRL_RC_UNHANDLED, 12, wxS("2001 - no such file")); }},
    {"no network activity (finished 6)",
     [](CommTaskerDat& t) { t.OnKorvoFinish(HRL_RC_TIMEOUT, 12, wxS("2001 - no such file")); }},
};
}

// Three kinds times five reports. Each pair gets its own Told and task, so the single -1 expected
// below can only come from the report just given.
TEST(KorvoOneRequestReports, EveryFailureEndsTheTaskWithItsTextAndNoItem)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        for (const Report& report : kFailures)
        {
            // Declared before the task, so it is destroyed after it: the task keeps a raw pointer
            // to it as its user parameter.
            Told told;
            std::unique_ptr<CommTaskerDat> task = NewKind(kind, told);
            report.give(*task);
            const std::string label = std::string(kKinds[kind]) + ", " + report.name;
            EXPECT_EQ(task->GetState(), ST_ERROR) << label;
            // Comparing the whole vector also catches a second end, not just a wrong status.
            EXPECT_EQ(told.statuses, std::vector<int>{-1}) << label;
            // This is the state seen from inside the callback: the task must set ST_ERROR before
            // it tells its owner, not afterwards.
            EXPECT_EQ(told.states, std::vector<StateType>{ST_ERROR}) << label;
            EXPECT_EQ(task->GetReadyItemCount(), 0u) << label;
            EXPECT_EQ(task->GetSevCode(), COMMTAS_ERROR) << label;
            // A prefix check, because the first report's text carries a trailing newline that the
            // others lack.
            EXPECT_TRUE(task->GetFailMessage().StartsWith(wxS("2001 - no such file"))) << label;
        }
    }
}

// For these kinds neither a progress report nor an item-done report is the end. A task that ended
// here would tell its owner too early, before the reply with the paths had come.
TEST(KorvoOneRequestReports, ProgressLeavesTheTaskWaiting)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        Told told;
        std::unique_ptr<CommTaskerDat> task = NewKind(kind, told);
        task->OnKorvoOutput(HRL_RC_PROGRESS, 12, wxS("3"));
        task->OnKorvoOutput(HRL_RC_ITEM_DONE, 12, wxS("3"));
        EXPECT_LT(task->GetState(), ST_DONE) << kKinds[kind];
        EXPECT_TRUE(told.statuses.empty()) << kKinds[kind];
    }
}

TEST(KorvoOneRequestReports, TheStatusCallAfterTheReplyGivesTheItem)
{
    struct Case
    {
        int kind;
        const char* feedback;
        const char* type;
        const char* name;
        const char* path;
        const char* orgName;
        const char* perms;
    };
    // The type depends on where the entry ends up. A move from /s/a/x.html to /s/a/y.html stays in
    // the folder and gives "chg" with the new name; a move to /s/b/x.html leaves it and gives
    // "del" with the path /s/a. That fourth row also shows that readable feedback wins over what
    // was sent, since NewKind asked for y.html in the same folder. The new folder's permissions
    // are "d---------" although the reply says mode 777.
    static const Case cases[] = {
        {0, R"({"action":"delete","korvo_account":7,"path":"/a/x.html"})", "del", "", "", "x.html", ""},
        {1, R"({"action":"mkdir","korvo_account":7,"mode":"777","path":"/a/new"})", "add", "new", "",
         "", "d---------"},
        {2, R"({"action":"move","korvo_account":7,"new_path":"/s/a/y.html","path":"/s/a/x.html"})",
         "chg", "y.html", "", "x.html", ""},
        {2, R"({"action":"move","korvo_account":7,"new_path":"/s/b/x.html","path":"/s/a/x.html"})",
         "del", "", "/s/a", "x.html", ""},
        // Feedback the task cannot read: the paths it sent.
        {2, "not json", "chg", "y.html", "", "x.html", ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        Told told;
        std::unique_ptr<CommTaskerDat> task = NewKind(c.kind, told);
        task->OnKorvoStatus(HRL_READY, 12, wxString::FromUTF8(c.feedback));
        EXPECT_EQ(told.statuses, std::vector<int>{0}) << "case " << i;
        EXPECT_EQ(told.states, std::vector<StateType>{ST_DONE}) << "case " << i;
        // Fatal on purpose: the item at index 0 is dereferenced next.
        ASSERT_EQ(task->GetReadyItemCount(), 1u) << "case " << i;
        const JobReadyInfo* item = task->GetReadyItem(0);
        EXPECT_EQ(item->GetType(), c.type) << "case " << i;
        EXPECT_EQ(item->entry.GetName().utf8_string(), c.name) << "case " << i;
        EXPECT_EQ(item->Path().utf8_string(), c.path) << "case " << i;
        EXPECT_EQ(item->GetOrgName().utf8_string(), c.orgName) << "case " << i;
        EXPECT_EQ(item->entry.GetPerms().utf8_string(), c.perms) << "case " << i;
        // The job number handed to the report must travel on into the item.
        EXPECT_EQ(item->GetJobNum(), 12u) << "case " << i;
    }
}

TEST(KorvoOneRequestReports, AConnectSuccessWithoutTextUsesWhatWasSent)
{
    const char* const types[] = {"del", "add", "chg"};
    for (int kind = 0; kind < 3; ++kind)
    {
        Told told;
        std::unique_ptr<CommTaskerDat> task = NewKind(kind, told);
        // The text is valid JSON but names no paths, so the item must be built from the task's own
        // folder and names.
        task->OnKorvoConnect(HRL_RC_OK, 12, wxS("{\"ignored\":1}"));
        EXPECT_EQ(told.statuses, std::vector<int>{0}) << kKinds[kind];
        ASSERT_EQ(task->GetReadyItemCount(), 1u) << kKinds[kind];
        EXPECT_EQ(task->GetReadyItem(0)->GetType(), types[kind]) << kKinds[kind];
        EXPECT_EQ(task->GetState(), ST_DONE) << kKinds[kind];
    }
    // A move to another folder, named relative to the task's folder.
    Told told;
    std::unique_ptr<CommTaskerDat> task = NewKind(2, told);
    // Replaces the y.html from NewKind. Resolved against /s/a/, the name becomes /s/b/x.html,
    // which is another folder, so the item is a "del" for /s/a instead of a "chg".
    task->SetRemote(wxS("/s/a/"), wxS("../b/./x.html"));
    task->OnKorvoConnect(HRL_RC_OK, 12, wxString());
    ASSERT_EQ(task->GetReadyItemCount(), 1u);
    EXPECT_EQ(task->GetReadyItem(0)->GetType(), "del");
    EXPECT_EQ(task->GetReadyItem(0)->Path(), wxS("/s/a"));
}

TEST(KorvoMove, TheNewPathResolvesDotsOnSlashesOnlyAndExpandsNothing)
{
    struct Case
    {
        const char* folder;
        const char* name;
        bool ok;
        const char* path;
    };
    // Empty and "." parts are dropped and ".." removes the part before it: "./b//c/../x.html"
    // under /s/a/ goes through b and c, loses c and gives /s/a/b/x.html. A name that starts with a
    // slash ignores the folder. Climbing to the root is allowed, so "../../x" gives /x, but one
    // step more fails.
    static const Case cases[] = {
        {"/s/a/", "y.html", true, "/s/a/y.html"},
        {"/s/a", "y.html", true, "/s/a/y.html"},
        {"/s/a/", "~/x", true, "/s/a/~/x"},
        {"/s/a/", "$HOME/x", true, "/s/a/$HOME/x"},
        {"/s/a/", "%HOME%/x", true, "/s/a/%HOME%/x"},
        {"/s/a/", "../x", true, "/s/x"},
        {"/s/a/", "./b//c/../x.html", true, "/s/a/b/x.html"},
        {"/s/a/", "/s/b/x.html", true, "/s/b/x.html"},
        {"/s/a/", "/s/../../x", false, ""},
        {"/s/a/", "../../x", true, "/x"},
        {"/s/a/", "../../../x", false, ""},
        {"/s/a/", "..", true, "/s"},
        {"/s/a/", "x\\..\\y", true, "/s/a/x\\..\\y"},
        {"/s/a/", "...", true, "/s/a/..."},
        {"/s/a/", "\xC3\xA9 b.html", true, "/s/a/\xC3\xA9 b.html"},
        {"s/a/", "y.html", true, "/s/a/y.html"},
        {"", "y.html", true, "/y.html"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        // A marker value: when NewPath returns false it must leave the caller's string as it was.
        wxString path = wxS("untouched");
        EXPECT_EQ(CommTaskerDat_RENAME_KORVO::NewPath(wxString::FromUTF8(c.folder),
                                                      wxString::FromUTF8(c.name), &path),
                  c.ok)
            << "case " << i << ": " << c.name;
        EXPECT_EQ(path.utf8_string(), c.ok ? c.path : "untouched") << "case " << i << ": " << c.name;
    }
}

// A client that is not connected refuses the request: nothing is sent and
// the start fails with -4 and the client's reason.
TEST(KorvoOneRequestStart, AClientThatIsNotConnectedRefusesTheStart)
{
    // Includes TT_REMOVEDIR_CONTENT, which the tests above do not cover.
    const TaskType types[] = {TT_REMOVEFILE, TT_REMOVEDIR_CONTENT, TT_MKDIR, TT_RENAME};
    for (const TaskType type : types)
    {
        TestCommTasker owner;
        ServerInfo server;
        server.IDServer = 4;
        server.Protocol = PR_KORVO;
        server.Url = "https://127.0.0.1:9/api/korvo/";
        server.ServerUser = "s@x.org";
        server.ServerPass = "pw";
        owner.SetServerRecord(server);
        CommTaskerDat* task = owner.CreateTaskDat(type, &server, nullptr, nullptr, 7);
        ASSERT_NE(task, nullptr) << type;
        task->SetRemote(wxS("/s/a/"), wxS("x.html"));
        // The move needs an old name as well as a new one; the other types get it too, to keep the
        // loop uniform.
        task->SetLocalName(wxS("w.html"));
        EXPECT_FALSE(owner.ExecTask(task)) << type;
        wxString text;
        // The reason is read from the owner, not from the task: after a refused start the list is
        // empty, and the test does not touch the task pointer again.
        EXPECT_EQ(owner.GetExecResult(&text), -4) << type;
        EXPECT_EQ(text, Harrowline::GetErrorText(HRL_ERR_NOT_CONNECTED)) << type;
        EXPECT_EQ(owner.GetList()->GetCount(), 0u) << type;
    }
}
