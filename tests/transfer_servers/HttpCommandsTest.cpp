// GET, PUT and text PUT jobs through the engine against the rig's nginx:
// plain HTTP, HTTPS and HTTP/2, its DAV store and its error statuses.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <wx/intl.h>

#include "FolderHelper.h"
#include "FtpWorkerEngine.h"
#include "TransferRig.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

// Drives the worker engine with one job at a time and checks the outcome from both sides. A test
// builds a job, hands it to an EngineRun, blocks in WaitFinal and then reads the job's record:
// final state, result text, notices. The server side is read from nginx's transcript or straight
// from its DAV folder on disk, so a wrong URL or altered bytes show even when the job reports
// success. The fixture supplies the URLs, and Put wraps the upload of a local file.
struct WebEndpoint
{
    const char* label;
    const char* scheme;
    const char* portKey;  // extras member with the port, or "" for the main one
    EFtpWorkerProtocols protocol;
    const char* logProtocol;  // as nginx's access log names it
};

// Entry 0 has to stay the plain HTTP one: DavUrl and the refused PUT take its scheme and port and
// pair them with PR_HTTP.
const WebEndpoint kEndpoints[] = {
    {"http", "http", "", PR_HTTP, "HTTP/1.1"},
    {"https-h2", "https", "https_port", PR_HTTPS, "HTTP/2.0"},
};

class HttpCommandsTest : public ::testing::Test
{
protected:
    HttpCommandsTest() : m_rig(RigConfig::load()), m_nginx(m_rig.server("nginx")) {}

    // An empty portKey passes 0 as the port and never reaches extraInt, which is asked only for a
    // key that exists.
    wxString Url(const WebEndpoint& endpoint, const std::string& relative) const
    {
        const std::string key = endpoint.portKey;
        return FolderUrl(m_nginx, relative, wxString(), key.empty() ? 0 : m_nginx.extraInt(key),
                         endpoint.scheme);
    }

    // The relative part of a URL goes in without its leading slash, so the first character of
    // dav_path is cut. The folder is appended with no separator, so dav_path must end in a slash:
    // "/store/" and "x" would give "store/x".
    wxString DavUrl(const std::string& folder) const
    {
        return Url(kEndpoints[0], m_nginx.extraString("dav_path").substr(1) + folder);
    }

    // Scheme and protocol come from the same endpoint, so the job's type of connection and its URL
    // cannot disagree.
    ftpWorkerMsg* GetJob(const WebEndpoint& endpoint, const std::string& relative) const
    {
        const std::string key = endpoint.portKey;
        return NewJob(JT_HTTPGET, endpoint.protocol,
                      GetUrl(m_nginx, relative, key.empty() ? 0 : m_nginx.extraInt(key),
                             endpoint.scheme));
    }

    // A PUT of a local file to the DAV store; the job's final state.
    int Put(EngineRun& run, const std::string& folder, const std::string& name,
            const std::string& localPath, size_t* number = nullptr) const
    {
        ftpWorkerMsg* job = NewJob(JT_PUT, PR_HTTP, DavUrl(folder));
        job->m_fileName = wxString::FromUTF8(name);
        job->m_localPath = wxString::FromUTF8(localPath);
        // The number is handed out before the wait, so a caller can look up the job's record
        // whatever state it ends in.
        const size_t added = run.Add(job);
        if (number != nullptr)
            *number = added;
        return run.WaitFinal(added);
    }

    std::string DavOnDisk(const std::string& folder, const std::string& name = "") const
    {
        // Joins root and dav_path as they stand, the on-disk twin of DavUrl. Without a name the
        // result is the folder itself, with no trailing slash.
        return m_nginx.root + m_nginx.extraString("dav_path") + folder + (name.empty() ? "" : "/" + name);
    }

    // Must stay declared before m_nginx, whose initializer calls server() on it; members are built
    // in declaration order.
    RigConfig m_rig;
    const RigServer& m_nginx;
    gf::test::ScratchDir m_local;
};

TEST_F(HttpCommandsTest, GetReturnsTheExactBodyWithStartedAndDoneOnly)
{
    ServerFolder folder(m_nginx, "get");
    // Bytes a text conversion or a C-string reader would change.
    const std::string body = "first line\r\nsecond\nd\xC3\xA9j\xC3\xA0 vu\n";
    folder.write("page.txt", body);
    for (const WebEndpoint& endpoint : kEndpoints)
    {
        SCOPED_TRACE(endpoint.label);
        // Taken before the job starts, so the text read later holds nothing from the previous
        // endpoint's round.
        const std::uintmax_t logStart = m_nginx.transcriptSize();
        EngineRun run;
        const size_t job = run.Add(GetJob(endpoint, folder.below("page.txt")));
        ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
        EXPECT_EQ(run.Job(job)->m_resultText, wxString::FromUTF8(body));
        // No progress for a GET: queued, started, done.
        EXPECT_EQ(run.States(job), (std::vector<StateType>{ST_QUEUED, ST_STARTED, ST_DONE}));
        const std::string seen = m_nginx.transcriptSince(logStart);
        // The log shows the path as it was sent, so the expected one is percent-encoded before the
        // search.
        const std::string path(
            ftpWorkerCmdBase::UrlEncodePath(wxString::FromUTF8(folder.below("page.txt"))).utf8_str());
        // Method, path and version are matched as one string: an https-h2 job that fell back to
        // HTTP/1.1 would fail here although its body was right.
        EXPECT_NE(seen.find("GET /" + path + "?get/ " + endpoint.logProtocol),
                  std::string::npos)
            << seen;
        EXPECT_NE(seen.find("Quillfern-Agent/1.0"), std::string::npos) << seen;
    }
}

TEST_F(HttpCommandsTest, MissingPageFailsWithTheStatusAndNoBody)
{
    // One text serves both endpoints, so the message must not depend on the HTTP version. 22 is
    // libcurl's code for an HTTP error status.
    const wxString expected =
        FtpWorkerEngine::ErrorMessage(22) + wxS("\n Server has replied: [404] Not Found.");
    for (const WebEndpoint& endpoint : kEndpoints)
    {
        SCOPED_TRACE(endpoint.label);
        EngineRun run;
        const size_t job = run.Add(GetJob(endpoint, "gf-no-such-folder/none.txt"));
        ASSERT_EQ(run.WaitFinal(job), ST_ERROR);
        // HTTP/2 sends no reason phrase: the standard one stands in.
        EXPECT_EQ(run.Job(job)->m_resultText, expected);
        EXPECT_EQ(run.Job(job)->m_curlResult, 22);
        EXPECT_EQ(run.States(job).back(), ST_ERROR);
    }
}

TEST_F(HttpCommandsTest, PutStoresNamesThatNeedEncodingExactlyAndTheyAreListedAndFetched)
{
    const std::string folder = gf::test::uniqueName("put names");
    DavFolder cleanup(DavOnDisk(folder));
    // Characters with a meaning inside a URL: an unencoded "#" would cut the name off as a
    // fragment, "?" would start a query, and "%" would be read as an escape. The others cover
    // spaces and two- and three-byte UTF-8.
    const char* const names[] = {"a b.txt", "\xC3\xA9.txt", "\xE4\xB8\xAD.txt", "100%.txt",
                                 "a#b.txt", "a?b&c=d.txt", "plus+semi;.txt"};
    EngineRun run;
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        // The name at the end makes the contents differ from file to file: "a b.txt" gives 3007
        // bytes ending in its own name. An upload stored under another name is thus noticed.
        const std::string bytes = gf::test::testBytes(3000) + name;
        // The same local file is rewritten in each round, which works because Put returns only
        // after the job has ended.
        const std::string source = m_local.write("source", bytes);
        ASSERT_EQ(Put(run, folder, name, source), ST_DONE);
        EXPECT_TRUE(ReadBytes(DavOnDisk(folder, name)) == bytes) << "stored other bytes";
    }
    // The web server's index lists every name, and each comes back whole.
    const size_t listing = run.Add(NewJob(JT_RDIR, PR_HTTP, DavUrl(folder)));
    ASSERT_EQ(run.WaitFinal(listing), ST_DONE) << Describe(run.Job(listing));
    FileInfoList entries;
    ASSERT_TRUE(FolderHelper::GetInstance()->parseHttp(run.Job(listing)->m_resultText, entries));
    // Names are compared as UTF-8 bytes, so an entry left percent-encoded or wrongly decoded by
    // the parser counts as 0.
    std::set<std::string> listed;
    for (const FtpFileInfo& entry : entries)
        listed.insert(std::string(entry.GetName().utf8_str()));
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(listed.count(name), 1u);
        // Unlike the JT_HTTPGET jobs above, whose body lands in m_resultText, this one writes to
        // m_localPath.
        ftpWorkerMsg* get = NewJob(JT_GET, PR_HTTP, DavUrl(folder));
        get->m_fileName = wxString::FromUTF8(name);
        // Shared by all rounds; a leftover of the previous fetch could not pass, as its last bytes
        // are another name.
        const std::string back = m_local.path() + "/back";
        get->m_localPath = wxString::FromUTF8(back);
        const size_t number = run.Add(get);
        ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
        EXPECT_TRUE(ReadBytes(back) == gf::test::testBytes(3000) + name) << "fetched other bytes";
    }
}

TEST_F(HttpCommandsTest, PutOfAnEmptyFileStoresAnEmptyFile)
{
    const std::string folder = gf::test::uniqueName("put-empty");
    DavFolder cleanup(DavOnDisk(folder));
    EngineRun run;
    ASSERT_EQ(Put(run, folder, "empty.txt", m_local.write("empty", "")), ST_DONE);
    // Checked apart from the contents, so that an empty read cannot stand in for a file that was
    // never created.
    ASSERT_TRUE(FileExists(DavOnDisk(folder, "empty.txt")));
    EXPECT_EQ(ReadBytes(DavOnDisk(folder, "empty.txt")), "");
}

TEST_F(HttpCommandsTest, PutWithoutUsableSourceSendsNoRequest)
{
    const std::string folder = gf::test::uniqueName("put-nosource");
    DavFolder cleanup(DavOnDisk(folder));
    struct Case
    {
        const char* label;
        std::string source;
        wxString textStart;
    };
    // Two sources that fail in different ways: a path that does not exist ends with the conversion
    // message, a directory with the text for libcurl's read error, 26.
    const Case cases[] = {
        {"missing file", m_local.path() + "/none.bin",
         wxGetTranslation(wxS("Internal error, failed to convert"))},
        {"folder", m_local.path(), FtpWorkerEngine::ErrorMessage(26)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::uintmax_t logStart = m_nginx.transcriptSize();
        EngineRun run;
        size_t job = 0;
        ASSERT_EQ(Put(run, folder, c.label, c.source, &job), ST_ERROR);
        EXPECT_TRUE(run.Job(job)->m_resultText.StartsWith(c.textStart)) << Describe(run.Job(job));
        // The folder name is part of the upload's URL, so its absence from the new log text shows
        // that no PUT reached nginx.
        EXPECT_EQ(m_nginx.transcriptSince(logStart).find(folder), std::string::npos)
            << "a request went out";
    }
}

TEST_F(HttpCommandsTest, RefusedPutEndsFailedWithTheServersStatus)
{
    // Outside the DAV location nginx refuses the method.
    EngineRun run;
    // Built by hand because Put can only address the DAV store.
    ftpWorkerMsg* job = NewJob(JT_PUT, PR_HTTP, Url(kEndpoints[0], "gf-refused"));
    job->m_fileName = wxS("x.txt");
    job->m_localPath = wxString::FromUTF8(m_local.write("x.txt", "refused"));
    const size_t number = run.Add(job);
    ASSERT_EQ(run.WaitFinal(number), ST_ERROR);
    const wxString text = run.Job(number)->m_resultText;
    EXPECT_TRUE(text.StartsWith(FtpWorkerEngine::ErrorMessage(22))) << text;
    EXPECT_NE(text.find(wxS("Server has replied: [405]")), wxString::npos) << text;
}

TEST_F(HttpCommandsTest, TextPutStoresTheTextAsUtf8AndKeepsTheReply)
{
    const std::string folder = gf::test::uniqueName("putbuf");
    DavFolder cleanup(DavOnDisk(folder));
    const wxString text = wxString::FromUTF8("line \xC3\xA9\r\n\xE4\xB8\xAD\n");
    // The stored bytes must be UTF-8 with and without OF_UTF8_TEXT, so both rounds share one
    // expectation.
    for (const int options : {int(OF_PASSIVE), int(OF_PASSIVE | OF_UTF8_TEXT)})
    {
        SCOPED_TRACE(options);
        EngineRun run;
        ftpWorkerMsg* job = NewJob(JT_PUTBUF, PR_HTTP, DavUrl(folder), options);
        job->m_fileName = wxS("text.txt");
        // For JT_PUTBUF this field is the input, and after the job it holds the reply, hence the
        // separate copy in text.
        job->m_resultText = text;
        const size_t number = run.Add(job);
        ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
        // The 10 characters become 13 bytes: two for the accented letter, three for the Chinese
        // one, and "\r\n" stays as it is.
        EXPECT_EQ(ReadBytes(DavOnDisk(folder, "text.txt")), std::string(text.utf8_str().data()));
        // The reply body (none from nginx) replaces the text sent.
        EXPECT_EQ(run.Job(number)->m_resultText, wxString());
        EXPECT_EQ(run.Job(number)->getBytesDone(), run.Job(number)->getBytesTotal());
    }
}

} // namespace
} // namespace transfertest
