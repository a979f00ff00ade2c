// The hosting-service task kinds against the Korvo test server: logging in,
// listing the account and a site's folder, publishing and what goes wrong.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerList.h"
#include "HRLJsonParser.h"
#include "JsonHelper.h"
#include "KorvoTaskFixture.h"
#include "SSyncData.h"
#include "TestTime.h"
#include "Harrowline.h"

namespace korvotasks
{
namespace
{
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Keeps the order of the list and any duplicates, and converts to UTF-8 so that the names compare
// directly with string literals.
std::vector<std::string> Names(const FileInfoList& list)
{
    std::vector<std::string> names;
    for (const FtpFileInfo& entry : list)
        names.push_back(Utf8(entry.GetName()));
    return names;
}

// Returns the first match, or null if there is none. The pointer leads into the list itself, so it
// is good only while that list lives unchanged.
const FtpFileInfo* Named(const FileInfoList& list, const std::string& name)
{
    for (const FtpFileInfo& entry : list)
    {
        if (Utf8(entry.GetName()) == name)
            return &entry;
    }
    return nullptr;
}

// Index notifications and ends (-1) among the notes.
size_t Count(const std::vector<TaskNotes::Note>& notes, bool items)
{
    size_t count = 0;
    for (const TaskNotes::Note& note : notes)
    {
        // Compares two booleans: with items true it counts notes whose status is 0 or more, with
        // items false the negative ones. Statuses 0, 0, -1 give 2 and 1.
        if ((note.status >= 0) == items)
            ++count;
    }
    return count;
}
}

// A fresh client logs in (100, then 100000), and the task's data text is
// the account reply; once connected, an account listing sends only 100000
// and lists the sites.
TEST_F(KorvoTaskTest, TheAccountListingLogsInThenListsTheSites)
{
    const long first = Start(NewTask(TT_RDIR));
    // An id of 0 means that the task did not start, and there would be nothing to wait for.
    ASSERT_NE(first, 0);
    // A fatal failure inside a helper only leaves the helper. This wrapper makes it end the test
    // too, so that the checks below don't run on a task that is still busy.
    ASSERT_NO_FATAL_FAILURE(WaitFinal(first));
    // Looked up by its id after the wait, rather than kept from NewTask.
    CommTaskerDat* task = Task(first);
    EXPECT_EQ(task->GetState(), ST_DONE) << Utf8(task->GetFailMessage());
    EXPECT_EQ(RequestIds(), (std::vector<int>{100, 100000}));
    HRLJsonParser reply;
    ASSERT_TRUE(reply.SetRoot("response", task->GetData())) << Utf8(task->GetData());
    EXPECT_EQ(reply.GetRoot()["message_id"].asInt(), 100101);
    // The log-in answers this listing with the account reply as data text and leaves the file list
    // empty; only the second listing below fills the list.
    EXPECT_TRUE(task->GetFileInfoList().empty());
    const auto notes = SettledNotes(first);
    // A successful listing tells its owner once, with status 0; no -1 follows it as it does for a
    // publish.
    ASSERT_EQ(notes.size(), 1u) << m_notes->Dump(first);
    EXPECT_EQ(notes[0].status, 0);
    EXPECT_EQ(notes[0].itemType, "dir");

    const long second = Start(NewTask(TT_RDIR));
    ASSERT_NE(second, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(second));
    task = Task(second);
    EXPECT_EQ(task->GetState(), ST_DONE) << Utf8(task->GetFailMessage());
    // The log runs on from the first listing, so only the last 100000 is new. A second 100 would
    // mean that the client had logged in again.
    EXPECT_EQ(RequestIds(), (std::vector<int>{100, 100000, 100000}));
    const FileInfoList& sites = task->GetFileInfoList();
    // Fatal, because the entries are read by index below.
    ASSERT_EQ(Names(sites), (std::vector<std::string>{"mysite", "other"}));
    EXPECT_TRUE(sites[0].IsSlug());
    EXPECT_EQ(sites[0].GetSlugId(), 7);
    // Larger than 4294967295, so the check fails if the size passes through 32 bits on its way.
    EXPECT_EQ(sites[0].GetSize().GetValue(), 5000000000ull);
    EXPECT_EQ(sites[0].GetModified().GetTicks(), 1700000000);
    EXPECT_EQ(sites[1].GetSlugId(), 8);
}

// Other credentials in the server record log in again, as that user.
TEST_F(KorvoTaskTest, OtherCredentialsLogInAgain)
{
    // The first user sees accounts 7 and 8, the second only 8, so the account reply alone tells
    // which user is logged in.
    NewService(JsonHelper::ReadStringToJson(
        R"({"users":[{"email":"s@x.org","password":"pw","accounts":[7,8]},)"
        R"({"email":"t@x.org","password":"pw2","accounts":[8]}]})"));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ServerInfo other = Record("pw2");
    other.ServerUser = "t@x.org";
    // The record changes on the same owner, after the first user's session is up. The next task
    // must notice the difference by itself.
    m_owner->SetServerRecord(other);
    const long id = Start(NewTask(TT_RDIR));
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    CommTaskerDat* task = Task(id);
    EXPECT_EQ(task->GetState(), ST_DONE) << Utf8(task->GetFailMessage());
    // The first pair comes from LogIn, the second from the task that runs with the new
    // credentials.
    EXPECT_EQ(RequestIds(), (std::vector<int>{100, 100000, 100, 100000}));
    const Json::Value log = m_service->Log();
    // The last entry of the log is the newest request, here the 100000 of the second log-in.
    EXPECT_EQ(log[log.size() - 1]["user"].asString(), "t@x.org");
    HRLJsonParser reply;
    ASSERT_TRUE(reply.SetRoot("response", task->GetData())) << Utf8(task->GetData());
    ASSERT_EQ(reply.GetRoot()["korvo_accounts"].size(), 1u);
    EXPECT_EQ(reply.GetRoot()["korvo_accounts"][0]["slug"].asString(), "other");
}

// A folder of a site on a fresh client: connect, then the listing; "." and
// ".." are dropped and the site's id comes from the reply.
TEST_F(KorvoTaskTest, AFolderListingConnectsFirstAndTakesTheSiteFromTheReply)
{
    // No folder is seeded by itself: "sub" has to appear in the listing because of the file
    // sub/x.txt below it. The names with a space and with a non-ASCII letter check that both
    // survive the trip.
    Json::Value files = JsonHelper::ReadStringToJson(
        R"([{"path":"a b.txt","text":"hello"},{"path":"é.txt","text":"é"},)"
        R"({"path":".hidden","text":"h"},{"path":"sub/x.txt","text":"x"},)"
        R"({"path":"empty","text":""}])");
    ASSERT_TRUE(m_service->Seed(7, files));
    // Puts "." and ".." into the listing reply for certain; without them, their absence from the
    // result would prove nothing.
    ASSERT_TRUE(Fault(R"({"message_id":600000,"kind":"entries","entries":[)"
                      R"({"name":".","type":"dir","size":0,"mtime":0,"permissions":"755"},)"
                      R"({"name":"..","type":"dir","size":0,"mtime":0,"permissions":"755"}]})"));
    CommTaskerDat* task = NewTask(TT_RDIR);
    // The site is given by its name in the path and not by an id, so the 7 expected below has to
    // be found by the task.
    task->SetRemote(wxS("/mysite/"), wxString());
    const long id = Start(task);
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    task = Task(id);
    EXPECT_EQ(task->GetState(), ST_DONE) << Utf8(task->GetFailMessage());
    EXPECT_EQ(RequestIds(), (std::vector<int>{100, 100000, 600000}));
    EXPECT_EQ(task->GetServerSelector(), 7);
    const FileInfoList& list = task->GetFileInfoList();
    const std::vector<std::string> names = Names(list);
    // A set, since the test makes no demand on the order of the entries.
    const std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got.count("."), 0u);
    EXPECT_EQ(got.count(".."), 0u);
    for (const char* name : {"a b.txt", "é.txt", "sub", "empty"})
        EXPECT_EQ(got.count(name), 1u) << name;
    ASSERT_NE(Named(list, "a b.txt"), nullptr);
    // "hello" is 5 bytes long.
    EXPECT_EQ(Named(list, "a b.txt")->GetSize().GetValue(), 5u);
    EXPECT_EQ(Named(list, "a b.txt")->GetPerms()[0], '-');
    EXPECT_EQ(Named(list, "empty")->GetSize().GetValue(), 0u);
    EXPECT_TRUE(Named(list, "sub")->IsFolder());
    EXPECT_EQ(Named(list, "sub")->GetPerms()[0], 'd');
    // Each entry carries the site's id, not just the task.
    for (const FtpFileInfo& entry : list)
        EXPECT_EQ(entry.GetSlugId(), 7) << Utf8(entry.GetName());
    const auto notes = SettledNotes(id);
    ASSERT_EQ(notes.size(), 1u) << m_notes->Dump(id);
    EXPECT_EQ(notes[0].itemType, "dir");
}

// A path whose site does not exist lists the account instead, with a
// notice, on a fresh client and on a connected one.
TEST_F(KorvoTaskTest, AMissingSiteGivesTheAccountListingWithANotice)
{
    for (const bool connected : {false, true})
    {
        // A new service for each round, so that the request log starts over and the count of
        // listings belongs to this round alone.
        NewService(Json::Value(Json::objectValue));
        if (connected)
        {
            ASSERT_NO_FATAL_FAILURE(LogIn());
        }
        CommTaskerDat* task = NewTask(TT_RDIR);
        task->SetRemote(wxS("/nosite/x"), wxString());
        const long id = Start(task);
        ASSERT_NE(id, 0) << connected;
        ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
        task = Task(id);
        EXPECT_EQ(task->GetState(), ST_DONE) << connected;
        // The task rewrites its own path to the root, so that it matches the account listing it
        // now holds.
        EXPECT_EQ(task->GetRemotePath(), wxS("/")) << connected;
        // The task still counts as done. Only the severity and the message show that it listed
        // something other than what was asked for.
        EXPECT_EQ(task->GetSevCode(), COMMTAS_NOTICE) << connected;
        EXPECT_EQ(task->GetFailMessage(), wxS("The requested path doesn't exist on the server."));
        EXPECT_EQ(Names(task->GetFileInfoList()), (std::vector<std::string>{"mysite", "other"}))
            << connected;
        // The missing site is noticed without a folder listing being sent for it.
        EXPECT_EQ(Requests(600000).size(), 0u) << connected;
    }
}

// The root of a site chosen by its id lists that site, on a fresh client
// (after the connect) as on a connected one.
TEST_F(KorvoTaskTest, TheRootOfASiteChosenByItsIdIsListed)
{
    for (const bool connected : {false, true})
    {
        NewService(Json::Value(Json::objectValue));
        // Seeded after NewService, because the files have to be in the service that this round
        // talks to.
        ASSERT_TRUE(m_service->Seed(7, JsonHelper::ReadStringToJson(R"([{"path":"top.html","text":"t"}])")));
        if (connected)
        {
            ASSERT_NO_FATAL_FAILURE(LogIn());
        }
        // The 7 is what sets this apart from an account listing: the path alone is just "/", which
        // says nothing about a site.
        CommTaskerDat* task = NewTask(TT_RDIR, 7);
        task->SetRemote(wxS("/"), wxString());
        const long id = Start(task);
        ASSERT_NE(id, 0) << connected;
        ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
        task = Task(id);
        EXPECT_EQ(task->GetState(), ST_DONE) << connected << " " << Utf8(task->GetFailMessage());
        const std::vector<Json::Value> listings = Requests(600000);
        ASSERT_EQ(listings.size(), 1u) << connected;
        // The site travels as the account id, while the path stays relative to the site's root.
        EXPECT_EQ(listings[0]["korvo_account"].asInt(), 7) << connected;
        EXPECT_EQ(listings[0]["path"].asString(), "/") << connected;
        EXPECT_EQ(Names(task->GetFileInfoList()), (std::vector<std::string>{"top.html"}))
            << connected;
    }
}

// What a task asks of the client's transaction, by kind and options.
TEST_F(KorvoTaskTest, TheTaskOptionsReachTheTransactionRequest)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const std::string a = m_local.write("a.txt", "a");
    const std::string b = m_local.write("b.txt", "b");
    struct Case
    {
        const char* name;
        TaskType type;
        // Added to the task's flags before the start; the fields below it are what the client must
        // then have received.
        int options;
        int flags;
        int sourceKind;
        bool fullPaths;
    };
    // The rows differ in what a kind listens to. The list takes full paths from 0x4000 and kept
    // duplicates from 0x10000. The single file gets both bits too, yet only 0x8000 shows up, as
    // HASH_UTF8, and fullPaths stays false.
    static const Case cases[] = {
        {"list, full paths", TT_PUTFILES, 0x4000, 0, 3, true},
        {"list, duplicates kept", TT_PUTFILES, 0x4000 | 0x10000, SSyncData::KEEP_DUPLICATES, 3, true},
        {"file, text hash", TT_PUTFILE, 0x8000 | 0x4000 | 0x10000, SSyncData::HASH_UTF8, 2, false},
        {"text", TT_PUTBUF, 0, 0, 4, false},
    };
    for (const Case& c : cases)
    {
        CommTaskerDat* task = nullptr;
        if (c.type == TT_PUTFILES)
        {
            // The first file is named twice, so that the treatment of duplicates can be seen.
            task = UploadTask({a, b, a});
            // Clears the bit first, so that it is set only where the row's options ask for it.
            task->SetFtpOptionFlags(task->GetFtpOptionFlags() & ~0x4000);
        }
        else
        {
            task = NewTask(c.type);
            // A text has no file name of its own, so it must be given a remote one. The file is
            // sent under its local name.
            task->SetRemote(wxS("/mysite/site/"), c.type == TT_PUTBUF ? wxS("t.txt") : wxString());
            if (c.type == TT_PUTFILE)
                task->SetLocal(wxString::FromUTF8(m_local.path()), wxS("b.txt"));
            else
                task->SetData(wxS("text"));
        }
        task->AddFtpOptionFlags(c.options);
        const long id = Start(task);
        ASSERT_NE(id, 0) << c.name;
        // A copy taken straight after the start, so the checks don't depend on what the engine
        // does with its data while the task runs.
        const SSyncData sent = m_owner->GetKorvoEngine(-1)->GetSyncData();
        EXPECT_EQ(sent.flags, c.flags) << c.name;
        EXPECT_EQ(sent.sourceKind, c.sourceKind) << c.name;
        EXPECT_EQ(sent.fullPaths, c.fullPaths) << c.name;
        EXPECT_EQ(sent.taskId, id) << c.name;
        if (c.type == TT_PUTFILES)
        {
            // Each name ends with a tab, including the last. The repeated file stays in the list
            // in both rows; whether duplicates are kept is told by the flag alone.
            const wxString names = wxString::FromUTF8(a + "\t" + b + "\t" + a + "\t");
            EXPECT_EQ(sent.names, names) << c.name;
        }
        ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
        EXPECT_EQ(Task(id)->GetState(), ST_DONE) << c.name << " " << Utf8(Task(id)->GetFailMessage());
        // Comes after the last use of Task(id), and leaves the list without this task before the
        // next row starts.
        m_owner->GetList()->Delete(id);
    }
    // An empty list still asks the client, which has nothing to send.
    EXPECT_FALSE(m_owner->ExecTask(UploadTask({})));
    wxString why;
    // The client's own code reaches the owner unchanged, together with the client's text for it.
    EXPECT_EQ(m_owner->GetExecResult(&why), HRL_ERR_NO_FILES);
    EXPECT_EQ(why, Harrowline::GetErrorText(HRL_ERR_NO_FILES));

    const Json::Value tree = m_service->Tree(7);
    for (const char* path : {"site/a.txt", "site/b.txt", "site/t.txt"})
        EXPECT_TRUE(tree.isMember(path)) << path << "\n" << JsonHelper::WriteJsonToString(tree);
}

// Failures of the log-in and of the listing after it end the task at once.
TEST_F(KorvoTaskTest, RefusedLogInsAndListingsEndTheTask)
{
    struct Case
    {
        const char* name;
        const char* password;
        // The id of the action to leave out of the service's list, or 0 to leave the list whole.
        int missingAction;
        const char* path;
        const char* text;
        // 0 means that the result code is not checked, not that it is expected to be 0.
        int resultCode;
    };
    // The second row fails within the log-in itself. The third gets through it and fails only when
    // the folder listing needs its action.
    static const Case cases[] = {
        {"wrong password", "nope", 0, "", "401", 0},
        {"no user information action", "pw", 100000, "", "The list of action urls doesn't contain an entry", 0},
        {"no listing action", "pw", 600000, "/mysite/", "The list of action urls doesn't contain an entry", -4},
    };
    for (const Case& c : cases)
    {
        Json::Value extra(Json::objectValue);
        if (c.missingAction != 0)
            extra["actions"] = ActionsWithout(c.missingAction);
        NewService(extra);
        // Set before the task is made, so that the task runs with this row's password.
        m_owner->SetServerRecord(Record(c.password));
        CommTaskerDat* task = NewTask(TT_RDIR);
        task->SetRemote(wxString::FromUTF8(c.path), wxString());
        const Clock::time_point start = Clock::now();
        const long id = Start(task);
        ASSERT_NE(id, 0) << c.name;
        ASSERT_NO_FATAL_FAILURE(WaitFinal(id, seconds(10)));
        // The bound lies well below the client's 15-second watch, so a failure that was merely
        // timed out would not pass as an immediate one.
        EXPECT_LT(Clock::now() - start, gf::test::scaled(seconds(5))) << c.name;
        task = Task(id);
        EXPECT_EQ(task->GetState(), ST_ERROR) << c.name;
        EXPECT_NE(task->GetFailMessage().Find(wxString::FromUTF8(c.text)), wxNOT_FOUND)
            << c.name << ": " << Utf8(task->GetFailMessage());
        if (c.resultCode != 0)
        {
            EXPECT_EQ(task->GetResultCode(), c.resultCode) << c.name;
        }
        const auto notes = SettledNotes(id);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(notes.empty()) << c.name;
        EXPECT_EQ(notes.back().status, -1) << c.name << "\n" << m_notes->Dump(id);
        // Counts the ends only, so item notes may come before it, but the end must be told exactly
        // once.
        EXPECT_EQ(Count(notes, false), 1u) << c.name << "\n" << m_notes->Dump(id);
    }
}

// The publish: 16 files go in manifest pages of 15 and 1, one item per
// file is told, then one end; a file the service refuses fails the task
// while the others arrive.
TEST_F(KorvoTaskTest, APublishTellsEachFileThenOneEnd)
{
    for (const bool failOne : {false, true})
    {
        NewService(Json::Value(Json::objectValue));
        ASSERT_NO_FATAL_FAILURE(LogIn());
        if (failOne)
        {
            // Only f3.txt is refused, with one error; the other 15 files go through as usual.
            ASSERT_TRUE(Fault(R"({"message_id":300200,"name":"f3.txt","kind":"errors",)"
                              R"("count":1,"codes":[1102]})"));
        }
        // Each round gets its own folder name, because the local folder is shared by both.
        const std::vector<std::string> paths =
            MakeFiles(failOne ? "failing" : "publish", 16);
        const long id = Start(UploadTask(paths));
        ASSERT_NE(id, 0) << failOne;
        ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
        CommTaskerDat* task = Task(id);
        const auto notes = SettledNotes(id);
        const std::string dump = m_notes->Dump(id);

        const std::vector<Json::Value> pages = Requests(200000);
        // Fatal, since both pages are read by index next. 16 files make one full page of 15 and
        // one with the file left over.
        ASSERT_EQ(pages.size(), 2u) << failOne;
        EXPECT_EQ(pages[0]["files"].size(), 15u);
        EXPECT_EQ(pages[1]["files"].size(), 1u);
        // The refused file is sent as well, so the count is 16 in both rounds.
        EXPECT_EQ(PutCount(), 16u);
        EXPECT_EQ(CloseReasons().size(), 1u);

        std::set<std::string> told;
        for (const TaskNotes::Note& note : notes)
        {
            if (note.status < 0)
                continue;
            EXPECT_EQ(note.itemType, "add") << dump;
            // The state is the one at the time of the note: files are told while the task is still
            // running, before it takes its final state.
            EXPECT_LT(note.state, ST_DONE) << dump;
            told.insert(note.itemName);
            // Holds in both directions: f3.txt must carry an error in the failing round, and no
            // other item may carry one in either round.
            EXPECT_EQ(note.itemError != 0, note.itemName == "f3.txt" && failOne) << dump;
        }
        EXPECT_EQ(Count(notes, true), 16u) << dump;
        // 16 notes with 16 different names mean that no file was told twice and none left out.
        EXPECT_EQ(told.size(), 16u) << dump;
        ASSERT_EQ(Count(notes, false), 1u) << dump;
        // The end is -1 in the successful round too, so the owner can't tell success from failure
        // by the status. It has to look at the task's state, as the checks at the bottom do.
        EXPECT_EQ(notes.back().status, -1) << dump;
        // The upload jobs are the task's: it names them and cleans them up.
        std::set<std::string> jobNames;
        for (const unsigned long job : task->GetAssociatedJobNums())
        {
            wxString name;
            EXPECT_TRUE(task->GetDisplayName(job, name)) << job;
            jobNames.insert(Utf8(name));
        }
        EXPECT_EQ(jobNames, told) << dump;
        wxString other;
        // For a job of someone else the call returns false and still fills the string, with an
        // explanation instead of a name.
        EXPECT_FALSE(task->GetDisplayName(999999, other));
        EXPECT_EQ(other, wxS("Job is not part of this task."));
        // Still 16 once the task has ended, next to 16 finished ones: the active count is not what
        // is left to do.
        EXPECT_EQ(task->GetActiveJobCount(), 16u);
        EXPECT_EQ(task->GetFinishedJobCount(), 16u);
        // The refused file's bytes are not counted as moved.
        if (failOne)
        {
            EXPECT_LT(task->GetTransferredBytes(), task->GetTotalBytes());
        }
        else
        {
            EXPECT_EQ(task->GetTransferredBytes(), task->GetTotalBytes());
        }
        EXPECT_GT(task->GetTransferredBytes(), 0);
        // Measured at the end, then kept.
        const double speed = task->GetTaskSpeed();
        EXPECT_GT(speed, 0);
        EXPECT_EQ(task->GetTaskSpeed(), speed);

        const Json::Value tree = m_service->Tree(7);
        if (failOne)
        {
            EXPECT_EQ(task->GetState(), ST_ERROR) << dump;
            // The service's own text for the refused file has to come through in the task's
            // message.
            EXPECT_NE(task->GetFailMessage().Find(wxS("Test error 1 of 1")), wxNOT_FOUND)
                << Utf8(task->GetFailMessage());
            EXPECT_FALSE(tree.isMember("site/f3.txt"));
            // The file after the refused one arrived, so one refusal does not stop the rest.
            EXPECT_TRUE(tree.isMember("site/f4.txt"));
        }
        else
        {
            EXPECT_EQ(task->GetState(), ST_DONE) << Utf8(task->GetFailMessage());
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(tree.isMember("site/f" + std::to_string(i) + ".txt")) << i;
        }
    }
}

// The application's own road: the staged folder as the one entry.
TEST_F(KorvoTaskTest, APublishOfTheStagedFolderFillsTheSite)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    MakeFiles("export", 3);
    m_local.makeFolder("export/img");
    m_local.write("export/img/a b.png", "png");
    // Only the folder is named; the files below it, including those in img, have to be found by
    // the client.
    CommTaskerDat* task = UploadTask({m_local / "export"});
    const long id = Start(task);
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    task = Task(id);
    EXPECT_EQ(task->GetState(), ST_DONE) << Utf8(task->GetFailMessage());
    const auto notes = SettledNotes(id);
    EXPECT_EQ(Count(notes, false), 1u) << m_notes->Dump(id);
    const Json::Value tree = m_service->Tree(7);
    // The folder's own name stays part of the remote path: export/img/a b.png arrives as
    // site/export/img/a b.png.
    for (const char* path : {"site/export/f0.txt", "site/export/f2.txt", "site/export/img/a b.png"})
        EXPECT_TRUE(tree.isMember(path)) << path << "\n" << JsonHelper::WriteJsonToString(tree);
}

// A transfer that stands still ends with the client's timeout text after
// its 15-second watch.
TEST_F(KorvoTaskTest, AStalledUploadEndsWithTheTimeoutText)
{
    // The log-in is out of the way first, so the time measured below is that of the upload alone.
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // Holds the upload from its first byte for 40 seconds, far longer than the watch, so that the
    // client gives up before the service does.
    ASSERT_TRUE(Fault(R"({"message_id":300200,"kind":"stall_body","after_bytes":0,"seconds":40})"));
    const std::string file = m_local.write("a.txt", "abc");
    const Clock::time_point start = Clock::now();
    const long id = Start(UploadTask({file}));
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id, seconds(40)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The client's watch counts whole seconds: it fires past 14 s of real
    // time at the earliest.
    EXPECT_GE(elapsed, 14.0);
    // Only the slack grows with the time scale, not the 15 seconds: at a scale of 1 the limit is
    // 17.5 s, at 2 it is 20 s.
    EXPECT_LE(elapsed, 15.0 + 2.5 * gf::test::timeScale());
    CommTaskerDat* task = Task(id);
    EXPECT_EQ(task->GetState(), ST_ERROR);
    EXPECT_EQ(task->GetFailMessage(),
              wxS("Communication timeout, no network activity seen for 15 seconds."));
    EXPECT_EQ(Count(SettledNotes(id), false), 1u) << m_notes->Dump(id);
}

// A login whose request gets no answer ends the same way, with the result
// of a time-out. The request's job goes with the cancel that frees its
// worker; the report reaches the task all the same.
TEST_F(KorvoTaskTest, AStalledLogInEndsWithTheTimeoutText)
{
    // Stalls the second request of the log-in. The first one, 100, is still answered.
    ASSERT_TRUE(Fault(R"({"message_id":100000,"kind":"stall","seconds":40})"));
    const long id = Start(NewTask(TT_RDIR));
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id, seconds(40)));
    CommTaskerDat* task = Task(id);
    EXPECT_EQ(task->GetState(), ST_ERROR);
    EXPECT_EQ(task->GetFailMessage(),
              wxS("Communication timeout, no network activity seen for 15 seconds."));
    EXPECT_EQ(task->GetResultCode(), 28) << "libcurl's CURLE_OPERATION_TIMEDOUT";
}

// The service answers the close with its HTML error page: the task fails
// with the page's message.
TEST_F(KorvoTaskTest, AnHtmlErrorPageAtTheCloseGivesItsMessage)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Json::Value fault(Json::objectValue);
    // 400000 is the request that closes the transaction, so the file itself has already been sent
    // when the error page comes.
    fault["message_id"] = 400000;
    fault["kind"] = "raw";
    fault["content_type"] = "text/html";
    // The message is the text of the div that follows the exception marker. The heading "Error"
    // must not be taken for it, and the tags must not show up in the result.
    fault["body"] = "<!DOCTYPE html>\n<html><body><h1>Error</h1>\n<!-- Start Exception Message -->\n"
                    "<div class=\"full\">Disk full</div>\n</body></html>\n";
    ASSERT_TRUE(m_service->Fault(fault));
    const std::string file = m_local.write("a.txt", "abc");
    const long id = Start(UploadTask({file}));
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    CommTaskerDat* task = Task(id);
    EXPECT_EQ(task->GetState(), ST_ERROR);
    // The client's own prefix and a line break, followed by the page's text.
    EXPECT_EQ(task->GetFailMessage(), wxS("Internal Korvo error:\nDisk full"));
    EXPECT_EQ(Count(SettledNotes(id), false), 1u) << m_notes->Dump(id);
}

// Refusals at the start: no client session yet, and a transaction that is
// running. The reason reaches the owner through the manager's result.
TEST_F(KorvoTaskTest, UploadsRefusedAtTheStartSayWhy)
{
    const wxString notInitialized = wxS("The Korvo system is not initialized.");
    // LogIn is left out on purpose: without a session both the list and the single file must be
    // refused with the same reason.
    for (const TaskType type : {TT_PUTFILES, TT_PUTFILE})
    {
        CommTaskerDat* task = UploadTask({m_local.write("x.txt", "x")});
        if (type == TT_PUTFILE)
        {
            // This task was never handed to ExecTask, so the test still owns it and has to free it
            // before making the other kind.
            delete task;
            task = NewTask(TT_PUTFILE);
            task->SetLocal(wxString::FromUTF8(m_local.path()), wxS("x.txt"));
            task->SetRemote(wxS("/mysite/site"), wxString());
        }
        EXPECT_FALSE(m_owner->ExecTask(task)) << type;
        wxString text;
        EXPECT_EQ(m_owner->GetExecResult(&text), -5) << type;
        EXPECT_EQ(text, notInitialized) << type;
        // A refused task must not stay behind in the owner's list.
        EXPECT_EQ(m_owner->GetList()->GetCount(), 0u) << type;
    }
}

// A cancelled publish closes with reason 3 and tells nothing more; a second
// upload meanwhile is refused, and the next publish works.
TEST_F(KorvoTaskTest, ACancelledPublishClosesQuietlyAndTheNextOneWorks)
{
    // Declared outside the macro, which runs its statement in a block of its own; a variable
    // declared there would be gone on the next line.
    long id = 0;
    ASSERT_NO_FATAL_FAILURE(id = StartStalledPublish(30));
    ASSERT_NE(id, 0);
    // The manifest was answered: the client is uploading.
    ASSERT_FALSE(Requests(200000).empty());

    CommTaskerDat* second = UploadTask({m_local.write("b.txt", "b")});
    EXPECT_FALSE(m_owner->ExecTask(second));
    wxString text;
    // The same -5 as for a missing session, so only the text tells the two refusals apart.
    EXPECT_EQ(m_owner->GetExecResult(&text), -5);
    EXPECT_EQ(text, wxS("A Transaction is in progress, wait or cancel it."));

    // Taken before the cancel, so that notes told during the stalled upload are not mistaken for
    // ones that follow it.
    const size_t toldBefore = m_notes->Of(id).size();
    m_owner->GetList()->Cancel(id);
    // The task is marked as killed as soon as Cancel returns, whereas the close reaches the
    // service later and has to be waited for.
    EXPECT_EQ(Task(id)->GetState(), ST_KILLED);
    EXPECT_TRUE(gf::test::waitUntil([this] { return !CloseReasons().empty(); }, seconds(20)));
    // Exactly one close, so the cancelled transaction is not also closed a second time with
    // another reason.
    EXPECT_EQ(CloseReasons(), (std::vector<int>{3}));
    EXPECT_EQ(SettledNotes(id).size(), toldBefore) << m_notes->Dump(id);
    m_owner->GetList()->Delete(id);

    // Would be refused as the second upload was if the cancel had left the transaction open.
    const long next = Start(UploadTask({m_local.write("c.txt", "ccc")}));
    ASSERT_NE(next, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(next));
    EXPECT_EQ(Task(next)->GetState(), ST_DONE) << Utf8(Task(next)->GetFailMessage());
    EXPECT_TRUE(m_service->Tree(7).isMember("site/c.txt"));
}

// The owner stops (as the application at its end) while a publish uploads:
// the stop returns, and the task tells nothing more.
TEST_F(KorvoTaskTest, StoppingTheOwnerMidUploadEndsQuietly)
{
    long id = 0;
    ASSERT_NO_FATAL_FAILURE(id = StartStalledPublish(20));
    ASSERT_NE(id, 0);
    // The number of notes up to here; the stop must not add to it, not even an end.
    const size_t told = m_notes->Of(id).size();
    const Clock::time_point start = Clock::now();
    m_owner->Stop();
    // The stop has to break off the upload rather than wait for a stalled transfer.
    EXPECT_LT(Clock::now() - start, gf::test::scaled(seconds(10)));
    // After the stop the owner no longer holds an engine.
    EXPECT_FALSE(m_owner->HasEngine());
    EXPECT_EQ(SettledNotes(id).size(), told) << m_notes->Dump(id);
}

// One file, and the task's text as a file.
TEST_F(KorvoTaskTest, SingleUploadsOfAFileAndOfAText)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_local.write("a b.txt", "hello");
    CommTaskerDat* file = NewTask(TT_PUTFILE);
    // Folder and file name are given apart. With the remote name left empty, the file arrives
    // under its local name, as site/a b.txt.
    file->SetLocal(wxString::FromUTF8(m_local.path()), wxS("a b.txt"));
    file->SetRemote(wxS("/mysite/site"), wxString());
    const long first = Start(file);
    ASSERT_NE(first, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(first));
    EXPECT_EQ(Task(first)->GetState(), ST_DONE) << Utf8(Task(first)->GetFailMessage());

    CommTaskerDat* text = NewTask(TT_PUTBUF);
    text->SetData(wxString::FromUTF8("<p>é</p>"));
    // Here the remote name is required, because the text comes from the task's data and not from a
    // file.
    text->SetRemote(wxS("/mysite/site"), wxS("page.html"));
    const long second = Start(text);
    ASSERT_NE(second, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(second));
    EXPECT_EQ(Task(second)->GetState(), ST_DONE) << Utf8(Task(second)->GetFailMessage());

    const Json::Value tree = m_service->Tree(7);
    EXPECT_TRUE(tree.isMember("site/a b.txt")) << JsonHelper::WriteJsonToString(tree);
    EXPECT_TRUE(tree.isMember("site/page.html")) << JsonHelper::WriteJsonToString(tree);
    // Both single uploads end like a publish, with one -1 each.
    for (const long id : {first, second})
        EXPECT_EQ(Count(SettledNotes(id), false), 1u) << m_notes->Dump(id);
}

}
