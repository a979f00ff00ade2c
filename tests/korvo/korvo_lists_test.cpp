// Transfer lists of the hosting-service client without a server: file
// items and their MD5 (against md5sum), the list kinds over small trees made
// here, names from a server confined to their folder, 64-bit sizes, link
// loops, and the client's shared ownership of its list.
#include <clocale>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <locale.h>
#include <utime.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include "ChildProcess.h"
#include "FileItemDL.h"
#include "FolderWalk.h"
#include "HRLFileListAccessor.h"
#include "HRLFileListForBuffer.h"
#include "HRLFileListForDownload.h"
#include "HRLFileListForFile.h"
#include "HRLFileListForJson.h"
#include "HRLFileListFromFolder.h"
#include "HRLFileListFromMixedSource.h"
#include "Harrowline.h"
#include "TempFolder.h"
#include "TransferTestSupport.h"

namespace korvotest
{
namespace
{
namespace fs = std::filesystem;
using gf::test::TempFolder;

// The length is passed along, so a zero byte inside the text does not cut it short. FromUTF8 gives
// an empty string for bytes that are not valid UTF-8.
wxString W(const std::string& utf8)
{
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

// Built from a plain char pointer, so the result ends at the first zero character; compare texts
// with embedded zeros in another way.
std::string U(const wxString& text)
{
    return std::string(text.utf8_str().data());
}

// A reference digest from outside the tested code. The "--" keeps a path that starts with a dash
// from being read as an option. md5sum puts a backslash before the digest when the name holds a
// backslash or newline, so such paths would not work here.
std::string Md5sum(const std::string& path)
{
    const gf::test::RunResult run = gf::test::runProgram({"/usr/bin/md5sum", "--", path});
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.err;
    return run.out.substr(0, 32);
}

// A copy of what the tests compare about an item, usable after the list has been unlocked or
// changed.
struct Row
{
    std::string name;
    std::string relPath;
    EFileType type;
};

// The accessor holds the list's lock until the function returns. Rows come in the list's own
// order, which IndexOf relies on.
std::vector<Row> Rows(const std::shared_ptr<HRLFileList>& list)
{
    std::vector<Row> rows;
    HRLFileListAccessor access(list);
    for (const auto& item : access.GetList())
        rows.push_back({U(item->GetFullName()), U(item->GetRelPath()), item->GetType()});
    return rows;
}

// Gives the first row of that name, or nullptr. The pointer leads into the vector passed in, so
// that vector must outlive it and stay unchanged.
const Row* Find(const std::vector<Row>& rows, const std::string& name)
{
    for (const Row& row : rows)
    {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

// A missing name gives -1, which would pass as "earlier" in an order check, so assert first that
// the row exists.
long IndexOf(const std::vector<Row>& rows, const std::string& name)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].name == name)
            return static_cast<long>(i);
    }
    return -1;
}

// A client holding a request, for the lists to read.
struct Owner
{
    // The list built by Fill keeps a pointer to this client and reads the request from it, so the
    // Owner must be alive while the list is being used.
    Harrowline client;

    explicit Owner(const SSyncData& request) { client.SetSyncData(request); }

    // Builds a list of the given kind for the client and fills it. The list is returned but not
    // set on the client, so the client's GetFileList is unaffected; some kinds write changed paths
    // back into the client's request, which tests read through GetSyncData.
    template <class Kind>
    std::shared_ptr<HRLFileList> Fill(const wxString& text = wxString(),
                                      const wxString& subPath = wxString())
    {
        auto list = std::make_shared<Kind>(&client);
        fill = list->FillList(text, subPath);
        return list;
    }

    // What the latest FillList returned; each call of Fill overwrites it.
    bool fill = false;
};

// Sets only the three members that most cases share; tests add flags, target path or archive
// extension before handing the request to an Owner, which passes it on when constructed.
SSyncData Request(int kind, const std::string& source, const std::string& names)
{
    SSyncData request;
    request.sourceKind = kind;
    request.sourcePath = W(source);
    request.names = W(names);
    return request;
}

// site/ with hidden entries, three levels and a link back to site.
struct SiteTree
{
    // The space and the accent in the name put every path of the tree through the UTF-8
    // conversions.
    TempFolder root{"gf-korvo-lists", "tree é"};

    SiteTree()
    {
        root.makeFolder("site");
        root.write("site/index.html", "<html></html>");
        root.write("site/.hidden.txt", "h");
        root.makeFolder("site/.hdir");
        root.write("site/.hdir/secret.txt", "s");
        root.makeFolder("site/images");
        root.write("site/images/a b.txt", "a b");
        root.write("site/images/é.txt", "accent");
        root.makeFolder("site/images/deep");
        root.write("site/images/deep/z.txt", "zz");
        // The link's target is relative to deep, the folder it lies in: one step up is images, two
        // are site. A walk that followed it without a check would never end.
        fs::create_directory_symlink("../..", root.file("site/images/deep/loop"));
    }
};

TEST(KorvoFileItem, RelativePathsAreFramedBySlashes)
{
    struct Case
    {
        const char* subPath;
        const char* prefix;
        const char* expected;
    };
    // The prefix goes in front of the sub path, backslashes become slashes, and missing outer
    // slashes are added without doubling those already there. With both empty, a single "/"
    // remains.
    const Case cases[] = {
        {"", "", "/"},
        {"site/images", "", "/site/images/"},
        {"/site/images/", "", "/site/images/"},
        {"site\\images", "", "/site/images/"},
        {"", "sub", "/sub/"},
        {"images", "/sub/", "/sub/images/"},
        {"images", "sub", "/sub/images/"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        FileItem item;
        item.SetRelPath(W(cases[i].subPath), W(cases[i].prefix));
        EXPECT_EQ(cases[i].expected, U(item.GetRelPath()))
            << i << ": " << cases[i].subPath << " | " << cases[i].prefix;
    }
}

TEST(KorvoFileItem, StatesReasonsAndFlags)
{
    transfertest::LogCapture log;
    FileItem item(7, wxFileName(wxS("a.txt")), FT_FILE, "0666");
    EXPECT_TRUE(item.IsWritable());
    // A new item starts as FIS_NEW and this is the next state, so nothing is logged.
    item.SetState(FIS_IN_PAGE, 0);
    EXPECT_FALSE(log.Contains("Attempt to skip a state."));
    // Jumping ahead is logged but not prevented: the state and the error are both taken over.
    item.SetState(FIS_UPLOAD_QUEUED, 1);
    EXPECT_EQ(FIS_UPLOAD_QUEUED, item.GetState());
    EXPECT_EQ(1, item.GetError());
    EXPECT_TRUE(log.Contains("Attempt to skip a state."));
    item.SetState(FIS_PAGE_ANSWERED, 0);
    EXPECT_EQ(1, item.GetError()) << "an error of 0 keeps the error";

    // Filled with other values on purpose, to show that GetReason overwrites both even when the
    // item has no reason.
    int severity = 9;
    wxString text = wxS("x");
    EXPECT_EQ(0, item.GetReason(severity, text));
    EXPECT_EQ(0, severity);
    EXPECT_TRUE(text.empty());
    item.SetReason(12, 1, wxS("d1"));
    EXPECT_EQ(12, item.GetReason(severity, text));
    EXPECT_EQ(1, severity);
    EXPECT_EQ("d1", U(text));

    // With false, a flag is added to those already set, so archive (1) and binary (2) make 3. With
    // true, it replaces them, and binary alone is left.
    item.SetFlags(FileItem::FLAG_ARCHIVE, false);
    item.SetFlags(FileItem::FLAG_BINARY, false);
    EXPECT_EQ(3, item.GetFlags());
    item.SetFlags(FileItem::FLAG_BINARY, true);
    EXPECT_EQ(FileItem::FLAG_BINARY, item.GetFlags());
}

// A buffer's size and hash are those of the bytes its upload sends: the
// text's UTF-8 up to its first zero character.
TEST(KorvoFileItem, BufferHashesAreThoseOfTheBytesSent)
{
    struct Case
    {
        wxString text;
        int64_t size;
        const char* md5;
    };
    // The third text is seven characters long but has the size and hash of "abc", since nothing
    // past the zero character counts. The last has the digest of no bytes at all.
    const Case cases[] = {
        {W("é"), 2, "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {wxS("abc"), 3, "900150983cd24fb0d6963f7d28e17f72"},
        {wxString(wxS("abc")) + wxUniChar(0) + wxS("zzz"), 3, "900150983cd24fb0d6963f7d28e17f72"},
        {wxString(), 0, "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        FileItem item(1, wxFileName(wxS("b.html")), FT_BUFFER, "");
        item.SetBuffer(cases[i].text);
        EXPECT_EQ(cases[i].size, item.GetSize()) << i;
        EXPECT_EQ(cases[i].md5, item.GetHash(true)) << i;
    }
}

// A file item asks the file itself each time: a file that changed since
// the list was made shows its new size; only a regular file (through a
// link too) has a size and a time.
TEST(KorvoFileItem, FileSizeAndTimeAreThoseOfTheFileNow)
{
    // The escape for the accented letter ends at the space; a hex digit directly after it would be
    // read as part of the escape.
    TempFolder root("gf-korvo-item", "d\xC3\xA9 f");
    const std::string file = root.write("f.bin", "12345");
    // A fixed time, set before the items are made, so the comparison does not depend on when the
    // test runs.
    const struct utimbuf times = {1600000000, 1600000000};
    ASSERT_EQ(0, ::utime(file.c_str(), &times));
    fs::create_symlink(file, root.file("link"));
    root.makeFolder("sub");
    struct Case
    {
        std::string path;
        int64_t size;
        long mtime;
    };
    // The link reports the size and time of the file it leads to. A folder and a missing path both
    // give -1 and 0, so -1, not 0, is the mark of "no size"; an empty file is still told apart.
    const Case cases[] = {
        {file, 5, 1600000000},
        {root.file("link"), 5, 1600000000},
        {root.file("sub"), -1, 0},
        {root.file("missing"), -1, 0},
    };
    for (const Case& c : cases)
    {
        const FileItem item(1, wxFileName(W(c.path)), FT_FILE, "");
        EXPECT_EQ(c.size, item.GetSize()) << c.path;
        EXPECT_EQ(c.mtime, item.GetModificationTime()) << c.path;
    }
    // One and the same item gives 5 and then 7, which rules out a size remembered from
    // construction or from the first call.
    const FileItem item(1, wxFileName(W(file)), FT_FILE, "");
    ASSERT_EQ(5, item.GetSize());
    gf::test::WriteFileBytes(file, "1234567");
    EXPECT_EQ(7, item.GetSize());
}

TEST(KorvoFileItem, BufferThatTheLocalEncodingCannotHoldHasNoHash)
{
    // Only this thread's locale changes.
    const locale_t ascii = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(static_cast<locale_t>(0), ascii);
    // The return value is the locale this thread had before; it is needed to put things back at
    // the end.
    const locale_t before = uselocale(ascii);

    // GetHash(false) hashes the text in the local encoding, and the "C" locale has no "é", so the
    // result is empty. GetHash(true) uses UTF-8 and does not depend on the locale.
    FileItem accented(1, wxFileName(wxS("b.html")), FT_BUFFER, "");
    accented.SetBuffer(W("é"));
    EXPECT_EQ("", accented.GetHash(false));
    EXPECT_EQ("66ddcd97cfdeabb2f6fb8a999b4bc76f", accented.GetHash(true));

    // ASCII text converts in the "C" locale too, which shows that the empty hash above came from
    // the character and not from the locale as such.
    FileItem plain(2, wxFileName(wxS("b.html")), FT_BUFFER, "");
    plain.SetBuffer(wxS("abc"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", plain.GetHash(false));

    // Switch back before freeing: a locale must not be freed while the thread uses it. The checks
    // above are EXPECT and not ASSERT, so that a failure cannot return past these two lines.
    uselocale(before);
    freelocale(ascii);
}

TEST(KorvoFileItem, FileHashesEqualMd5sum)
{
    TempFolder folder("gf-korvo-md5");
    // 2 MiB and 12345 bytes, 2109497 in all: two whole blocks of 1 MiB and a partial one, so the
    // digest must be carried from block to block.
    std::string big(2 * 1024 * 1024 + 12345, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    // The names with a space and an accent test how the path reaches the file system; the contents
    // test the reading, from no bytes at all to several blocks.
    const std::string paths[] = {
        folder.write("a b.txt", "a b\n"),
        folder.write("é.txt", "é\n"),
        folder.write("empty", ""),
        folder.write("big.bin", big),
        // One whole read block, and one byte short of it.
        folder.write("block.bin", big.substr(0, 1024 * 1024)),
        folder.write("short.bin", big.substr(0, 1024 * 1024 - 1)),
    };
    for (const std::string& path : paths)
    {
        // The error is checked as well, since it would take an otherwise good item out of the
        // clean count.
        FileItem item(1, wxFileName(W(path)), FT_FILE, "");
        EXPECT_EQ(Md5sum(path), item.GetHash(false)) << path;
        EXPECT_EQ(0, item.GetError()) << path;
    }
}

TEST(KorvoFileItem, HashFailuresSetErrorAndLogTheCode)
{
    TempFolder folder("gf-korvo-md5");
    folder.makeFolder("sub");
    transfertest::LogCapture log;

    // The item keeps the failure as error -1. The static CalculateMD5 below has no item to mark,
    // so an empty result and a log line are all it leaves.
    FileItem missing(1, wxFileName(W(folder.file("gone.txt"))), FT_FILE, "");
    EXPECT_EQ("", missing.GetHash(false));
    EXPECT_EQ(-1, missing.GetError());

    EXPECT_EQ("", FileItem::CalculateMD5(W(folder.file("gone.txt"))));
    EXPECT_TRUE(log.Contains("md5 error: md5:002:File Error Opening/Creating Files."));
    // A folder opens but cannot be read.
    EXPECT_EQ("", FileItem::CalculateMD5(W(folder.file("sub"))));
    EXPECT_TRUE(log.Contains("md5 error: md5:003:File I/O Error -- Note: file cleanup not done."));

    // A folder has no hash, but that is no failure: its error stays 0. DirName puts the whole path
    // into the directory part and leaves the file name empty, so the item has to take "sub" from
    // the last directory.
    FileItem folderItem(2, wxFileName::DirName(W(folder.file("sub"))), FT_FOLDER, "");
    EXPECT_EQ("", folderItem.GetHash(false));
    EXPECT_EQ(0, folderItem.GetError());
    EXPECT_EQ("sub", U(folderItem.GetFullName()));
    EXPECT_TRUE(folderItem.FileExists());
}

// Takes bare pointers because the elements of an initializer list are const and a unique_ptr could
// not be moved out of them. The list owns each item once it has been added; callers must not
// delete them.
std::shared_ptr<HRLFileList> ListOf(Harrowline* owner, const std::vector<FileItem*>& items)
{
    auto list = std::make_shared<HRLFileList>(owner);
    for (FileItem* item : items)
        list->AddFileItem(std::unique_ptr<FileItem>(item));
    return list;
}

TEST(KorvoFileList, CleanCountSkipsErrorsAndEveryReason)
{
    auto list = ListOf(nullptr, {new FileItem(1, wxFileName(wxS("ok.txt")), FT_FILE, ""),
                                 new FileItem(2, wxFileName(wxS("e.txt")), FT_FILE, ""),
                                 new FileItem(3, wxFileName(wxS("a.txt")), FT_FILE, ""),
                                 new FileItem(4, wxFileName(wxS("b.txt")), FT_FILE, ""),
                                 new FileItem(5, wxFileName(wxS("p.txt")), FT_FILE, "")});
    // Ids 2 and 5 get an error (negative and positive), 3 and 4 a reason of severity 1 and 2. That
    // leaves id 1 as the only clean item, while the full count stays 5.
    list->SetErrorById(2, -1);
    list->SetReasonById(3, 7, 1, wxS("d1"));
    list->SetReasonById(4, 8, 2, wxS("d2"));
    list->SetErrorById(5, 1);
    // An unknown id changes nothing and adds nothing.
    list->SetErrorById(99, -1);
    EXPECT_EQ(5u, list->GetCount(false));
    EXPECT_EQ(1u, list->GetCount(true));

    // Severity 1 is worded as a warning and 2 as an error. An item without a reason and an id not
    // in the list both give an empty text.
    EXPECT_EQ("Warning \"a.txt\": d1", U(list->GetReasonDescr(3)));
    EXPECT_EQ("Error \"b.txt\": d2", U(list->GetReasonDescr(4)));
    EXPECT_EQ("", U(list->GetReasonDescr(1)));
    EXPECT_EQ("", U(list->GetReasonDescr(99)));
}

TEST(KorvoFileList, JobNumbersStatesAndRemoval)
{
    auto list = ListOf(nullptr, {new FileItem(1, wxFileName(wxS("a")), FT_FILE, ""),
                                 new FileItem(2, wxFileName(wxS("b")), FT_FILE, ""),
                                 new FileItem(3, wxFileName(wxS("c")), FT_FILE, "")});
    {
        // GetFileItemRefById hands out a bare pointer into the list, so it is used under the
        // accessor, which keeps others from removing the item meanwhile. The inner braces release
        // the lock before the setters run.
        HRLFileListAccessor access(list);
        list->GetFileItemRefById(3)->SetState(FIS_IN_PAGE, 0);
        list->GetFileItemRefById(1)->SetState(FIS_IN_PAGE, 0);
    }
    // The original job number goes to the items regardless of state. UpdateJobNumbers then touches
    // only those in FIS_IN_PAGE: items 1 and 3 get job 41 and move to FIS_PAGE_SENT, while item 2
    // keeps job 0 and FIS_NEW.
    list->SetOriginalJobNumbers(40);
    list->UpdateJobNumbers(FIS_IN_PAGE, 41, FIS_PAGE_SENT);
    list->UpdateStateAndError(41, FIS_PAGE_ANSWERED, 0);
    list->SetReasonByJob(41, 3, 2, wxS("no"));
    {
        HRLFileListAccessor access(list);
        EXPECT_EQ(FIS_PAGE_ANSWERED, list->GetFileItemRefById(1)->GetState());
        EXPECT_EQ(FIS_NEW, list->GetFileItemRefById(2)->GetState());
        EXPECT_EQ(0u, list->GetFileItemRefById(2)->GetJobNum());
        EXPECT_EQ(40u, list->GetFileItemRefById(2)->GetOriginalJobNum());
        // Items 1 and 3 share job 41. The list's order decides, not the order in which their
        // states were set, so item 1 is found.
        EXPECT_EQ(1u, list->GetFileItemRefByJob(41)->GetId()) << "the first item with the job";
        EXPECT_EQ(nullptr, list->GetFileItemRefByJob(42));
    }
    // Removes one item, not all of the job: item 1 goes here and item 2 on the next line, so item
    // 3, also of job 41, is the one still counted.
    EXPECT_TRUE(list->RemoveFileItemByJob(41));
    EXPECT_TRUE(list->RemoveFileItemById(2));
    // Removing what is no longer there, or a job that was never given, returns false and leaves
    // the count alone.
    EXPECT_FALSE(list->RemoveFileItemById(2));
    EXPECT_FALSE(list->RemoveFileItemByJob(0xFFFF));
    EXPECT_EQ(1u, list->GetCount(false));
    EXPECT_EQ(1u, Rows(list).size());
}

// Replies look items up by job and id and ask for the clean count through
// indexes; whatever changes an item (the list's setters, or a handler
// holding the item under an accessor) keeps them true. Checked against a
// plain walk of the items after every step of a seeded run.
TEST(KorvoFileList, LookupsAndCleanCountFollowEveryChange)
{
    auto list = std::make_shared<HRLFileList>(nullptr);
    // The seed is fixed, so a failure at some step comes back at the same step when the same build
    // is run again.
    std::mt19937 random(47);
    // A number from 0 to below - 1; below must not be 0, which holds because nextId starts at 1
    // and only grows.
    auto pick = [&](unsigned long below) { return static_cast<unsigned long>(random() % below); };
    unsigned long nextId = 1;
    for (int step = 0; step < 3000; ++step)
    {
        // Only six job numbers are in play, so many items share one and the rule that the first
        // item wins is put to use often.
        const unsigned long job = pick(6);
        // Reaches up to nextId, an id not handed out yet, so lookups and removals that find
        // nothing occur too.
        const unsigned long id = pick(nextId + 1);
        // Two of the nine draws add an item and two remove one or find nothing to remove. The
        // states, errors and severities drawn include 0, so items can turn clean again as well as
        // unclean.
        switch (pick(9))
        {
        case 0:
        case 1:
        {
            // Ids repeat now and then: the first item keeps the id.
            const unsigned long newId = pick(4) == 0 ? pick(nextId) : nextId++;
            list->AddFileItem(std::make_unique<FileItem>(newId, wxFileName(wxS("f")), FT_FILE, ""));
            break;
        }
        case 2:
            list->UpdateJobNumbers(static_cast<EFileItemState>(pick(5)), job,
                                   static_cast<EFileItemState>(pick(5)));
            break;
        case 3:
            list->UpdateStateAndError(job, static_cast<EFileItemState>(pick(5)), static_cast<int>(pick(2)));
            break;
        case 4:
            list->SetReasonByJob(job, static_cast<int>(pick(2)), static_cast<int>(pick(2)), wxS("r"));
            break;
        case 5:
            list->SetErrorById(id, static_cast<int>(pick(2)));
            break;
        case 6:
        {
            // Changes the item directly, without a setter of the list. The indexes have to follow
            // this way of changing as well.
            HRLFileListAccessor access(list);
            if (FileItem* item = list->GetFileItemRefById(id))
            {
                item->SetJobNum(job);
                item->SetReason(0, static_cast<int>(pick(2)), wxString());
            }
            break;
        }
        case 7:
            list->RemoveFileItemByJob(job);
            break;
        default:
            list->RemoveFileItemById(id);
            break;
        }
        HRLFileListAccessor access(list);
        // The expected answers come from walking the items. emplace keeps the entry already
        // present for a key, so each map holds the first item in list order, just what the lookups
        // should return.
        size_t clean = 0;
        std::map<unsigned long, const FileItem*> firstOfJob;
        std::map<unsigned long, const FileItem*> firstOfId;
        for (const auto& item : access.GetList())
        {
            clean += item->IsClean() ? 1 : 0;
            firstOfJob.emplace(item->GetJobNum(), item.get());
            firstOfId.emplace(item->GetId(), item.get());
        }
        ASSERT_EQ(clean, list->GetCount(true)) << "step " << step;
        ASSERT_EQ(access.GetList().size(), list->GetCount(false)) << "step " << step;
        // All six job numbers are compared after each step, but of the ids only the one drawn in
        // this step, often the one just changed or removed.
        for (unsigned long key = 0; key < 6; ++key)
        {
            const auto found = firstOfJob.find(key);
            ASSERT_EQ(found == firstOfJob.end() ? nullptr : found->second, list->GetFileItemRefByJob(key))
                << "step " << step << ", job " << key;
        }
        const auto found = firstOfId.find(id);
        ASSERT_EQ(found == firstOfId.end() ? nullptr : found->second, list->GetFileItemRefById(id))
            << "step " << step << ", id " << id;
    }
    // Release empties the list; the count and the job index must not keep anything of the items
    // that were freed.
    list->Release();
    EXPECT_EQ(0u, list->GetCount(true));
    EXPECT_EQ(nullptr, list->GetFileItemRefByJob(0));
}

TEST(KorvoFileList, ItemIdsAreUniqueAcrossThreads)
{
    const int kThreads = 4;
    const int kEach = 2000;
    std::vector<std::vector<unsigned long>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Each thread appends to its own vector, so the test needs no lock and UniqueId is the
        // only thing shared. The number t is captured by value because the loop goes on changing
        // it.
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i)
                ids[static_cast<size_t>(t)].push_back(HRLFileList::UniqueId());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // An id given out twice would be stored once, leaving fewer than the expected 4 * 2000 = 8000.
    std::set<unsigned long> all;
    for (const auto& some : ids)
        all.insert(some.begin(), some.end());
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), all.size());
    // Zero must stay unused here: it is the fixed id of the item in a one-file list.
    EXPECT_EQ(0u, all.count(0));
}

TEST(KorvoFileList, FolderWalkSkipsHiddenPutsFoldersFirstAndEndsALinkLoop)
{
    SiteTree tree;
    Owner owner(Request(3, tree.root.path(), "site"));
    auto list = owner.Fill<HRLFileListFromMixedSource>();
    const std::vector<Row> rows = Rows(list);
    struct Expected
    {
        const char* name;
        const char* relPath;
        EFileType type;
        const char* folder;  // the folder item that must come first
    };
    // A relative path is that of the parent folder, so site itself is at "/" and its entries are
    // at "/site/".
    const Expected expected[] = {
        {"site", "/", FT_FOLDER, nullptr},
        {"index.html", "/site/", FT_FILE, "site"},
        {"images", "/site/", FT_FOLDER, "site"},
        {"a b.txt", "/site/images/", FT_FILE, "images"},
        {"é.txt", "/site/images/", FT_FILE, "images"},
        {"deep", "/site/images/", FT_FOLDER, "images"},
        {"z.txt", "/site/images/deep/", FT_FILE, "deep"},
    };
    // The exact number matters, since the loop below looks only for the wanted names and would not
    // notice a hidden entry or the link.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), rows.size()) << "hidden entries and the loop stay out";
    for (const Expected& want : expected)
    {
        const Row* row = Find(rows, want.name);
        ASSERT_NE(nullptr, row) << want.name;
        EXPECT_EQ(want.relPath, row->relPath) << want.name;
        EXPECT_EQ(want.type, row->type) << want.name;
        if (want.folder != nullptr)
        {
            // Only a folder and its contents have a fixed order. The order among siblings is left
            // open, as a directory is read in no promised order.
            EXPECT_LT(IndexOf(rows, want.folder), IndexOf(rows, want.name)) << want.name;
        }
    }
    // index.html has 13 bytes, "a b" 3, "accent" 6 and "zz" 2, which makes 24; folders add
    // nothing.
    EXPECT_EQ(static_cast<int64_t>(13 + 3 + 6 + 2), list->GetTotalSize());
}

TEST(KorvoFileList, FullPathFolderMakesItsParentTheSourcePath)
{
    SiteTree tree;
    tree.root.makeFolder("other");
    const std::string file = tree.root.write("other/x.zip", "zip");
    // Names are separated by tabs; the doubled tab leaves an empty name between them, which must
    // not become an item.
    SSyncData request = Request(3, "/nowhere", tree.root.file("site") + "\t\t" + file);
    request.fullPaths = true;
    // Spaces and capitals must not matter: " ZIP " still has to match x.zip.
    request.archiveExtension = wxS(" ZIP ");
    Owner owner(request);
    auto list = owner.Fill<HRLFileListFromMixedSource>();
    // Filling the list replaces "/nowhere" in the client's request with the folder that contains
    // site, so relative paths start from there.
    EXPECT_EQ(tree.root.path() + "/", U(owner.client.GetSyncData().sourcePath));
    const std::vector<Row> rows = Rows(list);
    // The seven items of the site walk and x.zip. The zip lies in other, yet its relative path is
    // "/", because a file named by its full path brings no folder along.
    ASSERT_EQ(8u, rows.size());
    EXPECT_EQ("/", Find(rows, "site")->relPath);
    EXPECT_EQ("/site/images/", Find(rows, "a b.txt")->relPath);
    EXPECT_EQ("/", Find(rows, "x.zip")->relPath);
    HRLFileListAccessor access(list);
    for (const auto& item : access.GetList())
        EXPECT_EQ(item->GetFullName() == wxS("x.zip") ? 1 : 0, item->GetFlags()) << U(item->GetFullName());
}

TEST(KorvoFileList, RepeatedNamesAreDroppedOrKeptAsNewName)
{
    TempFolder root("gf-korvo-lists");
    for (const char* folder : {"one", "two", "three"})
    {
        root.makeFolder(folder);
        root.write(std::string(folder) + "/a.txt", folder);
    }
    struct Case
    {
        int flags;
        size_t count;
    };
    // Both names end in a.txt. Without the flag the second is dropped; with KEEP_DUPLICATES it
    // stays and is marked "new name", while the first keeps an empty uploaded name.
    for (const Case& c : {Case{0, 1}, Case{SSyncData::KEEP_DUPLICATES, 2}})
    {
        SSyncData request = Request(3, root.path(), "one/a.txt\ttwo/a.txt");
        request.flags = c.flags;
        Owner owner(request);
        auto list = owner.Fill<HRLFileListFromMixedSource>();
        ASSERT_EQ(c.count, list->GetCount(false)) << c.flags;
        HRLFileListAccessor access(list);
        EXPECT_EQ("", access.GetList().front()->GetUploadedName());
        if (c.count == 2)
        {
            EXPECT_EQ("new name", access.GetList().back()->GetUploadedName());
        }
    }
    // A file found inside a walked folder is not checked.
    Owner owner(Request(3, root.path(), "one/a.txt\tthree"));
    auto list = owner.Fill<HRLFileListFromMixedSource>();
    // one/a.txt, the folder three and the a.txt found in it, although that last name repeats the
    // first.
    EXPECT_EQ(3u, list->GetCount(false));
    HRLFileListAccessor access(list);
    for (const auto& item : access.GetList())
        EXPECT_EQ("", item->GetUploadedName());
}

TEST(KorvoFileList, FolderKindWalksSourcePathAndNamesOnce)
{
    SiteTree tree;
    // The folder to walk is the source path joined with the name. Its contents are listed without
    // the folder itself, hence six rows where the mixed list has seven.
    Owner owner(Request(1, tree.root.path(), "site"));
    auto list = owner.Fill<HRLFileListFromFolder>();
    EXPECT_TRUE(owner.fill);
    const std::vector<Row> rows = Rows(list);
    EXPECT_EQ(6u, rows.size());
    EXPECT_EQ(nullptr, Find(rows, "site"));
    EXPECT_EQ("/site/", Find(rows, "index.html")->relPath);
    EXPECT_EQ("/site/images/deep/", Find(rows, "z.txt")->relPath);

    // From inside the loop: the link leads up to site once, and the way
    // back down to deep is not taken again.
    Owner inner(Request(1, tree.root.file("site/images/deep"), ""));
    auto looped = inner.Fill<HRLFileListFromFolder>();
    const std::vector<Row> loopRows = Rows(looped);
    // The six are z.txt and loop, then index.html and images below the link, then the two files in
    // images. The folder deep is missing because it is where the walk began.
    EXPECT_EQ(6u, loopRows.size());
    EXPECT_EQ(nullptr, Find(loopRows, "deep"));
    EXPECT_EQ("/", Find(loopRows, "z.txt")->relPath);
    EXPECT_EQ("/", Find(loopRows, "loop")->relPath);
    EXPECT_EQ("/loop/images/", Find(loopRows, "a b.txt")->relPath);
}

// With files f1..fn the bytes done after k removals are those of f1..fk,
// whichever items went.
TEST(KorvoFileList, CumulativeCountFollowsRemovals)
{
    TempFolder root("gf-korvo-lists");
    root.write("f1", std::string(10, 'a'));
    root.write("f2", std::string(200, 'b'));
    root.write("f3", std::string(3000, 'c'));
    root.makeFolder("d");
    Owner owner(Request(3, root.path(), "f1\td\tf2\tf3"));
    auto list = owner.Fill<HRLFileListFromMixedSource>();
    // 10 + 200 + 3000; the folder d adds nothing to the total.
    EXPECT_EQ(3210, list->GetTotalSize());
    EXPECT_EQ(0, list->GetCumulativeUploadedCount());
    unsigned long ids[4] = {};
    {
        HRLFileListAccessor access(list);
        size_t i = 0;
        for (const auto& item : access.GetList())
            ids[i++] = item->GetId();
    }
    // ids: f1, d, f2, f3
    EXPECT_TRUE(list->RemoveFileItemById(ids[3]));
    EXPECT_EQ(10, list->GetCumulativeUploadedCount());
    EXPECT_TRUE(list->RemoveFileItemById(ids[1]));
    EXPECT_EQ(10, list->GetCumulativeUploadedCount()) << "a folder moves nothing";
    EXPECT_TRUE(list->RemoveFileItemById(ids[0]));
    // Two files are gone, f3 and f1, and the first two sizes give 10 + 200 = 210.
    EXPECT_EQ(210, list->GetCumulativeUploadedCount());
    EXPECT_TRUE(list->RemoveFileItemById(ids[2]));
    EXPECT_EQ(3210, list->GetCumulativeUploadedCount());
}

TEST(KorvoFileList, SparseFileOfThreeGigabytesKeepsItsSize)
{
    TempFolder root("gf-korvo-lists");
    const std::string path = root.write("big.bin", "");
    // Sets the length without writing any data, so where the file system supports sparse files
    // this takes hardly any disk space.
    fs::resize_file(path, 3221225472ULL);
    Owner owner(Request(3, root.path(), "big.bin"));
    auto list = owner.Fill<HRLFileListFromMixedSource>();
    // 3221225472 is 3 * 2^30 and lies above 2147483647, the largest signed 32-bit number; a
    // narrower type on the way would change the value.
    EXPECT_EQ(3221225472LL, list->GetTotalSize());
    {
        HRLFileListAccessor access(list);
        ASSERT_EQ(1u, access.GetList().size());
        EXPECT_EQ(3221225472LL, access.GetList().front()->GetSize());
    }
    // An item that was never given a job has job number 0, so it can be removed by that number.
    EXPECT_TRUE(list->RemoveFileItemByJob(0));
    EXPECT_EQ(3221225472LL, list->GetCumulativeUploadedCount());
}

TEST(KorvoFileList, OneFileListHasIdZeroAndNoTotals)
{
    struct Case
    {
        const char* target;
        EFileType type;
    };
    // The target path decides the type: with one the item is a file, with an empty one a buffer.
    // Nothing needs to exist at /srv/folder, as only the path is compared.
    for (const Case& c : {Case{"/mysite/x", FT_FILE}, Case{"", FT_BUFFER}})
    {
        SSyncData request = Request(2, "/srv/folder", "a.txt");
        request.targetPath = W(c.target);
        Owner owner(request);
        auto list = owner.Fill<HRLFileListForFile>();
        EXPECT_EQ(1u, list->GetCount(false));
        // This kind keeps no totals, so both stay 0 even though the list has an item.
        EXPECT_EQ(0, list->GetTotalSize());
        EXPECT_EQ(0, list->GetCumulativeUploadedCount());
        HRLFileListAccessor access(list);
        const FileItem& item = *access.GetList().front();
        EXPECT_EQ(0u, item.GetId());
        EXPECT_EQ(c.type, item.GetType());
        EXPECT_TRUE(item.IsWritable());
        EXPECT_EQ("/srv/folder/a.txt", U(item.GetFullPath()));
    }
}

TEST(KorvoFileList, BufferListRewritesTheTargetPath)
{
    struct Case
    {
        const char* target;
        const char* folder;
        const char* name;
    };
    // The target is split at its last slash: the front part is written back into the client's
    // request, the rest names the item. A slash at the very start leaves an empty folder, just
    // like no slash at all.
    const Case cases[] = {
        {"/site/sub/index.html", "/site/sub", "index.html"},
        {"/index.html", "", "index.html"},
        {"page.htm", "", "page.htm"},
    };
    for (const Case& c : cases)
    {
        // For this kind the names member carries the text to send. "<p>é</p>" has eight characters
        // but nine bytes, as "é" takes two in UTF-8.
        SSyncData request = Request(4, "", "<p>é</p>");
        request.targetPath = W(c.target);
        request.archiveExtension = wxS("htm");
        Owner owner(request);
        auto list = owner.Fill<HRLFileListForBuffer>();
        EXPECT_EQ(c.folder, U(owner.client.GetSyncData().targetPath)) << c.target;
        EXPECT_EQ(9, list->GetTotalSize()) << c.target;
        EXPECT_EQ(0, list->GetCumulativeUploadedCount());
        unsigned long id = 0;
        {
            HRLFileListAccessor access(list);
            const FileItem& item = *access.GetList().front();
            EXPECT_EQ(c.name, U(item.GetFullName()));
            EXPECT_EQ(FT_BUFFER, item.GetType());
            EXPECT_EQ(9, item.GetSize());
            // The extension is compared as a whole: "htm" marks page.htm as an archive but not
            // index.html.
            EXPECT_EQ(std::string(c.name) == "page.htm" ? 1 : 0, item.GetFlags());
            id = item.GetId();
        }
        EXPECT_TRUE(list->RemoveFileItemById(id));
        EXPECT_EQ(9, list->GetCumulativeUploadedCount()) << c.target;
    }
}

TEST(KorvoFileList, JsonListReadsEntriesAndServerFacts)
{
    TempFolder root("gf-korvo-lists");
    // Six elements, of which three are kept: the file, the folder and the zip. The "resource"
    // entry, the bare number 5 and the entry whose name is a number are dropped without failing
    // the rest.
    const std::string json =
        R"({"response":{"files":[)"
        R"({"name":"a/b.txt","type":"file","size":3221225472,"writable":1,"mode":"binary",)"
        R"("hash":"900150983cd24fb0d6963f7d28e17f72","mtime":1700000000},)"
        R"({"name":"a","type":"dir"},)"
        R"({"name":"/etc/passwd","type":"resource"},)"
        R"(5,{"name":7,"type":"file"},)"
        R"({"name":"c.zip","type":"file","size":4}]}})";
    SSyncData request = Request(5, root.path(), json);
    request.flags = SSyncData::DOWNLOAD;
    request.archiveExtension = wxS("zip");
    Owner owner(request);
    // With an empty text the JSON is taken from the request's names. The sub path goes in front of
    // each entry, so "a/b.txt" becomes "sub/a/b.txt" below the source path.
    auto list = owner.Fill<HRLFileListForJson>(wxString(), wxS("sub"));
    EXPECT_TRUE(owner.fill);
    EXPECT_EQ(3221225472LL + 4, list->GetTotalSize());
    HRLFileListAccessor access(list);
    ASSERT_EQ(3u, access.GetList().size()) << "entries of another type or mistyped are dropped";
    auto it = access.GetList().begin();
    const FileItem& file = **it++;
    // The DOWNLOAD flag makes the items FileItemDL, whose size comes from the reply: no such file
    // exists locally, and a plain file item would give -1.
    EXPECT_NE(nullptr, dynamic_cast<const FileItemDL*>(&file));
    EXPECT_EQ(3221225472LL, file.GetSize());
    EXPECT_EQ(root.path() + "/sub/a/b.txt", U(file.GetFullPath()));
    EXPECT_EQ("/sub/a/", U(file.GetRelPath()));
    EXPECT_TRUE(file.IsWritable());
    EXPECT_EQ(FileItem::FLAG_BINARY, file.GetFlags());
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", file.GetSvrHash());
    EXPECT_EQ(1700000000, file.GetSvrModTime().GetTicks());
    const FileItem& folder = **it++;
    EXPECT_EQ(FT_FOLDER, folder.GetType());
    EXPECT_EQ("a", U(folder.GetFullName()));
    EXPECT_EQ("/sub/", U(folder.GetRelPath()));
    const FileItem& zip = **it++;
    // The archive flag comes from the extension in the request, not from the reply. The entry has
    // no "writable" member, and that counts as not writable.
    EXPECT_EQ(FileItem::FLAG_ARCHIVE, zip.GetFlags());
    EXPECT_FALSE(zip.IsWritable());
}

TEST(KorvoFileList, JsonListWithoutAFileArrayChangesNothing)
{
    // In turn: "files" is an object and not an array, there is no "files", the text is no JSON,
    // and the document itself is an array. Each must make FillList return false and leave the list
    // empty.
    const char* texts[] = {R"({"files":{"a":1}})", R"({"other":[]})", "not json", R"([1,2])"};
    for (const char* text : texts)
    {
        Owner owner(Request(5, "/tmp", text));
        auto list = owner.Fill<HRLFileListForJson>();
        EXPECT_FALSE(owner.fill) << text;
        EXPECT_EQ(0u, list->GetCount(false)) << text;
    }
}

// Names from a server: what would lead out of the local folder is refused
// and reported, the rest is kept.
TEST(KorvoFileList, ServerNamesStayInsideTheLocalFolder)
{
    TempFolder outside("gf-korvo-outside");
    TempFolder root("gf-korvo-lists");
    // A link inside the root that leads out of it. "out/x" looks harmless as text, so it can be
    // refused only by resolving the link.
    fs::create_directory_symlink(outside.path(), root.file("out"));
    struct Case
    {
        std::string name;
        const char* kept;  // the path below root, nullptr when refused
    };
    // The first eight are refused, the last three kept in a tidied form: a leading "./" and a
    // doubled slash disappear. The literal with the control character is split because "\x01c"
    // would be read as a single escape.
    const Case cases[] = {
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"/etc/x", nullptr},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {std::string("a/b\x01" "c"), nullptr},
        {"out/x", nullptr},
        {"./ok.txt", "ok.txt"},
        {"a//b.txt", "a/b.txt"},
        {"é/ü.txt", "é/ü.txt"},
    };
    Json::Value files(Json::arrayValue);
    for (const Case& c : cases)
    {
        Json::Value entry;
        entry["name"] = c.name;
        entry["type"] = "file";
        entry["size"] = 1;
        files.append(entry);
    }
    Json::Value document;
    document["response"]["files"] = files;
    // The document goes through the JSON writer so that the control character is escaped properly
    // and reaches the list as part of the name.
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, document);

    struct Kind
    {
        const char* label;
        std::function<std::shared_ptr<HRLFileList>(Owner&)> fill;
    };
    const Kind kinds[] = {
        {"json", [&](Owner& o) { return o.Fill<HRLFileListForJson>(W(text)); }},
        {"download", [&](Owner& o) { return o.Fill<HRLFileListForDownload>(W(text)); }},
    };
    for (const Kind& kind : kinds)
    {
        // The JSON kind builds its paths on the source path and the download kind on the target
        // path. Both are set to root, so one table serves for the two.
        SSyncData request = Request(5, root.path(), "");
        request.targetPath = W(root.path());
        request.flags = SSyncData::DOWNLOAD;
        Owner owner(request);
        auto list = kind.fill(owner);
        std::set<std::string> kept;
        {
            HRLFileListAccessor access(list);
            for (const auto& item : access.GetList())
            {
                const std::string path = U(item->GetFullPath());
                EXPECT_TRUE(FolderWalk::IsInsideFolder(item->GetFullPath(), W(root.path())))
                    << kind.label << ": " << path;
                // Cuts off the root and the slash after it, which leaves the form used in the
                // table.
                kept.insert(path.substr(root.path().size() + 1));
            }
        }
        // Hands the refused names over and empties the list's own store, so a second call returns
        // none and nothing is reported twice.
        const std::vector<wxString> refused = list->TakeRefusedNames();
        std::set<std::string> refusedNames;
        for (const wxString& name : refused)
            refusedNames.insert(U(name));
        for (const Case& c : cases)
        {
            if (c.kept != nullptr)
                EXPECT_EQ(1u, kept.count(c.kept)) << kind.label << ": " << c.name;
            else
                EXPECT_EQ(1u, refusedNames.count(c.name)) << kind.label << ": " << c.name;
        }
        // Counts the kept paths as well, so that an entry kept in some form the table does not
        // name would show up.
        EXPECT_EQ(3u, kept.size()) << kind.label;
        EXPECT_TRUE(list->TakeRefusedNames().empty()) << "taken once";
    }
    // The control character appears as "?" in the message, while the refused name itself was
    // handed on unchanged.
    EXPECT_EQ("The server name \"a/b?c\" cannot be used as a local path; the entry was skipped.",
              U(HRLFileList::RefusedNameText(W("a/b\x01" "c"))));
}

TEST(KorvoFileList, HostileSubFolderRefusesItsPage)
{
    TempFolder root("gf-korvo-lists");
    SSyncData request = Request(5, root.path(), "");
    request.flags = SSyncData::DOWNLOAD;
    Owner owner(request);
    // The entry "x" would be fine by itself; it is the sub path that leads upwards. So nothing is
    // listed, and one refused name is reported.
    auto list = owner.Fill<HRLFileListForJson>(wxS(R"({"files":[{"name":"x","type":"file"}]})"),
                                              wxS("../up"));
    EXPECT_EQ(0u, list->GetCount(false));
    ASSERT_EQ(1u, list->TakeRefusedNames().size());
}

TEST(KorvoFileList, DownloadListReadsTheReplyBelowTheTarget)
{
    TempFolder root("gf-korvo-lists");
    SSyncData request = Request(1, "", "");
    request.targetPath = W(root.path());
    request.flags = SSyncData::DOWNLOAD;
    Owner owner(request);
    // Here the reply is passed as the text and the paths are built below the target path; the
    // source path and names stay empty. The entry of type "link" is dropped, which leaves two
    // items.
    auto list = owner.Fill<HRLFileListForDownload>(wxS(
        R"({"response":{"files":[{"name":"d/e.txt","type":"file","size":5,"mtime":1600000000,)"
        R"("permissions":"0644","hash":"abc"},{"name":"d","type":"dir","size":0},)"
        R"({"name":"l","type":"link"}]}})"));
    EXPECT_EQ(5, list->GetTotalSize());
    HRLFileListAccessor access(list);
    ASSERT_EQ(2u, access.GetList().size());
    const FileItem& file = *access.GetList().front();
    EXPECT_EQ(root.path() + "/d/e.txt", U(file.GetFullPath()));
    EXPECT_EQ("/d/", U(file.GetRelPath()));
    // Size, permissions, hash and time are those stated in the reply; there is no file on disk to
    // ask.
    EXPECT_EQ(5, file.GetSize());
    EXPECT_EQ("0644", file.GetPerms());
    EXPECT_EQ("abc", file.GetSvrHash());
    EXPECT_EQ(1600000000, file.GetSvrModTime().GetTicks());
    EXPECT_EQ(FT_FOLDER, access.GetList().back()->GetType());
    EXPECT_EQ("d", U(access.GetList().back()->GetFullName()));
}

// The client shares its list: a holder keeps it alive after the client
// lets go, and the caller's thread never waits on the list's lock.
TEST(KorvoFileList, ClientDropsItsListWithoutWaitingForAWorker)
{
    Harrowline client;
    EXPECT_EQ(nullptr, client.GetFileList());
    auto list = std::make_shared<HRLFileList>(&client);
    const unsigned long id = HRLFileList::UniqueId();
    list->AddFileItem(std::make_unique<FileItem>(id, wxFileName(wxS("a.txt")), FT_FILE, ""));
    client.SetFileList(list);
    // Watches the list without keeping it alive. After the reset on the next line the client is
    // the only holder.
    std::weak_ptr<HRLFileList> watch = list;
    list.reset();

    std::string seen;
    // The callback runs only when the item is found, and the return value says whether it was. Job
    // 77 belongs to no item, so the second call returns false.
    EXPECT_TRUE(client.WithFileItemById(id, [&](FileItem& item) { seen = U(item.GetFullName()); }));
    EXPECT_EQ("a.txt", seen);
    EXPECT_FALSE(client.WithFileItemByJob(77, [](FileItem&) {}));

    // The first promise tells the test that the worker has the lock, the second tells the worker
    // to let it go. This fixes the order of steps without any sleeping.
    std::promise<void> locked;
    std::promise<void> release;
    // The worker gives up its own pointer right after taking the lock, so from then on the
    // accessor alone must keep the list alive. The lambda is mutable because it resets a captured
    // value.
    std::thread worker([held = client.GetFileList(), &locked, &release]() mutable {
        HRLFileListAccessor access(held);
        held.reset();
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    // Plays the caller's side while the worker still holds the lock: it takes the list from the
    // client, reads its counts and lets go of it. None of these steps may wait for that lock.
    auto main = std::async(std::launch::async, [&client] {
        std::shared_ptr<HRLFileList> dropped = client.DropFileList();
        const size_t count = dropped->GetCount(false);
        const int64_t done = dropped->GetCumulativeUploadedCount() + dropped->GetTotalSize();
        dropped.reset();
        return count + static_cast<size_t>(done);
    });
    // Waiting with a limit turns a blocked caller into a failed check instead of a test that
    // hangs.
    const bool quick = main.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Release and join come before the ASSERT: returning early with a joinable thread would end
    // the program, and the destructor of a future from std::async waits for its task.
    release.set_value();
    worker.join();
    ASSERT_TRUE(quick) << "the caller's side waited on the list's lock";
    // One item plus 0 bytes: adding an item by hand does not raise the totals.
    EXPECT_EQ(1u, main.get());
    EXPECT_EQ(nullptr, client.GetFileList());
    // The caller dropped its reference while the worker was still inside, so it was the end of the
    // worker's accessor that freed the list.
    EXPECT_TRUE(watch.expired()) << "the last holder let the list go";
}
} // namespace
} // namespace korvotest
