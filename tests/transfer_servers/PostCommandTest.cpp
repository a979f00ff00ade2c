// POST jobs against the rig's recorder, directly over HTTPS and through
// nginx over HTTP/2: the form on the wire, replies as text, attachments as
// files or memory, error statuses and odd header lines; the headers of
// uploads.
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "CPostParametersList.h"
#include "TransferRig.h"
#include "ftpWorkerCmd_POST.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;
using gf::test::RigServer;

// Tests that loop over kRoutes run the same job once per value; the value picks the URL in Url
// and, for attachments, the letter case expected in the header names.
enum class Route
{
    Direct,      // the recorder itself, HTTPS with HTTP/1.1
    ThroughH2    // nginx's HTTP/2 port, proxying to the recorder
};

const Route kRoutes[] = {Route::Direct, Route::ThroughH2};

const char* Label(Route route)
{
    return route == Route::Direct ? "direct" : "through nginx over HTTP/2";
}

// Text that does not parse gives a null value instead of an error. Reading a member of it as a
// string then yields "", so a broken reply shows up as a failed comparison in the test.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    if (!reader.parse(text, value))
        return Json::Value();
    return value;
}

// Every job built here carries m_nonce in its URL, and Recorded uses it to pick this test's
// requests out of a transcript shared with others. A test that loops and counts requests must
// therefore set a fresh nonce before it builds the next job.
class PostCommandTest : public ::testing::Test
{
protected:
    PostCommandTest()
        : m_rig(RigConfig::load()),
          m_recorder(m_rig.server("post_recorder")),
          m_nginx(m_rig.server("nginx")),
          m_nonce(gf::test::uniqueName("n"))
    {
    }

    // The URL of a recorder path; every request carries this test's nonce.
    wxString Url(Route route, const std::string& path, const std::string& query = "") const
    {
        std::string url;
        if (route == Route::Direct)
            url = "https://" + m_recorder.host + ":" + std::to_string(m_recorder.port);
        else
            url = "https://" + m_nginx.host + ":" + std::to_string(m_nginx.extraInt("https_port"))
                + "/recorder";
        // The nonce is always the last parameter. With path "/attachment" and query
        // "filename=r.zip" the URL ends in "/attachment?filename=r.zip&n=" plus the nonce; with an
        // empty query, "/echo?n=" plus the nonce, with no stray ampersand.
        return wxString::FromUTF8(url + path + "?" + query + (query.empty() ? "" : "&") + "n="
                                  + m_nonce);
    }

    ftpWorkerMsg* PostJob(Route route, const std::string& path, const std::string& query = "",
                          int options = OF_PASSIVE) const
    {
        // The caller gets a raw pointer and must hand it on, either to EngineRun::Add or to a
        // smart pointer.
        ftpWorkerMsg* job = NewJob(JT_POST, PR_HTTPS, Url(route, path, query), options);
        job->m_postFields = new CPostParametersList;
        // The space and the ampersand are there to be escaped: sent raw, the ampersand would end
        // the field after "a b".
        job->m_postFields->AddParameter(wxS("message"), std::string("a b&c"));
        return job;
    }

    // The requests the recorder saw from this test.
    std::vector<Json::Value> Recorded() const
    {
        // Reads the whole transcript anew on each call and keeps the lines that contain the nonce
        // anywhere, in the path or the query. A matching line that is not JSON still counts, as a
        // null value, so the size remains the number of matching lines.
        std::vector<Json::Value> requests;
        std::istringstream lines(gf::test::readFile(m_recorder.transcript));
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find(m_nonce) != std::string::npos)
                requests.push_back(ParseJson(line));
        }
        return requests;
    }

    RigConfig m_rig;
    // Both references are taken from m_rig, so m_rig has to stay declared before them: members are
    // initialised in declaration order.
    const RigServer& m_recorder;
    const RigServer& m_nginx;
    std::string m_nonce;
    gf::test::ScratchDir m_local;
};

TEST_F(PostCommandTest, FieldsGoOutAsAnEscapedFormAndTheReplyBecomesTheText)
{
    for (const Route route : kRoutes)
    {
        SCOPED_TRACE(Label(route));
        // Must come before PostJob, which reads the nonce through Url. Without a new one the
        // second route would also find the first route's request and the count of one would fail.
        m_nonce = gf::test::uniqueName("form");
        EngineRun run;
        const size_t job = run.Add(PostJob(route, "/echo"));
        ASSERT_EQ(run.WaitFinal(job), ST_DONE) << Describe(run.Job(job));
        const std::vector<Json::Value> seen = Recorded();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0]["method"].asString(), "POST");
        EXPECT_EQ(seen[0]["body"].asString(), "message=a%20b%26c");
        EXPECT_EQ(seen[0]["headers"]["content-type"].asString(), "application/x-www-form-urlencoded");
        // The recorder's JSON reply carries the decoded field, so this checks the round trip,
        // while the body above checks the escaped form on the wire.
        EXPECT_EQ(ParseJson(std::string(run.Job(job)->m_resultText.utf8_str()))["message"].asString(),
                  "a b&c");
        EXPECT_FALSE(run.Job(job)->hasOption(OF_ATTACHMENT | OF_REPLY_IN_MEMORY));
        EXPECT_EQ(run.Job(job)->m_httpStatus, 200);
    }
}

TEST_F(PostCommandTest, AttachmentGoesToTheLocalPathWithItsHeadersAsJson)
{
    for (const Route route : kRoutes)
    {
        SCOPED_TRACE(Label(route));
        // The folder does not exist yet, so the job has to create it. Each route gets its own
        // parent, or the second pass would find the folder made by the first.
        const std::string target = m_local.path() + (route == Route::Direct ? "/direct" : "/h2")
            + "/new folder/got.zip";
        EngineRun run;
        ftpWorkerMsg* job = PostJob(route, "/attachment", "filename=r.zip");
        job->m_localPath = wxString::FromUTF8(target);
        const size_t number = run.Add(job);
        ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
        job = run.Job(number);
        EXPECT_EQ(ReadBytes(target).substr(0, 2), "PK") << "no zip at the local path";
        // Masking with both flags and comparing with one proves that OF_ATTACHMENT is set and
        // OF_REPLY_IN_MEMORY is clear.
        EXPECT_EQ(job->getOptions() & (OF_ATTACHMENT | OF_REPLY_IN_MEMORY), OF_ATTACHMENT);
        // The name comes from the reply's header, though the bytes went to got.zip as m_localPath
        // asked.
        EXPECT_EQ(job->m_fileName, wxS("r.zip"));
        const Json::Value headers = ParseJson(std::string(job->m_resultText.utf8_str()))["headers"];
        ASSERT_TRUE(headers.isObject()) << job->m_resultText;
        // HTTP/2 names headers in lower case.
        const char* name = route == Route::Direct ? "Content-Disposition" : "content-disposition";
        EXPECT_EQ(headers[name].asString(), "attachment; filename=\"r.zip\"");
        // Nothing is left beside it.
        size_t entries = 0;
        // Counts whatever is not the target itself, such as a partial file under another name.
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(target).parent_path()))
            entries += entry.path().filename() == "got.zip" ? 0 : 1;
        EXPECT_EQ(entries, 0u);
    }
}

TEST_F(PostCommandTest, AttachmentWithoutLocalPathStaysInMemory)
{
    // With no m_localPath the attachment has no file to go to; OF_KEEP_BUFFER decides whether its
    // bytes end in m_memory or in m_resultText.
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "kept in the buffer" : "moved to the text");
        EngineRun run;
        ftpWorkerMsg* job = PostJob(Route::Direct, "/attachment", "filename=r.zip",
                                    keep ? OF_PASSIVE | OF_KEEP_BUFFER : OF_PASSIVE);
        // A name already on the job must give way to the one in the reply.
        job->m_fileName = wxS("old name.bin");
        const size_t number = run.Add(job);
        ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
        job = run.Job(number);
        EXPECT_EQ(job->getOptions() & (OF_ATTACHMENT | OF_REPLY_IN_MEMORY), OF_REPLY_IN_MEMORY);
        EXPECT_EQ(job->m_fileName, wxS("r.zip"));
        if (keep)
        {
            ASSERT_TRUE(job->m_memory);
            // The explicit length copies just two bytes, so the buffer needs no terminating zero.
            EXPECT_EQ(std::string(job->m_memory->GetData(), 2), "PK");
            EXPECT_EQ(job->getSize(), static_cast<double>(job->m_memory->GetSize()));
        }
        else
        {
            EXPECT_TRUE(job->m_resultText.StartsWith(wxS("PK")));
        }
    }
}

TEST_F(PostCommandTest, InlineReplyWithLocalPathIsTextAndWritesNoFile)
{
    const std::string target = m_local.path() + "/inline.bin";
    EngineRun run;
    ftpWorkerMsg* job = PostJob(Route::Direct, "/inline");
    // A local path alone does not make a reply an attachment: this one is still delivered as text.
    job->m_localPath = wxString::FromUTF8(target);
    const size_t number = run.Add(job);
    ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
    EXPECT_EQ(run.Job(number)->m_resultText, wxS("inline reply\n"));
    EXPECT_FALSE(run.Job(number)->hasOption(OF_ATTACHMENT));
    EXPECT_FALSE(FileExists(target));
}

TEST_F(PostCommandTest, UnwritableAttachmentPathFailsTheJob)
{
    // A folder cannot be made below a plain file.
    const std::string blocker = m_local.write("plain.txt", "x");
    const std::string target = blocker + "/sub/r.zip";
    LogCapture log;
    EngineRun run;
    ftpWorkerMsg* job = PostJob(Route::Direct, "/attachment", "filename=r.zip");
    job->m_localPath = wxString::FromUTF8(target);
    const size_t number = run.Add(job);
    ASSERT_EQ(run.WaitFinal(number), ST_ERROR) << Describe(run.Job(number));
    EXPECT_TRUE(log.Contains("Failed to open file for writing attachment."));
    // The reply is marked as an attachment even though its file could not be opened.
    EXPECT_TRUE(run.Job(number)->hasOption(OF_ATTACHMENT));
    EXPECT_FALSE(FileExists(target));
}

TEST_F(PostCommandTest, JobWithoutFieldsFailsBeforeAnyRequest)
{
    EngineRun run;
    ftpWorkerMsg* job = PostJob(Route::Direct, "/echo");
    // The list is freed by hand because the job is about to lose its only pointer to it; the null
    // is the case under test.
    delete job->m_postFields;
    job->m_postFields = nullptr;
    const size_t number = run.Add(job);
    ASSERT_EQ(run.WaitFinal(number), ST_ERROR);
    EXPECT_TRUE(Recorded().empty()) << "a request went out";
}

TEST_F(PostCommandTest, ErrorStatusKeepsBodyAndStatus)
{
    for (const Route route : kRoutes)
    {
        SCOPED_TRACE(Label(route));
        EngineRun run;
        const size_t number = run.Add(PostJob(route, "/status/500"));
        // An HTTP error status is still a finished job: ST_DONE says only that a reply arrived,
        // and callers must look at m_httpStatus to see the 500.
        ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
        EXPECT_EQ(run.Job(number)->m_resultText, wxS("status 500\n"));
        EXPECT_EQ(run.Job(number)->m_httpStatus, 500);
    }
}

TEST_F(PostCommandTest, OddHeaderLinesAreReadWithinTheirLine)
{
    // Run without an engine because the parsed headers are read from the command object itself;
    // the unique_ptr owns the job instead.
    std::unique_ptr<ftpWorkerMsg> job(PostJob(Route::Direct, "/odd-headers"));
    FtpCurlInfo curl(nullptr);
    ftpWorkerCmdPost command(&curl);
    ASSERT_TRUE(RunDirect(command, *job)) << Describe(job.get());
    EXPECT_EQ(job->m_resultText, wxS("ok\n"));
    const HttpReplyHeaders& headers = command.GetReplyHeaders();
    EXPECT_EQ(headers.Get("content-type"), "text/plain");
    // Has shows that the header arrived, Get that its value is empty and took nothing from the
    // following line.
    EXPECT_TRUE(headers.Has("X-Empty"));
    EXPECT_EQ(headers.Get("X-Empty"), "");
    EXPECT_EQ(headers.Get("X-Bare-Lf"), "yes");
    // A value of 65536 characters has to come through whole.
    EXPECT_EQ(headers.Get("X-Big"), std::string(64 * 1024, 'a'));
    EXPECT_EQ(headers.StatusCode(), 200);
}

// A small body goes at once; a big one still waits for the server's go-ahead,
// so a server can refuse it before it is sent.
TEST_F(PostCommandTest, OnlyABigUploadWaitsForTheServersGoAhead)
{
    struct Case
    {
        int type;
        size_t bytes;
        // The Expect header the recorder should see; "" stands for none.
        const char* expect;
    };
    const Case cases[] = {{JT_PUT, 4000, ""},
                          {JT_PUTBUF, 4000, ""},
                          {JT_PUT, 0, ""},
                          {JT_PUT, 1024 * 1024, "100-continue"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + ", " + std::to_string(c.bytes) + " bytes");
        // Here the nonce is part of the path, and it also names the local file, so each pass
        // uploads its own.
        m_nonce = gf::test::uniqueName("put");
        const std::string body(c.bytes, 'a');
        EngineRun run;
        ftpWorkerMsg* job = NewJob(c.type, PR_HTTPS,
                                   wxString::FromUTF8("https://" + m_recorder.host + ":"
                                                      + std::to_string(m_recorder.port) + "/"
                                                      + m_nonce + "/"));
        job->m_fileName = wxS("up.txt");
        // JT_PUT sends the file at m_localPath, JT_PUTBUF the text held in m_resultText.
        if (c.type == JT_PUT)
            job->m_localPath = wxString::FromUTF8(m_local.write(m_nonce + ".txt", body));
        else
            job->m_resultText = wxString::FromUTF8(body);
        const size_t number = run.Add(job);
        ASSERT_EQ(run.WaitFinal(number), ST_DONE) << Describe(run.Job(number));
        const std::vector<Json::Value> seen = Recorded();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0]["method"].asString(), "PUT");
        // The empty file matters here: its length must be stated as "0", not left out.
        EXPECT_EQ(seen[0]["headers"]["content-length"].asString(), std::to_string(c.bytes));
        // The default turns a missing header into "", which matches the small cases.
        EXPECT_EQ(seen[0]["headers"].get("expect", "").asString(), c.expect);
        EXPECT_EQ(seen[0]["body"].asString().size(), c.bytes);
    }
}

} // namespace
} // namespace transfertest
