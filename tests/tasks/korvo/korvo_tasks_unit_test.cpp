// The hosting-service task kinds without a server: the factory's column,
// item paths, feedback items, final states and the reading of replies.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerDat_PUTFILES_KORVO.h"
#include "CommTaskerDat_PUTFILE_KORVO.h"
#include "CommTaskerDat_RDIR_KORVO.h"
#include "TestCommTasker.h"

namespace
{
// Names the hosting protocol, so each type in the factory test's table has to come back as a
// hosting kind when this record is passed along.
ServerInfo KorvoRecord()
{
    ServerInfo server;
    server.IDServer = 4;
    server.Protocol = PR_KORVO;
    server.Url = "https://127.0.0.1:9/api/korvo/";
    server.ServerUser = "s@x.org";
    server.ServerPass = "pw";
    return server;
}

// The status notifications a task sent, with its state at each.
struct Notes
{
    std::vector<int> statuses;
    // Read without a null check in OnStatus, so it has to be set before the callback is installed;
    // Attach does that first.
    CommTaskerDat* task = nullptr;
    // Runs parallel to statuses: entry i is the state the task had while it was sending
    // statuses[i].
    std::vector<StateType> states;

    // Static because the task takes a plain function pointer; the object comes back through parm.
    // The task id is ignored, since one Notes follows one task. The task holds only a raw pointer
    // to this object, so no notification may arrive once it is gone.
    static void OnStatus(long, int status, void* parm)
    {
        Notes* self = static_cast<Notes*>(parm);
        self->statuses.push_back(status);
        self->states.push_back(self->task->GetState());
    }
    void Attach(CommTaskerDat& on)
    {
        task = &on;
        on.SetUserParm(this);
        on.SetStatusCallback(&Notes::OnStatus);
    }
};
}

// The stored type can differ from the one asked for: TT_PUTFOLDER and TT_PUTBUF both give a task
// that reports TT_PUTFILE and has the single-file class. The last argument of CreateTaskDat, 7
// here, must come back as the server selector.
TEST(KorvoTaskFactory, TheHostingColumnMakesItsKinds)
{
    struct Case
    {
        TaskType type;
        TaskType stored;
        const char* kind;
    };
    static const Case cases[] = {{TT_PUTFILE, TT_PUTFILE, "single"},
                                 {TT_PUTFOLDER, TT_PUTFILE, "single"},
                                 {TT_PUTBUF, TT_PUTFILE, "single"},
                                 {TT_PUTFILES, TT_PUTFILES, "list"},
                                 {TT_RDIR, TT_RDIR, "listing"}};
    TestCommTasker owner;
    ServerInfo server = KorvoRecord();
    for (const Case& c : cases)
    {
        // The pointer owns the created task and frees it at the end of each round, so no task
        // outlives owner or the server record.
        std::unique_ptr<CommTaskerDat> task(owner.CreateTaskDat(c.type, &server, nullptr, nullptr, 7));
        // An assertion that stops the test, because the lines after it dereference the task.
        ASSERT_NE(task, nullptr) << c.type;
        EXPECT_TRUE(task->IsKorvo()) << c.type;
        EXPECT_EQ(task->GetTaskType(), c.stored) << c.type;
        EXPECT_EQ(task->GetServerSelector(), 7) << c.type;
        // Made a std::string so that == compares the text; on two const char pointers it would
        // compare addresses.
        const std::string kind = c.kind;
        if (kind == "single")
            EXPECT_NE(dynamic_cast<CommTaskerDat_PUTFILE_KORVO*>(task.get()), nullptr) << c.type;
        else if (kind == "list")
            EXPECT_NE(dynamic_cast<CommTaskerDat_PUTFILES_KORVO*>(task.get()), nullptr) << c.type;
        else
            EXPECT_NE(dynamic_cast<CommTaskerDat_RDIR_KORVO*>(task.get()), nullptr) << c.type;
    }
}

// The first part of the task's path is the site's slug, which item paths do not carry. What
// follows the slug is the prefix to take off the item: "/slug/site/sub" leaves "/site/sub", and
// "/site/sub/deeper/x" becomes "deeper/x".
TEST(KorvoTaskItems, ItemPathsAreMadeRelativeToTheTaskBelowTheSite)
{
    struct Case
    {
        const char* task;
        const char* item;
        const char* expected;
    };
    // Where the prefix does not match, or the task's path has nothing after the slug, only the
    // leading slash goes: "/other/a.html" gives "other/a.html". An item that is the task's own
    // folder gives an empty path, as does an empty item.
    static const Case cases[] = {
        {"/site-slug/site", "/site/img/a.png", "img/a.png"},
        {"/slug/site", "/site/a.html", "a.html"},
        {"/slug/site/sub", "/site/sub/deeper/x", "deeper/x"},
        {"/slug/site", "/other/a.html", "other/a.html"},
        {"/slug", "/site/a.html", "site/a.html"},
        {"", "/a", "a"},
        {"/slug/site", "", ""},
        {"/slug/site", "/site", ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(CommTaskerDat_KORVO::RelativeItemPath(wxString::FromUTF8(c.task),
                                                        wxString::FromUTF8(c.item)),
                  wxString::FromUTF8(c.expected))
            << "case " << i << ": " << c.task << " + " << c.item;
    }
}

// Each round stores one reply with SetJobDataNum and has HandleCompletedJobMsg read it. Items pile
// up on the same task, so the order of the rounds matters: the later checks count on the indexes
// and the total that the earlier ones left.
TEST(KorvoTaskItems, FeedbackBecomesAnItemOfTheTask)
{
    CommTaskerDat_PUTFILES_KORVO task(nullptr, nullptr);
    Notes notes;
    notes.Attach(task);
    // Set before the first reply, because item paths are cut relative to it: "/site/a.html" below
    // "/slug/site" is expected as "a.html".
    task.SetRemote(wxS("/slug/site"), wxString());
    task.SetState(ST_TRANSFERRING);
    FtpFileInfo local;
    // The second reply spells this same path in two pieces, source_path "/tmp/up" and name
    // "a.html"; that is the entry whose assigned name is checked.
    local.SetName(wxS("/tmp/up/a.html"));
    task.GetFileInfoList().push_back(local);

    // The account number stands under "hosting_account" here and under "korvo_account" in the next
    // reply; both must end up as slug id 3. With no uploaded_name in the reply, the list entry
    // keeps an empty assigned name.
    task.SetJobDataNum(3, wxS(R"({"action":"add","path":"/site/a.html","name":"a.html","size":10,)"
                              R"("date":0,"hosting_account":3})"),
                       6);
    task.HandleCompletedJobMsg();
    // Stops the test when no item was made, since the checks below read through the pointer to
    // item 0.
    ASSERT_EQ(task.GetReadyItemCount(), 1u);
    const JobReadyInfo* item = task.GetReadyItem(0);
    EXPECT_EQ(item->GetType(), "add");
    EXPECT_EQ(item->Path(), wxS("a.html"));
    EXPECT_EQ(item->entry.GetSize(), 10u);
    EXPECT_EQ(item->entry.GetSlugId(), 3);
    EXPECT_TRUE(task.GetFileInfoList()[0].GetAssignedName().empty());

    // The name the service stored the file under goes to its list entry.
    task.SetJobDataNum(4, wxS(R"({"action":"add","path":"/site/a.html","name":"a.html",)"
                              R"("uploaded_name":"a-1.html","source_path":"/tmp/up",)"
                              R"("korvo_account":3})"),
                       6);
    task.HandleCompletedJobMsg();
    EXPECT_EQ(task.GetFileInfoList()[0].GetAssignedName(), wxS("a-1.html"));
    EXPECT_EQ(task.GetReadyItem(1)->entry.GetSlugId(), 3);

    // A failed file adds its reason; the task goes on.
    task.SetJobDataNum(5, wxS(R"({"action":"add","path":"/site/b.html","name":"b.html",)"
                              R"("error_code":5,"error_description":"no room"})"),
                       6);
    task.HandleCompletedJobMsg();
    EXPECT_EQ(task.GetState(), ST_TRANSFERRING);
    EXPECT_EQ(task.GetFailMessage(), wxS("no room"));
    EXPECT_EQ(task.GetSevCode(), COMMTAS_ERROR);

    // Not JSON: no item, and no end told while the task runs.
    task.SetJobDataNum(6, wxS("not json"), 6);
    task.HandleCompletedJobMsg();
    EXPECT_EQ(task.GetReadyItemCount(), 3u);
    // One status for each item, and its value is the item's index. The closing -1 must be absent,
    // because the unreadable reply came while the task was still transferring.
    EXPECT_EQ(notes.statuses, (std::vector<int>{0, 1, 2}));
}

// The job text is empty, so the outcome hangs on the result code, the severity and the state
// before. Code 1 means done, yet an earlier ST_DONE_WARNING is not raised back to ST_DONE. Code 0
// leaves the decision to the severity, and without one the task simply goes on. Code 3 ends with a
// warning; the other codes in the table end in an error.
TEST(KorvoTaskItems, WithoutAnItemTheResultCodeDecides)
{
    struct Case
    {
        int resultCode;
        COMMTAS_RESCODE severity;
        StateType before;
        StateType after;
        // True expects exactly one status, -1; false expects no status at all.
        bool endTold;
    };
    static const Case cases[] = {
        {1, COMMTAS_NONE, ST_TRANSFERRING, ST_DONE, true},
        {1, COMMTAS_NONE, ST_DONE_WARNING, ST_DONE_WARNING, true},
        {0, COMMTAS_WARNING, ST_TRANSFERRING, ST_DONE_WARNING, true},
        {0, COMMTAS_ERROR, ST_TRANSFERRING, ST_ERROR, true},
        {0, COMMTAS_NONE, ST_TRANSFERRING, ST_TRANSFERRING, false},
        {2, COMMTAS_NONE, ST_TRANSFERRING, ST_ERROR, true},
        {3, COMMTAS_NONE, ST_TRANSFERRING, ST_DONE_WARNING, true},
        {4, COMMTAS_NONE, ST_TRANSFERRING, ST_ERROR, true},
        {5, COMMTAS_NONE, ST_TRANSFERRING, ST_ERROR, true},
        {-3, COMMTAS_NONE, ST_TRANSFERRING, ST_ERROR, true},
        {22, COMMTAS_NONE, ST_TRANSFERRING, ST_ERROR, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        CommTaskerDat_PUTFILES_KORVO task(nullptr, nullptr);
        Notes notes;
        // Attached before SetState, so the comparison of statuses also shows that setting a state
        // sends no notification by itself.
        notes.Attach(task);
        task.SetState(c.before);
        // The result code and severity have to be in place before HandleCompletedJobMsg, which
        // settles the final state from them.
        task.SetResultCode(c.resultCode);
        task.SetSevCode(c.severity);
        task.SetJobDataNum(1, wxString(), -1);
        task.HandleCompletedJobMsg();
        EXPECT_EQ(task.GetState(), c.after) << "case " << i;
        EXPECT_EQ(notes.statuses, c.endTold ? std::vector<int>{-1} : std::vector<int>{})
            << "case " << i;
    }
}

// Result code -10 covers the stored failure message without erasing it: once the code is 0 again,
// GetFailMessage returns "other" as before.
TEST(KorvoTaskItems, AMissingConnectionHasItsOwnText)
{
    CommTaskerDat_RDIR_KORVO task(nullptr, nullptr);
    task.SetFailMessage(wxS("other"), COMMTAS_ERROR);
    task.SetResultCode(-10);
    EXPECT_TRUE(task.GetFailMessage().StartsWith(
        wxS("The program failed to connect to your Korvo account.")));
    task.SetResultCode(0);
    EXPECT_EQ(task.GetFailMessage(), wxS("other"));
}

// Without an owner the call returns 0 and the new task keeps its ST_PAUSED state. With one it
// returns 1 and the state is ST_KILLED at once, with no job having run.
TEST(KorvoTaskCancel, AListingIsOnlyMarkedCancelled)
{
    // Declared before the task, so it is destroyed after the task that points to it.
    TestCommTasker owner;
    CommTaskerDat_RDIR_KORVO task(nullptr, nullptr);
    EXPECT_EQ(task.CancelTransfer(CommTaskerDat::kAllJobs), 0) << "no owner";
    EXPECT_EQ(task.GetState(), ST_PAUSED);
    task.SetOwner(&owner);
    EXPECT_EQ(task.CancelTransfer(CommTaskerDat::kAllJobs), 1);
    EXPECT_EQ(task.GetState(), ST_KILLED);
}

namespace
{
struct Entry
{
    std::string name;
    unsigned long long size;
    const char* perms;
    bool folder;
    int slug;
};

// Compares the whole list in order, so a missing, extra or moved entry fails. The label and index
// in each message tell which reply and which entry went wrong.
void ExpectEntries(const CommTaskerDat& task, const std::vector<Entry>& expected, const char* label)
{
    const FileInfoList& list = task.GetFileInfoList();
    // Has to come before the loop and leave the helper on failure, since the loop runs over the
    // list's length and uses the same index in expected.
    ASSERT_EQ(list.size(), expected.size()) << label;
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(std::string(list[i].GetName().utf8_str()), expected[i].name) << label << " " << i;
        EXPECT_EQ(list[i].GetSize().GetValue(), expected[i].size) << label << " " << i;
        EXPECT_EQ(list[i].GetPerms(), wxString::FromUTF8(expected[i].perms)) << label << " " << i;
        EXPECT_EQ(list[i].IsFolder(), expected[i].folder) << label << " " << i;
        EXPECT_EQ(list[i].GetSlugId(), expected[i].slug) << label << " " << i;
    }
}
}

// The entries "." and ".." are left out. Octal permissions become letters: 755 of a folder gives
// "drwxr-xr-x", and "0644" of a file gives "-rw-r--r--". A value too short, like "7", or none at
// all leaves just the type sign "-". A negative size or one given as text counts as 0, and
// 5000000000 checks that sizes are not cut to 32 bits.
TEST(KorvoListingReply, FolderEntries)
{
    CommTaskerDat_RDIR_KORVO task(nullptr, nullptr);
    // The selector starts at -1, so the 12 expected below can only come from the reply's
    // korvo_account. The same number goes to each entry as its slug id.
    task.SetServer(4, -1);
    // Converted from UTF-8 because one of the names is not plain ASCII.
    task.SetJobDataNum(2, wxString::FromUTF8(R"({"message_id":600100,"korvo_account":12,"files":[)"
        R"({"name":".","type":"dir","permissions":"755"},)"
        R"({"name":"..","type":"dir","permissions":"755"},)"
        R"({"name":"sub","type":"dir","size":4096,"mtime":1700000000,"permissions":"755"},)"
        R"({"name":"a b.txt","type":"file","size":5,"mtime":1700000001,"permissions":"0644"},)"
        R"({"name":"run","type":"file","size":5000000000,"permissions":"755"},)"
        R"({"name":"neg","type":"file","size":-5,"permissions":"7"},)"
        R"({"name":"é","type":"file","size":"12","mtime":"x"}]})"),
                       3);
    // Must succeed although the last entry's mtime is the text "x": one unusable field does not
    // spoil the reply.
    EXPECT_TRUE(task.ParseKorvoListing());
    EXPECT_EQ(task.GetServerSelector(), 12);
    ExpectEntries(task,
                  {{"sub", 4096, "drwxr-xr-x", true, 12},
                   {"a b.txt", 5, "-rw-r--r--", false, 12},
                   {"run", 5000000000ull, "-rwxr-xr-x", false, 12},
                   {"neg", 0, "-", false, 12},
                   {"é", 0, "-", false, 12}},
                  "files");
    EXPECT_EQ(task.GetFileInfoList()[0].GetModified().GetTicks(), 1700000000);
}

// Each account becomes an entry whose size is its quota and whose time is its created_on. The
// order is that of the reply, neither by name nor by id: zeta with id 9 stays ahead of alpha with
// id 3. A quota that is not a number gives size 0.
TEST(KorvoListingReply, AccountSitesInReplyOrder)
{
    CommTaskerDat_RDIR_KORVO task(nullptr, nullptr);
    task.SetServer(4, -1);
    task.SetJobDataNum(2, wxS(R"({"message_id":100101,"korvo_accounts":[)"
                              R"({"id":9,"slug":"zeta","quota":5000000000,"created_on":1600000000},)"
                              R"({"id":3,"slug":"alpha","quota":"big"}]})"),
                       3);
    EXPECT_TRUE(task.ParseKorvoListing());
    // A list of accounts belongs to no single one of them, so the selector stays as it was set.
    EXPECT_EQ(task.GetServerSelector(), -1);
    ExpectEntries(task, {{"zeta", 5000000000ull, "", false, 9}, {"alpha", 0, "", false, 3}},
                  "sites");
    EXPECT_TRUE(task.GetFileInfoList()[0].IsSlug());
    EXPECT_TRUE(task.GetFileInfoList()[1].IsSlug());
    EXPECT_EQ(task.GetFileInfoList()[0].GetModified().GetTicks(), 1600000000);
}

// Being read and giving entries are separate things. The first two replies are accepted but add
// nothing: one has another message id, the other holds an object where the list of files should
// be. The third has good text but reply state 0, so it is not read.
TEST(KorvoListingReply, RepliesThatGiveNoEntries)
{
    struct Case
    {
        const char* text;
        int replyState;
        bool read;
        int resultCode;
        bool dataText;
    };
    // Empty text and text that is not JSON both fail, but only the second sets result code -2 and
    // replaces the data with a sentence for the user.
    static const Case cases[] = {
        {R"({"message_id":810100,"files":[{"name":"x"}]})", 3, true, 0, false},
        {R"({"message_id":600100,"files":{"0":{"name":"x"}}})", 3, true, 0, false},
        {R"({"message_id":600100,"files":[{"name":"x"}]})", 0, false, 0, false},
        {"", 3, false, 0, false},
        {"<html>", 3, false, -2, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        CommTaskerDat_RDIR_KORVO task(nullptr, nullptr);
        task.SetJobDataNum(2, wxString::FromUTF8(c.text), c.replyState);
        EXPECT_EQ(task.ParseKorvoListing(), c.read) << "case " << i;
        EXPECT_TRUE(task.GetFileInfoList().empty()) << "case " << i;
        EXPECT_EQ(task.GetResultCode(), c.resultCode) << "case " << i;
        // Compared letter for letter, so a change to the sentence in the class has to be made here
        // too.
        EXPECT_EQ(task.GetData() == wxS("Korvo returned a messages that can not be processed."),
                  c.dataText)
            << "case " << i;
    }
}

// The name is shared by the tasks of the class: asking the one-entry task for its name changes
// what the two-entry task answers.
TEST(KorvoUploadTasks, DisplayNameFollowsTheLastOneEntryTaskOfItsKind)
{
    CommTaskerDat_PUTFILES_KORVO many(nullptr, nullptr);
    FtpFileInfo entry;
    entry.SetName(wxS("/Users/x/site/a.html"));
    many.GetFileInfoList().assign(2, entry);
    // May already be a name left by another test in the same process, hence the two values
    // accepted for it below.
    const wxString before = many.GetDisplayName(true);

    CommTaskerDat_PUTFILES_KORVO one(nullptr, nullptr);
    entry.SetName(wxS("/Users/x/site/index.html"));
    one.GetFileInfoList().push_back(entry);
    // Asked before many is asked again, whose answer is expected to follow this one.
    EXPECT_EQ(one.GetDisplayName(true), wxS("index.html"));
    EXPECT_EQ(many.GetDisplayName(true), wxS("index.html"));
    EXPECT_TRUE(before == wxS("Batch Job") || before == wxS("index.html")) << before;

    // The single-file kind keeps a text of its own.
    CommTaskerDat_PUTFILE_KORVO single(nullptr, nullptr);
    EXPECT_NE(single.GetDisplayName(true), wxS("index.html"));
}

// The report is handed straight to OnKorvoFinish, so the final state can be checked at once,
// without waiting. In the error page only the text of the marked element counts: "Quota" is taken
// out of the HTML and put after a fixed heading.
TEST(KorvoTaskReports, TheFinishedReportSetsTheFinalState)
{
    struct Case
    {
        const char* name;
        bool notice;
        HRL_RESULTCODE code;
        const char* text;
        StateType state;
        const char* failure;
        int result;  // a time-out's is libcurl's
    };
    static const Case cases[] = {
        {"closed", false, HRL_RC_CLOSED, "Transaction close request acknowledged.", ST_DONE, "", 0},
        {"closed after a notice", true, HRL_RC_CLOSED, "ok", ST_DONE_WARNING, "", 0},
        {"timeout", false, HRL_RC_TIMEOUT, "Communication timeout", ST_ERROR,
         "Communication timeout", 28},
        {"error page", false, HRL_RC_BAD_REPLY,
         "<html><!-- Start Exception Message --><div class=\"full\">Quota</div></html>", ST_ERROR,
         "Internal Korvo error:\nQuota", 0},
    };
    for (const Case& c : cases)
    {
        TestCommTasker owner;
        CommTaskerDat_PUTFILES_KORVO task(nullptr, nullptr);
        task.SetOwner(&owner);
        task.SetState(ST_TRANSFERRING);
        if (c.notice)
        {
            // An unhandled message during the transfer becomes a "warning" item. It turns the
            // later ST_DONE into ST_DONE_WARNING, though the severity still reads COMMTAS_NONE at
            // the end.
            task.OnKorvoOutput(HRL_RC_UNHANDLED, 0, wxS("file renamed"));
            ASSERT_EQ(task.GetReadyItemCount(), 1u) << c.name;
            EXPECT_EQ(task.GetReadyItem(0)->GetType(), "warning") << c.name;
            EXPECT_EQ(task.GetReadyItem(0)->GetErrorCode(), 2) << c.name;
            EXPECT_EQ(task.GetReadyItem(0)->entry.GetSlugId(), 1) << c.name;
        }
        task.OnKorvoFinish(c.code, 0, wxString::FromUTF8(c.text));
        EXPECT_EQ(task.GetState(), c.state) << c.name;
        EXPECT_EQ(task.GetResultCode(), c.result) << c.name;
        // The failure text is compared just for errors; the empty strings in the other rows are
        // not checked.
        if (c.state == ST_ERROR)
        {
            EXPECT_EQ(task.GetFailMessage(), wxString::FromUTF8(c.failure)) << c.name;
        }
        else
        {
            EXPECT_EQ(task.GetSevCode(), COMMTAS_NONE) << c.name;
        }
    }
}
