// ASCII or binary for jobs in automatic mode: file-name patterns, the
// content check, and the command base asking the chooser.
#include <gtest/gtest.h>

#include "CAutoTransferModeManager.h"
#include "FtpCurlInfo.h"
#include "FtpWorkerEngine.h"
#include "ListingTestSupport.h"
#include "TransferTestSupport.h"
#include "ftpWorkerCmd_RDIR.h"
#include "ftpWorkerMsg.h"

using namespace listingtest;

namespace
{
class TransferMode : public ::testing::Test
{
protected:
    // The patterns live in a shared instance. Without the release, those of one test would decide
    // the modes in the next.
    void TearDown() override { CAutoTransferModeManager::ReleaseInstance(); }

    // Asks for the instance on each call, so no test holds a pointer across ReleaseInstance.
    static CAutoTransferModeManager* Manager() { return CAutoTransferModeManager::GetInstance(); }
};

TEST_F(TransferMode, WithoutPatternsEverythingIsBinary)
{
    transfertest::LogCapture log;
    EXPECT_EQ(Manager()->GetTransferMode(wxS("index.html"), true), TT_BINARY);
    EXPECT_TRUE(log.Contains("File: index.html. Will be transferred using the mode Binary"));
}

TEST_F(TransferMode, PatternsChooseAscii)
{
    struct
    {
        // One string may hold several patterns separated by semicolons, and a job may have several
        // strings. Matching ignores case and looks at the file name without its folders. "*.txt"
        // must match at the end, so "archive.txt.gz" stays binary, yet "*.readme" also takes a
        // plain "readme". An empty pattern, as in ";*.txt", matches only an empty name.
        std::vector<const char*> patterns;
        const char* name;
        ETransferType mode;
    } cases[] = {
        {{"*.html;*.txt"}, "index.html", TT_ASCII},
        {{"*.html;*.txt"}, "A.TXT", TT_ASCII},
        {{"*.html;*.txt"}, "/srv/www/notes.txt", TT_ASCII},
        {{"*.html;*.txt"}, "image.png", TT_BINARY},
        {{"*.HTML"}, "Index.Html", TT_ASCII},
        {{"readme.*"}, "README.md", TT_ASCII},
        {{"*.readme"}, "readme", TT_ASCII},
        {{"*.*"}, "Makefile", TT_ASCII},
        {{"Makefile"}, "makefile", TT_ASCII},
        {{"*.png", "*.css"}, "site.css", TT_ASCII},
        {{"*.txt"}, "archive.txt.gz", TT_BINARY},
        {{";*.txt"}, "", TT_ASCII},
        {{"*.txt;"}, "a.bin", TT_BINARY},
        {{}, "a.txt", TT_BINARY},
        {{""}, "a.txt", TT_BINARY},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::vector<wxString> patterns;
        for (const char* pattern : row.patterns)
            patterns.push_back(Text(pattern));
        // Init replaces the earlier patterns: "archive.txt.gz" is binary although "*.*" was set a
        // few rows before. Having no patterns at all is accepted too.
        ASSERT_TRUE(Manager()->Init(patterns));
        // With false the name alone decides.
        EXPECT_EQ(Manager()->GetTransferMode(Text(row.name), false), row.mode);
    }
}

TEST_F(TransferMode, ReleasedManagerIsNewAgain)
{
    Manager()->Init({wxS("*.*")});
    EXPECT_EQ(Manager()->GetTransferMode(wxS("a.txt"), false), TT_ASCII);
    CAutoTransferModeManager::ReleaseInstance();
    EXPECT_EQ(Manager()->GetTransferMode(wxS("a.txt"), false), TT_BINARY);
}

TEST_F(TransferMode, ContentCheck)
{
    TempFolder folder;
    std::string printable(1025, 'a');
    std::string nulLast = printable;
    // Index 1024 is byte 1025, the last one the check looks at. The next string has its NUL one
    // byte further on and passes as text.
    nulLast[1024] = '\0';
    // Built from a count, as a "\0" literal would add nothing.
    std::string nulBeyond = printable + std::string(1, '\0');
    std::string lines = "one\r\ntwo\tthree\vfour\n";
    // 3 of 10 bytes are neither printable nor blank: still text; 4 are not.
    std::string highThirty = "abcdefg\xe9\xe9\xe9";
    std::string highForty = "abcdef\xe9\xe9\xe9\xe9";
    struct
    {
        const char* label;
        // A std::string rather than a C string, which would end at the first NUL.
        const std::string* bytes;
        bool text;
    } cases[] = {
        {"NUL at byte 1025", &nulLast, false},
        {"NUL after byte 1025", &nulBeyond, true},
        {"line ends and tabs", &lines, true},
        {"30 percent high bytes", &highThirty, true},
        {"40 percent high bytes", &highForty, false},
    };
    // A pattern that matches none of the files, so that GetTransferMode falls through to their
    // content.
    Manager()->Init({wxS("*.none")});
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.label);
        // Every row overwrites the same file, so each answer has to come from the content at that
        // moment.
        const wxString path = Text(folder.write("sample", *row.bytes).c_str());
        EXPECT_EQ(Manager()->IsTextFile(path), row.text);
        EXPECT_EQ(Manager()->GetTransferMode(path, true), row.text ? TT_ASCII : TT_BINARY);
    }
    // An empty file counts as text, while a path that cannot be read as a file does not.
    EXPECT_TRUE(Manager()->IsTextFile(Text(folder.write("empty", "").c_str())));
    EXPECT_FALSE(Manager()->IsTextFile(Text(folder.below("missing").c_str())));
    EXPECT_FALSE(Manager()->IsTextFile(Text(folder.path().c_str())));
}

// The command base asks the chooser for uploads and downloads in
// automatic mode, through the patterns the engine hands over.
TEST_F(TransferMode, CommandsAskTheChooser)
{
    FtpWorkerEngine engine(0);
    // The engine passes the patterns on to the shared chooser, which the commands below consult.
    engine.SetTransferExtensions({wxS("*.html")});
    struct
    {
        FtpJobType type;
        const char* url;
        const char* file;
        ETransferType mode;
    } cases[] = {
        {JT_PUT, "ftp://127.0.0.1:1/up/", "index.html", TT_ASCII},
        {JT_PUT, "ftp://127.0.0.1:1/up/", "logo.png", TT_BINARY},
        {JT_GET, "ftp://127.0.0.1:1/down/", "page.html", TT_ASCII},
        {JT_GET, "ftp://127.0.0.1:1/down/", "", TT_BINARY},
        {JT_GETBUF, "ftp://127.0.0.1:1/down/", "data.png", TT_BINARY},
        {JT_RDIR, "ftp://127.0.0.1:1/down/", "", TT_ASCII},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.url);
        FtpCurlInfo curl(nullptr);
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.m_jobType = row.type;
        // Only the automatic mode leaves the choice to the chooser.
        job.m_transferMode = TT_AUTO;
        job.setRemoteUrl(Text(row.url));
        job.m_fileName = Text(row.file);
        // One command class serves for all job types, since the choice is made in the base from
        // the type stored in the job. The JT_RDIR row is ASCII without a file name, where JT_GET
        // without one is binary.
        ftpWorkerCmdRdir command(&curl);
        ASSERT_TRUE(command.Init(&job, nullptr, nullptr, std::string()));
        EXPECT_EQ(command.GetTransferMode(), row.mode);
    }
    engine.ReleaseThreads(false);
    // Once the engine has released its threads its patterns are gone, and "index.html" is binary
    // again.
    EXPECT_EQ(Manager()->GetTransferMode(wxS("index.html"), false), TT_BINARY);
}
} // namespace
