// The hosting-service download kinds against the Korvo test server: a
// folder over two pages and a file, one file alone, buffers, refusals.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CommTaskerList.h"
#include "JsonHelper.h"
#include "Harrowline.h"
#include "KorvoTaskFixture.h"
#include "SSyncData.h"

namespace korvotasks
{
namespace
{
FtpFileInfo Entry(const std::string& name, bool folder, unsigned long long size)
{
    FtpFileInfo entry;
    entry.Init(wxString::FromUTF8(name), wxULongLongNative(size), wxDateTime::Now(), folder,
               false, -1, false);
    return entry;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class KorvoDownloadTaskTest : public KorvoTaskTest
{
protected:
    KorvoDownloadTaskTest()
    {
        // Pages of three entries: folder d (six entries) takes two.
        NewService(JsonHelper::ReadStringToJson(R"({"page_size":3})"));
        EXPECT_TRUE(m_service->Seed(
            7, JsonHelper::ReadStringToJson(
                   R"([{"path":"d/a.txt","text":"abc"},{"path":"d/b.txt","text":"hello"},)"
                   R"({"path":"d/e","type":"dir"},{"path":"d/empty.txt","text":""},)"
                   R"({"path":"d/sub/c.txt","text":"c"},{"path":"top.txt","text":"top"}])")));
    }

    CommTaskerDat* ListTask(TaskType type, const std::vector<FtpFileInfo>& entries,
                            const std::string& target)
    {
        CommTaskerDat* task = NewTask(type);
        if (!task)
            return nullptr;
        task->GetFileInfoList() = entries;
        task->SetRemote(wxS("/mysite/"), wxString());
        task->SetLocal(wxString::FromUTF8(target), wxString());
        return task;
    }
};

size_t EndCount(const std::vector<TaskNotes::Note>& notes)
{
    size_t count = 0;
    for (const TaskNotes::Note& note : notes)
        count += note.status < 0 ? 1 : 0;
    return count;
}
}

// Every file in place, one item per file the client fetched or made, and
// a single -1 at the very end, in state 4.
TEST_F(KorvoDownloadTaskTest, AFolderOverTwoPagesAndAFileLandWithTheirItemsThenOneEnd)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_local.makeFolder("target");
    const std::string target = m_local / "target";
    const long id = Start(ListTask(TT_GETFILES, {Entry("d", true, 0), Entry("top.txt", false, 3)},
                                   target));
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    const auto notes = SettledNotes(id);
    const std::string dump = m_notes->Dump(id);

    EXPECT_EQ(Requests(210000).size(), 2u) << "two pages of d";
    EXPECT_EQ(gf::test::ReadFileBytes(target + "/d/a.txt"), "abc");
    EXPECT_EQ(gf::test::ReadFileBytes(target + "/d/b.txt"), "hello");
    EXPECT_EQ(gf::test::ReadFileBytes(target + "/d/sub/c.txt"), "c");
    EXPECT_EQ(gf::test::ReadFileBytes(target + "/top.txt"), "top");
    EXPECT_TRUE(Exists(target + "/d/empty.txt"));
    EXPECT_TRUE(Exists(target + "/d/e"));

    std::set<std::string> items;
    for (const TaskNotes::Note& note : notes)
    {
        if (note.status < 0)
            continue;
        EXPECT_EQ(note.itemType, "add") << dump;
        EXPECT_EQ(note.itemError, 0) << dump;
        items.insert(note.itemName);
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt", "top.txt", "empty.txt"})
        EXPECT_EQ(items.count(name), 1u) << name << "\n" << dump;
    ASSERT_EQ(EndCount(notes), 1u) << dump;
    EXPECT_EQ(notes.back().status, -1) << dump;
    EXPECT_EQ(notes.back().state, ST_DONE) << dump;
    EXPECT_EQ(Task(id)->GetState(), ST_DONE) << Utf8(Task(id)->GetFailMessage());
}

// A file the service refuses (it has none of that name) ends the task in
// error with the service's text; the client is free again and the next
// download works.
TEST_F(KorvoDownloadTaskTest, ARefusedFileEndsTheTaskAndTheNextDownloadWorks)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_local.makeFolder("first");
    const long failed =
        Start(ListTask(TT_GETFILES, {Entry("missing.txt", false, 3)}, m_local / "first"));
    ASSERT_NE(failed, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(failed));
    const auto notes = SettledNotes(failed);
    const std::string dump = m_notes->Dump(failed);
    EXPECT_EQ(Task(failed)->GetState(), ST_ERROR) << dump;
    EXPECT_NE(Task(failed)->GetFailMessage().Find(wxS("2001")), wxNOT_FOUND)
        << Utf8(Task(failed)->GetFailMessage());
    EXPECT_FALSE(Exists(m_local / "first/missing.txt"));
    ASSERT_EQ(notes.size(), 1u) << dump;
    EXPECT_EQ(notes[0].status, -1);
    EXPECT_EQ(notes[0].state, ST_ERROR);

    m_local.makeFolder("second");
    const long next = Start(ListTask(TT_GETFILES, {Entry("top.txt", false, 3)}, m_local / "second"));
    ASSERT_NE(next, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(next));
    EXPECT_EQ(Task(next)->GetState(), ST_DONE) << Utf8(Task(next)->GetFailMessage());
    EXPECT_EQ(gf::test::ReadFileBytes(m_local / "second/top.txt"), "top");
}

// One file alone, into a folder; then one the service refuses, and again
// a good one.
TEST_F(KorvoDownloadTaskTest, OneFileIsFetchedAndARefusalLeavesTheClientFree)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_local.makeFolder("one");
    const auto getTask = [&](const std::string& folder, const wxString& name = wxS("b.txt")) {
        CommTaskerDat* task = NewTask(TT_GET);
        task->SetRemote(wxS("/mysite/d/"), name);
        task->SetLocal(wxString::FromUTF8(m_local / folder), name);
        task->SetFileSize(5);
        return task;
    };
    // Confirm type 0 asks the client for hashes; another does not.
    CommTaskerDat* hashed = getTask("one");
    hashed->SetConfirmType(CF_NO_CHECK);
    const long first = Start(hashed);
    ASSERT_NE(first, 0);
    EXPECT_EQ(m_owner->GetKorvoEngine(-1)->GetSyncData().flags,
              SSyncData::DOWNLOAD | SSyncData::NEED_HASH);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(first));
    EXPECT_EQ(Task(first)->GetState(), ST_DONE) << Utf8(Task(first)->GetFailMessage());
    EXPECT_EQ(gf::test::ReadFileBytes(m_local / "one/b.txt"), "hello");
    auto notes = SettledNotes(first);
    ASSERT_EQ(notes.size(), 1u) << m_notes->Dump(first);
    EXPECT_EQ(notes[0].status, -1);

    m_local.makeFolder("two");
    const long refused = Start(getTask("two", wxS("missing.txt")));
    ASSERT_NE(refused, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(refused));
    EXPECT_EQ(Task(refused)->GetState(), ST_ERROR);
    notes = SettledNotes(refused);
    EXPECT_EQ(EndCount(notes), 1u) << m_notes->Dump(refused);

    m_local.makeFolder("three");
    const long again = Start(getTask("three"));
    ASSERT_NE(again, 0) << "the client still held the refused download";
    EXPECT_EQ(m_owner->GetKorvoEngine(-1)->GetSyncData().flags, SSyncData::DOWNLOAD);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(again));
    EXPECT_EQ(gf::test::ReadFileBytes(m_local / "three/b.txt"), "hello");
}

// The client makes an empty file without asking the service when it
// takes the file for empty (it reads the size where the remote name would
// be on this machine): the task ends at once, and the next one works.
TEST_F(KorvoDownloadTaskTest, AFileMadeLocallyEndsTheTaskAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    m_local.makeFolder("seen");
    m_local.write("seen/zero.txt", "");
    m_local.makeFolder("target");
    CommTaskerDat* task = NewTask(TT_GET);
    task->SetRemote(wxString::FromUTF8("/mysite" + (m_local / "seen") + "/"), wxS("zero.txt"));
    task->SetLocal(wxString::FromUTF8(m_local / "target"), wxS("zero.txt"));
    const size_t sent = m_service->Log().size();
    const long id = Start(task);
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id, std::chrono::seconds(5)));
    EXPECT_EQ(Task(id)->GetState(), ST_DONE);
    EXPECT_TRUE(Exists(m_local / "target/zero.txt"));
    EXPECT_EQ(m_service->Log().size(), sent) << "nothing was asked of the service";
    const auto notes = SettledNotes(id);
    ASSERT_EQ(notes.size(), 1u) << m_notes->Dump(id);
    EXPECT_EQ(notes[0].status, -1);

    m_local.makeFolder("after");
    const long next = Start(ListTask(TT_GETFILES, {Entry("top.txt", false, 3)}, m_local / "after"));
    ASSERT_NE(next, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(next));
    EXPECT_EQ(gf::test::ReadFileBytes(m_local / "after/top.txt"), "top");
}

// Buffers stay in memory: one "buffer" item per file, the folder left out.
TEST_F(KorvoDownloadTaskTest, BuffersComeAsBufferItems)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const long id = Start(ListTask(TT_GETBUFFERS,
                                   {Entry("d", true, 0), Entry("top.txt", false, 3)}, ""));
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    const auto notes = SettledNotes(id);
    const std::string dump = m_notes->Dump(id);
    EXPECT_EQ(Task(id)->GetState(), ST_DONE) << dump;
    EXPECT_TRUE(Requests(210000).empty()) << "the folder was asked for";
    ASSERT_EQ(notes.size(), 2u) << dump;
    EXPECT_EQ(notes[0].itemType, "buffer");
    EXPECT_EQ(notes[0].itemName, "top.txt");
    EXPECT_EQ(notes[1].status, -1);
}

// Refused before anything is sent: an empty list, a client not logged in.
TEST_F(KorvoDownloadTaskTest, StartsThatCannotGoSayWhy)
{
    CommTaskerDat* empty = NewTask(TT_GETFILES);
    empty->SetRemote(wxS("/mysite/"), wxString());
    EXPECT_FALSE(m_owner->ExecTask(empty));
    wxString text;
    EXPECT_EQ(m_owner->GetExecResult(&text), -6);
    EXPECT_EQ(text, wxS("No files or folders specified for download."));

    EXPECT_FALSE(m_owner->ExecTask(ListTask(TT_GETFILES, {Entry("top.txt", false, 3)}, m_local.path())));
    EXPECT_EQ(m_owner->GetExecResult(&text), -5);
    EXPECT_EQ(text, wxS("The Korvo system is not initialized."));
    EXPECT_TRUE(Requests(700000).empty());
}
}
