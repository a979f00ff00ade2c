// Delete, make folder and move tasks against the Korvo test server: the
// request each sends, what it does to the site, the item the owner is told,
// and the failures that end a task without one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoTaskFixture.h"

namespace korvotasks
{
namespace
{
// Runs single remote operations through the owner and checks each from three sides: the request
// the service logged, the site's tree afterwards, and the notes the owner was told. A test logs
// in, seeds the site where it needs content, starts a task and waits for its final state before
// looking at anything. A success must leave one note of status 0 with one ready item, a failure
// one note of status -1 with none. Operations refused before sending get no task id, so those
// cases start the task directly and compare request counts. The value here is both the task's
// selector and the account in the requests.
const int kSite = 7;

// The members of the newest logged request of an id that a test names.
std::string Members(const std::vector<Json::Value>& requests,
                    const std::vector<const char*>& keys)
{
    // Called with an empty log this must return early, as back() on an empty vector is undefined;
    // the text then fails the comparison readably.
    if (requests.empty())
        return "(none)";
    Json::Value picked(Json::objectValue);
    // A key the request lacks is written as null, so a missing member shows up as a mismatch
    // instead of vanishing. The writer orders members by name and ends with a newline, which is
    // why the expected texts are alphabetical whatever order the keys are given in.
    for (const char* key : keys)
        picked[key] = requests.back()[key];
    return JsonHelper::WriteJsonToString(picked);
}

// Helpers shared by the delete, folder and move tests; they expect a logged-in client and a task
// that stays reachable by its id after its end.
class KorvoOpsTest : public KorvoTaskTest
{
protected:
    // A task of the site, at a path, run to its end after the log-in.
    long Run(TaskType type, const char* path, const char* name, const char* localName = "")
    {
        CommTaskerDat* task = NewTask(type, kSite);
        if (!task)
            return 0;
        task->SetRemote(wxString::FromUTF8(path), wxString::FromUTF8(name));
        // Only a move uses this: the local name carries the old name while the remote name carries
        // the new one.
        task->SetLocalName(wxString::FromUTF8(localName));
        const long id = Start(task);
        wxString text;
        // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
        // value; callers must check the id for 0 themselves.
        EXPECT_NE(id, 0) << name << ": " << m_owner->GetExecResult(&text) << " " << Utf8(text);
        if (id != 0)
            WaitFinal(id);
        // The id comes back even when the wait failed, so callers still check the task's state.
        return id;
    }

    // Tree keys have no leading slash, and a folder's key ends in one: "a/b.html" is a file,
    // "d/e/" a folder.
    bool InTree(const std::string& path) const { return m_service->Tree(kSite).isMember(path); }

    // The one note of a task that ended with an item, and that item.
    const JobReadyInfo* OnlyItem(long id)
    {
        // Waiting for quiet lets a surplus late notification be counted too.
        const std::vector<TaskNotes::Note> notes = SettledNotes(id);
        EXPECT_EQ(notes.size(), 1u) << m_notes->Dump(id);
        // The count is tested again because EXPECT does not return, and both notes[0] and
        // GetReadyItem(0) need an element to exist.
        if (notes.size() != 1 || notes[0].status != 0 || Task(id)->GetReadyItemCount() != 1)
        {
            ADD_FAILURE() << "no single item\n" << m_notes->Dump(id);
            return nullptr;
        }
        // The state must already be final when the item is told, not only afterwards.
        EXPECT_EQ(notes[0].state, ST_DONE);
        return Task(id)->GetReadyItem(0);
    }

    // A task that failed: state 6 with a reason, one -1, no item.
    void ExpectFailed(long id, const std::string& label)
    {
        CommTaskerDat* task = Task(id);
        // A fatal failure leaves only this helper, so a loop calling it goes on to its next case.
        ASSERT_NE(task, nullptr) << label;
        EXPECT_EQ(task->GetState(), ST_ERROR) << label;
        EXPECT_FALSE(task->GetFailMessage().empty()) << label;
        EXPECT_EQ(task->GetReadyItemCount(), 0u) << label;
        const std::vector<TaskNotes::Note> notes = SettledNotes(id);
        ASSERT_EQ(notes.size(), 1u) << label << "\n" << m_notes->Dump(id);
        EXPECT_EQ(notes[0].status, -1) << label;
    }
};
}

TEST_F(KorvoOpsTest, ADeleteTakesAFileOrAFolderWithItsContent)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(m_service->Seed(kSite, JsonHelper::ReadStringToJson(
                                           R"([{"path":"a/b.html","text":"b"},)"
                                           R"({"path":"a/c.html","text":"c"},)"
                                           R"({"path":"d/e/f.txt","text":"f"},)"
                                           R"({"path":"keep.txt","text":"k"}])")));
    struct Case
    {
        TaskType type;
        const char* path;
        const char* name;
        const char* sent;
        const char* gone;
    };
    static const Case cases[] = {
        {TT_REMOVEFILE, "/mysite/a/", "b.html",
         R"({"korvo_account":7,"path":"/a/b.html","recursive":1})", "a/b.html"},
        // The folder task of the service is the same request.
        {TT_REMOVEDIR_CONTENT, "/mysite/d", "e", R"({"korvo_account":7,"path":"/d/e","recursive":1})",
         "d/e/"},
    };
    for (const Case& c : cases)
    {
        const long id = Run(c.type, c.path, c.name);
        ASSERT_NE(id, 0);
        EXPECT_EQ(Task(id)->GetState(), ST_DONE) << Utf8(Task(id)->GetFailMessage());
        // The folder kind reports itself as the file kind too, since both end up as one recursive
        // delete.
        EXPECT_EQ(Task(id)->GetTaskType(), TT_REMOVEFILE);
        EXPECT_EQ(Members(Requests(800000), {"korvo_account", "path", "recursive"}),
                  std::string(c.sent) + "\n");
        EXPECT_FALSE(InTree(c.gone)) << c.gone;
        const JobReadyInfo* item = OnlyItem(id);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->GetType(), "del");
        EXPECT_EQ(Utf8(item->GetOrgName()), c.name);
    }
    EXPECT_TRUE(InTree("a/c.html"));
    EXPECT_TRUE(InTree("d/"));
    EXPECT_TRUE(InTree("keep.txt"));

    // The client keeps the top of a site: refused before anything is sent.
    const size_t deletes = Requests(800000).size();
    // Started without Run, which would record a failure for the id of 0 expected here.
    CommTaskerDat* task = NewTask(TT_REMOVEFILE, kSite);
    ASSERT_NE(task, nullptr);
    // This entry lies directly in the site's top folder and is refused, while "/d/e", one level
    // deeper, was accepted above.
    task->SetRemote(wxS("/mysite/"), wxS("keep.txt"));
    EXPECT_EQ(Start(task), 0);
    wxString text;
    EXPECT_EQ(m_owner->GetExecResult(&text), -4);
    EXPECT_EQ(Utf8(text), "Korvo doesn't allow the requested operation on the file or folder you "
                          "have selected.");
    EXPECT_EQ(Requests(800000).size(), deletes);
    EXPECT_TRUE(InTree("keep.txt"));
}

// Whatever way the service says no, the delete ends failed and tells no
// item; the client goes on working.
TEST_F(KorvoOpsTest, AFailedDeleteEndsInStateSixWithoutAnItem)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    struct Case
    {
        const char* name;
        const char* fault;
    };
    static const Case cases[] = {
        {"no such file", ""},
        {"failure reply", R"({"message_id":800000,"kind":"errors","count":1})"},
        {"server error message", R"({"message_id":800000,"kind":"errors","server_message":true})"},
        {"server error status", R"({"message_id":800000,"kind":"errors","server_message":true,"status":403})"},
        {"unknown reply id", R"({"message_id":800000,"kind":"unknown_id"})"},
        {"empty reply", R"({"message_id":800000,"kind":"empty"})"},
        {"html page", R"({"message_id":800000,"kind":"html"})"},
        {"dropped connection", R"({"message_id":800000,"kind":"drop"})"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_service->Seed(kSite, JsonHelper::ReadStringToJson(
                                               R"([{"path":"a/present.html","text":"p"}])")));
        if (*c.fault != '\0')
        {
            ASSERT_TRUE(Fault(c.fault)) << c.name;
        }
        // With no fault set, the refusal comes from asking for a file that was never seeded;
        // otherwise the file exists and only the fault can make the delete fail.
        const long id = Run(TT_REMOVEFILE, "/mysite/a/", *c.fault ? "present.html" : "missing.html");
        ASSERT_NE(id, 0) << c.name;
        ExpectFailed(id, c.name);
        // An HTML page makes the client drop its session.
        if (!m_owner->GetKorvoEngine(-1)->IsConnected())
        {
            // The remaining cases need a connected client, so the session is opened again.
            ASSERT_NO_FATAL_FAILURE(LogIn());
        }
    }
    // Still working.
    ASSERT_TRUE(m_service->Seed(kSite, JsonHelper::ReadStringToJson(
                                           R"([{"path":"a/last.html","text":"l"}])")));
    const long id = Run(TT_REMOVEFILE, "/mysite/a/", "last.html");
    ASSERT_NE(id, 0);
    EXPECT_EQ(Task(id)->GetState(), ST_DONE) << Utf8(Task(id)->GetFailMessage());
    EXPECT_FALSE(InTree("a/last.html"));
}

TEST_F(KorvoOpsTest, ANewFolderIsMadeWithItsParents)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const long id = Run(TT_MKDIR, "/mysite/a", "new/deep");
    ASSERT_NE(id, 0);
    EXPECT_EQ(Task(id)->GetState(), ST_DONE) << Utf8(Task(id)->GetFailMessage());
    // One request covers both levels of "new/deep": the path is joined to "/a/new/deep" although
    // the folder was given without a trailing slash.
    EXPECT_EQ(Members(Requests(820000), {"korvo_account", "path", "recursive", "mode"}),
              R"({"korvo_account":7,"mode":"777","path":"/a/new/deep","recursive":1})"
              "\n");
    EXPECT_TRUE(InTree("a/new/deep/"));
    const JobReadyInfo* item = OnlyItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetType(), "add");
    // The item keeps the name as it was given, with its parent part, and its permissions are a
    // bare folder mark, not the mode that was sent.
    EXPECT_EQ(Utf8(item->entry.GetName()), "new/deep");
    EXPECT_EQ(Utf8(item->entry.GetPerms()), "d---------");

    ASSERT_TRUE(Fault(R"({"message_id":820000,"kind":"errors","count":1})"));
    const long refused = Run(TT_MKDIR, "/mysite/a/", "other");
    ASSERT_NE(refused, 0);
    ExpectFailed(refused, "refused");
}

TEST_F(KorvoOpsTest, AMoveStaysInItsFolderOrGoesWhereTheNameSaysLiterally)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(m_service->Seed(kSite, JsonHelper::ReadStringToJson(
                                           R"([{"path":"a/x.html","text":"x"},)"
                                           R"({"path":"a/x1.html","text":"1"},)"
                                           R"({"path":"a/x2.html","text":"2"},)"
                                           R"({"path":"a/x3.html","text":"3"},)"
                                           R"({"path":"a/~","type":"dir"},)"
                                           R"({"path":"a/$HOME","type":"dir"},)"
                                           R"({"path":"b","type":"dir"}])")));
    struct Case
    {
        const char* from;
        const char* to;
        const char* newPath;
        const char* type;
        const char* name;
        const char* itemPath;
    };
    // A move within the folder is told as "chg" with the new name and no path. One that leaves it
    // is told as "del" with the old folder and no name. "~" and "$HOME" stay plain folder names,
    // while dots are resolved: "/a/" with "../b/./x3.html" gives "/b/x3.html".
    static const Case cases[] = {
        {"x.html", "y.html", "/a/y.html", "chg", "y.html", ""},
        {"x1.html", "~/x", "/a/~/x", "del", "", "/a"},
        {"x2.html", "$HOME/x", "/a/$HOME/x", "del", "", "/a"},
        {"x3.html", "../b/./x3.html", "/b/x3.html", "del", "", "/a"},
    };
    for (const Case& c : cases)
    {
        const long id = Run(TT_RENAME, "/mysite/a/", c.to, c.from);
        ASSERT_NE(id, 0) << c.to;
        EXPECT_EQ(Task(id)->GetState(), ST_DONE) << c.to << ": " << Utf8(Task(id)->GetFailMessage());
        EXPECT_EQ(Members(Requests(810000), {"path", "new_path"}),
                  R"({"new_path":")" + std::string(c.newPath) + R"(","path":"/a/)" + c.from +
                      "\"}\n");
        // Dropping the first character turns "/a/y.html" into the tree key "a/y.html".
        EXPECT_TRUE(InTree(std::string(c.newPath).substr(1))) << c.newPath;
        EXPECT_FALSE(InTree(std::string("a/") + c.from)) << c.from;
        const JobReadyInfo* item = OnlyItem(id);
        ASSERT_NE(item, nullptr) << c.to;
        EXPECT_EQ(item->GetType(), c.type) << c.to;
        EXPECT_EQ(Utf8(item->entry.GetName()), c.name) << c.to;
        EXPECT_EQ(Utf8(item->Path()), c.itemPath) << c.to;
        // The old name is kept in both kinds of item, so a "del" without an entry name still tells
        // what went away.
        EXPECT_EQ(Utf8(item->GetOrgName()), c.from) << c.to;
    }

    // Above the top folder: refused before anything is sent.
    const size_t moves = Requests(810000).size();
    CommTaskerDat* task = NewTask(TT_RENAME, kSite);
    ASSERT_NE(task, nullptr);
    // From "/mysite/a" the first ".." reaches "/mysite", the second "/", and the third would pass
    // the root.
    task->SetRemote(wxS("/mysite/a/"), wxS("../../../x"));
    // This file exists since the first case above, so the refusal can only be about the target
    // path.
    task->SetLocalName(wxS("y.html"));
    EXPECT_EQ(Start(task), 0);
    wxString text;
    EXPECT_EQ(m_owner->GetExecResult(&text), -4);
    EXPECT_EQ(Utf8(text), "The new path \"/mysite/a/../../../x\" leads above the top folder.");
    EXPECT_EQ(Requests(810000).size(), moves);
    EXPECT_TRUE(InTree("a/y.html"));

    // The service refuses a move of what is not there.
    const long refused = Run(TT_RENAME, "/mysite/a/", "z.html", "missing.html");
    // Unlike the path above the top, a missing source is not noticed at the start: the task gets
    // an id and fails on the reply.
    ASSERT_NE(refused, 0);
    ExpectFailed(refused, "missing");
}

}
