// The archive sink of the zip task without a server: which names become
// entries, what reaches the disk when, and what a start that cannot make
// the archive tells. Archives are read back by Python's zipfile.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CommTaskerDat_ZIP.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "MyStreamObject.h"
#include "TempFolder.h"
#include "TestCommTasker.h"
#include "ZipArchiveCheck.h"

using ziptest::ZipEntry;

namespace
{
const char kRoot[] = "ftp://user:s3cret@127.0.0.1:21//docs/";

wxString Wide(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

bool Append(MyStreamObject& zip, const std::string& url, const std::string& bytes)
{
    std::string copy = bytes;
    return zip.AppendData(Wide(url), copy.empty() ? nullptr : &copy[0],
                          static_cast<unsigned long>(copy.size()));
}

std::map<std::string, ZipEntry> Entries(const std::string& path)
{
    std::map<std::string, ZipEntry> entries;
    std::string error;
    EXPECT_TRUE(ziptest::ReadZip(path, &entries, &error)) << error;
    return entries;
}

class ZipSink : public ::testing::Test
{
protected:
    std::string Archive() const { return m_folder.file("out.zip"); }

    gf::test::TempFolder m_folder{"gf-zip-sink"};
};

TEST_F(ZipSink, NamesBelowTheRootBecomeEntriesAndNamesThatCouldLeaveTheFolderAreLeftOut)
{
    struct Case
    {
        std::string url;
        const char* entry; // nullptr: left out
    };
    const std::string root = kRoot;
    const Case cases[] = {
        {root + "a.txt", "a.txt"},
        {root + "sub/b.txt", "sub/b.txt"},
        {root + "\xC3\xA9.txt", "\xC3\xA9.txt"},
        {root + "a b.txt", "a b.txt"},
        {root + "/lead.txt", "lead.txt"},
        {root + "../evil.txt", nullptr},
        {root + "sub/../../evil.txt", nullptr},
        {root + "..\\evil.txt", nullptr},
        {root + "sub\\b.txt", nullptr},
        {root + "tab\there.txt", nullptr},
        {root + std::string("nul\0x.txt", 9), nullptr},
        {root + "del\x7f.txt", nullptr},
        {root + "c1\xC2\x85.txt", nullptr},
        {root + "a//b.txt", nullptr},
        {root + "./a2.txt", nullptr},
        {root + "sub/", nullptr},
        {root, nullptr},
        {"ftp://user:s3cret@127.0.0.1:21//other/x.txt", nullptr},
    };
    MyStreamObject zip(Wide(Archive()));
    ASSERT_TRUE(zip.IsOpen()) << zip.OpenError().utf8_string();
    zip.SetZipRootUrl(Wide(root));
    std::map<std::string, std::string> expected;
    size_t refused = 0;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const std::string bytes = "bytes " + std::to_string(i) + std::string("\0\r\n\xff", 4);
        // A name left out is no failure of the job.
        EXPECT_TRUE(Append(zip, cases[i].url, bytes)) << i;
        if (cases[i].entry)
            expected[cases[i].entry] = bytes;
        else
            ++refused;
    }
    const std::vector<wxString> skipped = zip.TakeSkipped();
    EXPECT_EQ(skipped.size(), refused);
    for (const wxString& name : skipped)
    {
        EXPECT_EQ(name.Find(wxS("s3cret")), wxNOT_FOUND) << name.utf8_string();
        EXPECT_EQ(name.Find(wxS('\t')), wxNOT_FOUND) << name.utf8_string();
    }
    EXPECT_TRUE(zip.TakeSkipped().empty());
    wxString error;
    ASSERT_TRUE(zip.Finish(&error)) << error.utf8_string();

    // unzip, too, reads the names as UTF-8 (it converts those of an
    // archive made on MS-DOS from its code page, flag or not).
    const std::vector<std::string> listed = ziptest::UnzipNames(Archive());
    std::vector<std::string> names;
    for (const auto& want : expected)
        names.push_back(want.first);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              std::set<std::string>(names.begin(), names.end()));
    const std::map<std::string, ZipEntry> entries = Entries(Archive());
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto& want : expected)
    {
        const auto it = entries.find(want.first);
        ASSERT_NE(it, entries.end()) << want.first;
        EXPECT_TRUE(it->second.utf8Flag) << want.first;
        EXPECT_EQ(it->second.bytes, want.second) << want.first;
    }
}

TEST_F(ZipSink, FoldersBelowTheRootAreFolderEntriesAndTheFirstRootStays)
{
    // A root without its last "/" still cuts the "/" that follows it.
    const std::string root = "sftp://user:s3cret@127.0.0.1:22/srv/docs";
    MyStreamObject zip(Wide(Archive()));
    zip.SetZipRootUrl(Wide(root));
    zip.SetZipRootUrl(Wide("sftp://user:s3cret@127.0.0.1:22/srv/"));
    EXPECT_TRUE(zip.AppendFolder(Wide(root)));
    EXPECT_TRUE(zip.AppendFolder(Wide("sftp://user:s3cret@127.0.0.1:22/srv")));
    EXPECT_TRUE(zip.AppendFolder(Wide(root + "/sub")));
    EXPECT_TRUE(zip.AppendFolder(Wide(root + "/sub/..")));
    EXPECT_TRUE(Append(zip, root + "/sub/b.txt", "B"));
    EXPECT_TRUE(Append(zip, root + "X/a.txt", "not below the root"));
    EXPECT_EQ(zip.TakeSkipped().size(), 2u);
    wxString error;
    ASSERT_TRUE(zip.Finish(&error)) << error.utf8_string();

    const std::map<std::string, ZipEntry> entries = Entries(Archive());
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries.count("sub/"), 1u);
    EXPECT_TRUE(entries.at("sub/").folder);
    EXPECT_TRUE(entries.at("sub/").utf8Flag);
    ASSERT_EQ(entries.count("sub/b.txt"), 1u);
    EXPECT_EQ(entries.at("sub/b.txt").bytes, "B");
    std::string output;
    EXPECT_TRUE(ziptest::UnzipTestPasses(Archive(), &output)) << output;
}

// The archive is built beside the old one, which only a finished archive
// replaces; nothing of the build stays behind, and a closed sink writes
// nothing more.
TEST_F(ZipSink, AnOldArchiveIsReplacedOnlyWhenTheNewOneIsFinished)
{
    const std::string old = "old archive bytes";
    struct Case
    {
        const char* what;
        bool finish;
    };
    for (const Case& c : {Case{"discarded", false}, Case{"finished", true}})
    {
        SCOPED_TRACE(c.what);
        m_folder.write("out.zip", old);
        {
            MyStreamObject zip(Wide(Archive()));
            ASSERT_TRUE(zip.IsOpen());
            zip.SetZipRootUrl(Wide(kRoot));
            EXPECT_TRUE(Append(zip, std::string(kRoot) + "a.txt", "A"));
            EXPECT_EQ(ziptest::FolderNames(m_folder.path()).size(), 2u) << "no file beside it";
            EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
            wxString error;
            if (c.finish)
                EXPECT_TRUE(zip.Finish(&error)) << error.utf8_string();
            else
                zip.Discard();
            EXPECT_FALSE(zip.IsOpen());
            EXPECT_FALSE(Append(zip, std::string(kRoot) + "late.txt", "late"));
            EXPECT_FALSE(zip.AppendFolder(Wide(std::string(kRoot) + "late")));
            EXPECT_FALSE(zip.Finish(&error));
        }
        EXPECT_EQ(ziptest::FolderNames(m_folder.path()), std::vector<std::string>{"out.zip"});
        if (!c.finish)
        {
            EXPECT_EQ(gf::test::ReadFileBytes(Archive()), old);
            continue;
        }
        const std::map<std::string, ZipEntry> entries = Entries(Archive());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->first, "a.txt");
    }
}

TEST_F(ZipSink, AnArchiveThatCannotBeMadeSaysWhereAndWhy)
{
    struct Case
    {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {m_folder.file("missing/out.zip"), "No such file or directory"},
        {m_folder.file("out.zip/"), "no file name"},
    };
    for (const Case& c : cases)
    {
        MyStreamObject zip(Wide(c.path));
        EXPECT_FALSE(zip.IsOpen()) << c.path;
        const std::string error = zip.OpenError().utf8_string();
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        zip.SetZipRootUrl(Wide(kRoot));
        EXPECT_FALSE(Append(zip, std::string(kRoot) + "a.txt", "A"));
    }
    EXPECT_TRUE(ziptest::FolderNames(m_folder.path()).empty());
}

// A folder that goes away before the archive is finished: the failure is
// told, not passed for success.
TEST_F(ZipSink, AnArchiveThatCannotBePutInPlaceFailsWithItsReason)
{
    m_folder.makeFolder("gone");
    const std::string path = m_folder.file("gone/out.zip");
    MyStreamObject zip(Wide(path));
    ASSERT_TRUE(zip.IsOpen());
    zip.SetZipRootUrl(Wide(kRoot));
    EXPECT_TRUE(Append(zip, std::string(kRoot) + "a.txt", "A"));
    for (const std::string& name : ziptest::FolderNames(m_folder.file("gone")))
        ASSERT_EQ(unlink(m_folder.file("gone/" + name).c_str()), 0);
    ASSERT_EQ(rmdir(m_folder.file("gone").c_str()), 0);
    wxString error;
    EXPECT_FALSE(zip.Finish(&error));
    const std::string said = error.utf8_string();
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
    EXPECT_TRUE(ziptest::FolderNames(m_folder.path()).empty());
}

class ZipTaskStart : public ::testing::Test
{
protected:
    ZipTaskStart()
    {
        ServerInfo record;
        record.IDServer = 1;
        record.Protocol = PR_FTP;
        record.Url = "127.0.0.1";
        record.port = 21;
        record.ServerUser = "user";
        record.ServerPass = "s3cret";
        m_owner.SetServerRecord(record);
    }

    CommTaskerDat* NewTask(const std::string& localPath)
    {
        ServerInfo record = m_owner.GetServer(1);
        CommTaskerDat* task = m_owner.CreateTaskDat(TT_GETZIP, &record, nullptr, nullptr, -1);
        if (!task)
            return nullptr;
        FtpFileInfo entry;
        entry.Init(wxS("a.txt"), wxULongLongNative(1), wxDateTime::Now(), false, false, -1, false);
        task->GetFileInfoList().push_back(entry);
        task->SetRemote(wxS("/docs/"), wxString());
        task->SetLocal(Wide(localPath), wxS("out.zip"));
        return task;
    }

    TestCommTasker m_owner;
};

TEST_F(ZipTaskStart, IsTheZipKindWithItsTexts)
{
    std::unique_ptr<CommTaskerDat> task(NewTask("/unused"));
    ASSERT_NE(task, nullptr);
    EXPECT_NE(dynamic_cast<CommTaskerDat_ZIP*>(task.get()), nullptr);
    EXPECT_EQ(task->GetTaskType(), TT_GETZIP);
    EXPECT_TRUE(task->IsOk());
    task->SetId(7);
    EXPECT_EQ(task->GetBatchText(), wxS(" Zip 7"));
    EXPECT_EQ(task->GetDisplayName(true), wxS("Implement"));
    wxString text;
    EXPECT_FALSE(task->GetDisplayName(3, text));
    EXPECT_EQ(text, wxS("Job is not part of this task."));
    task->GetFileInfoList().clear();
    EXPECT_FALSE(task->IsOk());
}

// The test's own program, run as another user, takes this branch: the
// folder it is given is one it cannot write.
std::string UnwritableFolder()
{
    const char* folder = std::getenv("GF_ZIP_UNWRITABLE");
    return folder ? folder : "";
}

// A folder the archive cannot go into refuses the start with its path and
// reason, before any job is made.
void ExpectRefusedStart(TestCommTasker& owner, CommTaskerDat* task, const std::string& folder,
                        const std::string& reason)
{
    FtpWorkerEngine* engine = owner.GetFtpEngine();
    const size_t before = engine->GetNewJobNumber();
    ASSERT_FALSE(owner.ExecTask(task));
    wxString text;
    EXPECT_NE(owner.GetExecResult(&text), 0);
    const std::string said = text.utf8_string();
    EXPECT_NE(said.find(folder + "/out.zip"), std::string::npos) << said;
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    EXPECT_EQ(engine->GetNewJobNumber(), before + 1) << "a job was made";
    EXPECT_EQ(owner.GetList()->GetCount(), 0u);
    EXPECT_TRUE(ziptest::FolderNames(folder).empty());
}

TEST_F(ZipTaskStart, AFolderThatCannotTakeTheArchiveQueuesNoJob)
{
    if (!UnwritableFolder().empty())
    {
        // Run as the unprivileged user by the test below.
        ExpectRefusedStart(m_owner, NewTask(UnwritableFolder()), UnwritableFolder(),
                           "Permission denied");
        return;
    }
    gf::test::TempFolder scratch("gf-zip-start");
    ExpectRefusedStart(m_owner, NewTask(scratch.file("missing")), scratch.file("missing"),
                       "No such file or directory");
    if (geteuid() != 0)
    {
        ASSERT_EQ(chmod(scratch.path().c_str(), 0555), 0);
        ExpectRefusedStart(m_owner, NewTask(scratch.path()), scratch.path(), "Permission denied");
        chmod(scratch.path().c_str(), 0755);
        return;
    }
    // Root writes anywhere: this program runs the case again as nobody, on
    // a folder of root's that nobody may enter but not write.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    scratch.makeFolder("locked");
    ASSERT_EQ(chmod(scratch.file("locked").c_str(), 0755), 0);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const gf::test::RunResult run = gf::test::runProgram(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
         "--gtest_filter=ZipTaskStart.AFolderThatCannotTakeTheArchiveQueuesNoJob"},
        {"GF_ZIP_UNWRITABLE=" + scratch.file("locked"), "TMPDIR=/tmp"}, std::chrono::seconds(60));
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    EXPECT_TRUE(ziptest::FolderNames(scratch.file("locked")).empty());
}

} // namespace
