// Folder listings against the rig: type-19 jobs through the engine on every
// FTP, FTPS, SFTP and web server, parsed into the tree the test made; the
// listing command's "LIST" variants as the servers logged them, the
// tnftpd hint, failures and the listing of a command's own folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FolderHelper.h"
#include "FtpWorkerEngine.h"
#include "ListingText.h"
#include "TestTime.h"
#include "TransferRig.h"
#include "ftpWorkerCmd_RDIR.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

// The listing tree: files of several sizes and names, two folders, a
// hidden file, and a link to a file and one to a folder.
void MakeTree(const ServerFolder& folder)
{
    folder.write("a.txt", "a\n");
    folder.write("a b.txt", "a b\n");
    folder.write("\xc3\xa9.txt", "\xc3\xa9\n");
    folder.write("x&y.txt", "xy\n");
    folder.write(".hidden", "hidden\n");
    folder.write("kilo.bin", std::string(1536, 'k'));
    folder.write("mega.bin", std::string(3145728, 'm'));
    folder.makeFolder("sub");
    folder.write("sub/b.txt", "b\n");
    folder.makeFolder("empty");
    for (const auto& link : {std::make_pair("a.txt", "alink"), std::make_pair("sub", "dlink")})
    {
        const std::string path = folder.onDisk(link.second);
        if (symlink(link.first, path.c_str()) != 0)
            throw std::runtime_error("cannot make the link " + path);
        struct stat owner;
        if (stat(folder.onDisk().c_str(), &owner) != 0 || lchown(path.c_str(), owner.st_uid, owner.st_gid) != 0)
            throw std::runtime_error("cannot hand over the link " + path);
    }
}

struct ExpectedEntry
{
    bool folder;
    long long size;  // -1: not compared
};

// What a listing of the tree must give, by name (a link by the part
// before " -> ").
std::map<std::string, ExpectedEntry> TreeEntries(bool hidden, bool links, bool exactSizes)
{
    const long long small = exactSizes ? 0 : -1;
    std::map<std::string, ExpectedEntry> entries = {
        {"a.txt", {false, small == 0 ? 2 : -1}},     {"a b.txt", {false, small == 0 ? 4 : -1}},
        {"\xc3\xa9.txt", {false, small == 0 ? 3 : -1}}, {"x&y.txt", {false, small == 0 ? 3 : -1}},
        {"kilo.bin", {false, 1536}},                 {"mega.bin", {false, 3145728}},
        {"sub", {true, -1}},                         {"empty", {true, -1}},
    };
    if (hidden)
        entries[".hidden"] = {false, small == 0 ? 7 : -1};
    if (links)
    {
        entries["alink"] = {false, -1};
        entries["dlink"] = {true, -1};
    }
    return entries;
}

struct LiveCase
{
    const char* label;
    const char* key;
    EFtpWorkerProtocols protocol;
    const char* location; // web: the rig's name of a location of the root, or ""
    const char* portKey;  // extras member naming another port, or ""
    bool hiddenOption;    // the job asks for hidden files (0x2)
    bool listsHidden;     // and the listing then holds .hidden
    bool listsLinks;      // the server shows the links
    bool exactSizes;
};

const LiveCase kLive[] = {
    {"vsftpd LIST", "vsftpd", PR_FTP, "", "", false, false, true, true},
    {"vsftpd LIST -a", "vsftpd", PR_FTP, "", "", true, true, true, true},
    {"vsftpd explicit TLS", "vsftpd_ftpes", PR_FTPS_EXPLICIT_TLS, "", "", true, true, true, true},
    {"vsftpd implicit TLS", "vsftpd_ftps", PR_FTPS_IMPLICIT, "", "", false, false, true, true},
    {"proftpd LIST -a", "proftpd", PR_FTP, "", "", true, true, true, true},
    {"pure-ftpd LIST", "pureftpd", PR_FTP, "", "", false, false, true, true},
    {"sshd SFTP", "sshd", PR_SFTP, "", "", false, false, true, true},
    {"sshd SFTP hidden", "sshd", PR_SFTP, "", "", true, true, true, true},
    {"DOS listing stub", "ftpstub_dos", PR_FTP, "", "", false, true, true, true},
    {"nginx autoindex", "nginx", PR_HTTP, "", "", true, false, true, true},
    {"nginx rounded sizes", "nginx", PR_HTTP, "approx_path", "", false, false, true, false},
    {"nginx HTTPS and HTTP/2", "nginx", PR_HTTPS, "", "https_port", false, false, true, true},
    {"apache2 table", "apache", PR_HTTP, "table", "", false, false, false, false},
    {"apache2 fancy", "apache", PR_HTTP, "fancy", "", false, false, false, false},
    {"apache2 icon links", "apache", PR_HTTP, "iconlinks", "", false, false, false, false},
    {"apache2 icon sizes", "apache", PR_HTTP, "iconsize", "", false, false, false, false},
    {"lighttpd", "lighttpd", PR_HTTP, "", "", false, false, true, false},
};

// A listing command on a handle of its own, bound to its job; destroyed
// before the job.
struct DirectListing
{
    DirectListing(EFtpWorkerProtocols protocol, const wxString& url, int options)
        : job(NewJob(JT_RDIR, protocol, url, OF_PASSIVE | options)), command(&curl)
    {
        bound = command.Init(job.get(), nullptr, nullptr, std::string());
    }

    std::unique_ptr<ftpWorkerMsg> job;
    FtpCurlInfo curl{nullptr};
    ftpWorkerCmdRdir command;
    bool bound = false;
};

bool IsWeb(EFtpWorkerProtocols protocol)
{
    return protocol == PR_HTTP || protocol == PR_HTTPS;
}

class ListingServers : public ::testing::Test
{
protected:
    ListingServers() : m_rig(RigConfig::load()) {}

    void SetUp() override { FolderHelper::GetInstance()->SetToday(wxDateTime()); }

    const RigServer& Server(const char* key) const { return m_rig.server(key); }

    // "/fancy/" of apache's index modes, "/approx/" of nginx, as "fancy/".
    static std::string Location(const RigServer& server, const std::string& name)
    {
        if (name.empty())
            return std::string();
        const Json::Value& paths = server.extras["paths"];
        std::string path = paths.isObject() && paths[name].isString() ? paths[name].asString()
                                                                      : server.extraString(name);
        if (path.empty())
            throw std::runtime_error(server.key + " has no location " + name);
        return path.substr(path.find_first_not_of('/'));
    }

    wxString Url(const LiveCase& row, const std::string& folder) const
    {
        const RigServer& server = Server(row.key);
        const std::string port = row.portKey;
        const char* scheme = row.protocol == PR_HTTPS ? "https" : nullptr;
        return FolderUrl(server, Location(server, row.location) + folder,
                         IsWeb(row.protocol) ? wxString() : Login(m_rig),
                         port.empty() ? 0 : server.extraInt(port), scheme);
    }

    // A listing job through the engine; its final state.
    int List(EngineRun& run, EFtpWorkerProtocols protocol, const wxString& url, int options,
             size_t* number)
    {
        *number = run.Add(NewJob(JT_RDIR, protocol, url, OF_PASSIVE | options));
        return run.WaitFinal(*number);
    }

    RigConfig m_rig;
};

TEST_F(ListingServers, EveryServerListsTheTree)
{
    for (const LiveCase& row : kLive)
    {
        SCOPED_TRACE(row.label);
        ServerFolder folder(Server(row.key), "listing");
        MakeTree(folder);
        EngineRun run;
        size_t number = 0;
        ASSERT_EQ(List(run, row.protocol, Url(row, folder.name()), row.hiddenOption ? OF_SHOW_HIDDEN : 0,
                       &number),
                  ST_DONE)
            << Describe(run.Job(number));
        const wxString text = run.Job(number)->m_resultText;
        ASSERT_FALSE(text.empty());

        FileInfoList list;
        const bool parsed = IsWeb(row.protocol)
                                ? FolderHelper::GetInstance()->parseHttp(text, list)
                                : FolderHelper::GetInstance()->parseFtp(text, list, row.hiddenOption);
        EXPECT_TRUE(parsed) << text.utf8_string();
        const auto expected = TreeEntries(row.listsHidden, row.listsLinks, row.exactSizes);
        std::set<std::string> names;
        for (const FtpFileInfo& entry : list)
        {
            const std::string name = ListingText::LinkName(entry.GetName(), entry.IsLink()).utf8_string();
            names.insert(name);
            const auto want = expected.find(name);
            if (want == expected.end())
                continue;
            SCOPED_TRACE(name);
            // FTP shows links as links; a web server shows what they point to.
            if (entry.IsLink())
            {
                EXPECT_TRUE(name == "alink" || name == "dlink");
            }
            else
            {
                EXPECT_EQ(entry.IsFolder(), want->second.folder);
            }
            if (want->second.size >= 0)
            {
                EXPECT_EQ(static_cast<long long>(entry.GetSize().GetValue()), want->second.size);
            }
            const wxTimeSpan age = wxDateTime::Now() - entry.GetModified();
            EXPECT_LT(std::abs(age.GetHours()), 25) << entry.GetModified().FormatISOCombined().utf8_string();
        }
        std::set<std::string> wanted;
        for (const auto& entry : expected)
            wanted.insert(entry.first);
        EXPECT_EQ(names, wanted) << text.utf8_string();
    }
}

// A name of 255 bytes beside a short file and a short folder: Apache pads
// every row to the widest name, and each web server's page must still give
// all three.
TEST_F(ListingServers, WebPagesOfAWideNameGiveEveryEntry)
{
    std::string wide;
    for (int i = 0; i < 83; ++i)
        wide += "\xe6\x97\xa5";
    wide += "ab.txt";
    ASSERT_EQ(wide.size(), 255u);
    const std::map<std::string, bool> expected = {{wide, false}, {"a.txt", false}, {"sub dir \xc3\xb1", true}};
    for (const LiveCase& row : kLive)
    {
        if (!IsWeb(row.protocol))
            continue;
        SCOPED_TRACE(row.label);
        ServerFolder folder(Server(row.key), "wide");
        folder.write(wide, "wide\n");
        folder.write("a.txt", "a\n");
        folder.makeFolder("sub dir \xc3\xb1");
        EngineRun run;
        size_t number = 0;
        ASSERT_EQ(List(run, row.protocol, Url(row, folder.name()), 0, &number), ST_DONE)
            << Describe(run.Job(number));
        const wxString text = run.Job(number)->m_resultText;
        FileInfoList list;
        EXPECT_TRUE(FolderHelper::GetInstance()->parseHttp(text, list)) << text.utf8_string();
        std::map<std::string, bool> found;
        for (const FtpFileInfo& entry : list)
            found[entry.GetName().utf8_string()] = entry.IsFolder();
        EXPECT_EQ(found, expected) << text.utf8_string();
    }
}

TEST_F(ListingServers, PythonIndexPageIsNoListing)
{
    const RigServer& server = Server("pyhttp");
    ServerFolder folder(server, "listing");
    MakeTree(folder);
    EngineRun run;
    size_t number = 0;
    ASSERT_EQ(List(run, PR_HTTP, FolderUrl(server, folder.name()), 0, &number), ST_DONE)
        << Describe(run.Job(number));
    FileInfoList list;
    EXPECT_FALSE(FolderHelper::GetInstance()->parseHttp(run.Job(number)->m_resultText, list));
    EXPECT_TRUE(list.empty());
}

// What each server was asked: libcurl's own LIST, the custom "LIST -a",
// and a plain GET on the web whatever the options.
TEST_F(ListingServers, ServersSeeTheListingCommand)
{
    struct
    {
        const char* key;
        EFtpWorkerProtocols protocol;
        int options;
        const char* seen;
        const char* notSeen;
    } cases[] = {
        {"vsftpd", PR_FTP, 0, "\"LIST\"", "LIST -a"},
        {"vsftpd", PR_FTP, OF_SHOW_HIDDEN, "\"LIST -a", nullptr},
        {"nginx", PR_HTTP, OF_SHOW_HIDDEN, "\"GET /", "LIST"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(std::string(row.key) + " options " + std::to_string(row.options));
        const RigServer& server = Server(row.key);
        ServerFolder folder(server, "listing-command");
        folder.write("a.txt", "a\n");
        const auto offset = server.transcriptSize();
        EngineRun run;
        size_t number = 0;
        const wxString login = row.protocol == PR_FTP ? Login(m_rig) : wxString();
        ASSERT_EQ(List(run, row.protocol, FolderUrl(server, folder.name(), login), row.options, &number),
                  ST_DONE)
            << Describe(run.Job(number));
        EXPECT_NE(run.Job(number)->m_resultText.find(wxS("a.txt")), wxString::npos);
        // nginx writes its access line once the reply has gone out: the
        // client can be done before the line is there.
        std::string transcript;
        EXPECT_TRUE(gf::test::waitUntil(
            [&]
            {
                transcript = server.sessionSince(offset, folder.name());
                return transcript.find(row.seen) != std::string::npos;
            },
            std::chrono::seconds(5)))
            << row.seen << " not in: " << transcript;
        if (row.notSeen != nullptr)
        {
            EXPECT_EQ(transcript.find(row.notSeen), std::string::npos) << transcript;
        }
    }
}

TEST_F(ListingServers, TnftpdRefusingHiddenFilesGivesTheHint)
{
    const RigServer& server = Server("ftpstub_tnftpd");
    ServerFolder folder(server, "tnftpd");
    folder.write("a.txt", "a\n");
    const wxString url = FolderUrl(server, folder.name(), Login(m_rig));
    EngineRun run;
    size_t number = 0;
    EXPECT_EQ(List(run, PR_FTP, url, OF_SHOW_HIDDEN, &number), ST_ERROR);
    const ftpWorkerMsg* job = run.Job(number);
    EXPECT_EQ(job->m_curlResult, -1);
    EXPECT_EQ(job->m_resultText,
              wxS("Received an empty directory listing. May be the server does not support listings ")
                  wxS("of hidden files.\nDisable the \"Show Hidden Files\" option in the View menu and ")
                      wxS("try again."));

    // Without hidden files the same server lists.
    size_t plain = 0;
    EXPECT_EQ(List(run, PR_FTP, url, 0, &plain), ST_DONE);
    EXPECT_NE(run.Job(plain)->m_resultText.find(wxS("a.txt")), wxString::npos);
}

// Zero bytes are an empty listing, not a failure, unless hidden files were
// asked of a tnftpd server.
TEST_F(ListingServers, EmptyListingsAreEmptyTexts)
{
    const RigServer& tnftpd = Server("ftpstub_tnftpd");
    ServerFolder empty(tnftpd, "empty-listing");
    EngineRun run;
    size_t number = 0;
    EXPECT_EQ(List(run, PR_FTP, FolderUrl(tnftpd, empty.name(), Login(m_rig)), 0, &number), ST_DONE)
        << Describe(run.Job(number));
    EXPECT_TRUE(run.Job(number)->m_resultText.empty());

    // vsftpd lists nothing for a filter that matches nothing.
    const RigServer& vsftpd = Server("vsftpd");
    ServerFolder folder(vsftpd, "empty-listing");
    folder.write("a.txt", "a\n");
    DirectListing listing(PR_FTP, FolderUrl(vsftpd, folder.name(), Login(m_rig)), OF_SHOW_HIDDEN);
    ASSERT_TRUE(listing.bound);
    listing.command.SetFileNameFilter(wxS("*.none"));
    wxString output = wxS("before");
    listing.command.SetOutputBuffer(&output);
    EXPECT_TRUE(listing.command.Exec()) << Describe(listing.job.get());
    EXPECT_TRUE(output.empty());
}

TEST_F(ListingServers, FailedListingsLeaveTheTextsAlone)
{
    struct
    {
        const char* key;
        EFtpWorkerProtocols protocol;
        int curlResult;
        const char* reply;  // in the job's text after the feedback
    } cases[] = {
        {"vsftpd", PR_FTP, CURLE_OK, nullptr},
        {"nginx", PR_HTTP, CURLE_HTTP_RETURNED_ERROR, "[404] Not Found"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.key);
        const RigServer& server = Server(row.key);
        const wxString login = row.protocol == PR_FTP ? Login(m_rig) : wxString();
        DirectListing listing(row.protocol, FolderUrl(server, "no-such-folder-here", login), 0);
        ASSERT_TRUE(listing.bound);
        ftpWorkerMsg* job = listing.job.get();
        ftpWorkerCmdRdir& command = listing.command;
        job->m_resultText = wxS("kept");
        wxString output = wxS("kept too");
        LogCapture log;
        command.SetOutputBuffer(&output);
        EXPECT_FALSE(command.Exec());
        EXPECT_EQ(job->m_resultText, wxS("kept"));
        EXPECT_EQ(output, wxS("kept too"));
        if (row.curlResult == CURLE_OK)
        {
            EXPECT_NE(command.GetCurlResultCode(), CURLE_OK);
        }
        else
        {
            EXPECT_EQ(command.GetCurlResultCode(), row.curlResult);
        }
        EXPECT_TRUE(log.Contains("Failed RDIR in job 0 with error "));
        // The feedback gives a job without a text of its own the error's.
        job->m_resultText.clear();
        command.GetFeedback();
        EXPECT_EQ(job->getState(), ST_ERROR);
        if (row.reply != nullptr)
        {
            EXPECT_NE(job->m_resultText.find(wxString::FromUTF8(row.reply)), wxString::npos)
                << job->m_resultText.utf8_string();
        }
    }
}

// A command lists its own folder on its handle: into a text of its own,
// with a name filter, the job's text untouched.
TEST_F(ListingServers, CommandListsItsFolderWithAFilter)
{
    const RigServer& server = Server("vsftpd");
    ServerFolder folder(server, "filter");
    folder.write("a.txt", "a\n");
    folder.write("b.html", "b\n");
    struct
    {
        int options;
        const char* filter;
        const char* command;
    } cases[] = {
        {0, "*.html", "\"LIST *.html\""},
        {OF_SHOW_HIDDEN, "*.html", "\"LIST -a *.html\""},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.command);
        const auto offset = server.transcriptSize();
        DirectListing listing(PR_FTP, FolderUrl(server, folder.name(), Login(m_rig)), row.options);
        ASSERT_TRUE(listing.bound);
        ftpWorkerMsg* job = listing.job.get();
        job->m_resultText = wxS("kept");
        wxString output;
        ASSERT_TRUE(listing.command.GetDirListing(&output, wxString::FromUTF8(row.filter))) << Describe(job);
        EXPECT_NE(output.find(wxS("b.html")), wxString::npos) << output.utf8_string();
        EXPECT_EQ(output.find(wxS("a.txt")), wxString::npos) << output.utf8_string();
        EXPECT_EQ(job->m_resultText, wxS("kept"));
        EXPECT_NE(server.transcriptSince(offset).find(row.command), std::string::npos)
            << server.transcriptSince(offset);
    }
}

} // namespace
} // namespace transfertest
