// A program without "cacert.pem" beside it: the missing bundle is logged
// and the rig's certificate is not trusted.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "FtpWorkerEngine.h"
#include "TransferRig.h"

namespace transfertest
{
namespace
{

// Runs web GET jobs with no CA bundle next to the test program and checks both the job's result
// and the captured log. Each test works out the path where the bundle would lie and expects that
// very path in the log message. An https URL must end in a verification error, while plain HTTP
// succeeds without the message.
TEST(NoCaBundle, SecuredTransferLogsTheMissingBundleAndFailsVerification)
{
    const gf::test::RigConfig rig = gf::test::RigConfig::load();
    const gf::test::RigServer& nginx = rig.server("nginx");
    wxFileName bundle(wxStandardPaths::Get().GetExecutablePath());
    bundle.SetFullName(wxS("cacert.pem"));
    // A precondition, not a result: with a bundle in place the log message expected below would
    // not be due.
    ASSERT_FALSE(bundle.Exists()) << "this suite must run without a bundle beside it";

    // Declared before the engine, so it is capturing when the engine starts and is destroyed after
    // it.
    LogCapture log;
    EngineRun run;
    const size_t job = run.Add(NewJob(JT_HTTPGET, PR_HTTPS,
                                      GetUrl(nginx, "a.txt",
                                                nginx.extraInt("https_port"), "https")));
    ASSERT_EQ(run.WaitFinal(job), ST_ERROR);
    EXPECT_EQ(run.Job(job)->m_resultText, FtpWorkerEngine::ErrorMessage(60));
    const std::string expected =
        "CA Certificate bundle not found at: " + std::string(bundle.GetFullPath().utf8_str());
    EXPECT_TRUE(log.Contains(expected)) << expected;
}

TEST(NoCaBundle, WebProtocolNeedsTheBundleOnlyOverHttps)
{
    const gf::test::RigConfig rig = gf::test::RigConfig::load();
    const gf::test::RigServer& nginx = rig.server("nginx");
    wxFileName bundle(wxStandardPaths::Get().GetExecutablePath());
    bundle.SetFullName(wxS("cacert.pem"));
    const std::string missing =
        "CA Certificate bundle not found at: " + std::string(bundle.GetFullPath().utf8_str());
    {
        // Lives in its own block, so this capture and engine are gone before the https half sets
        // up its own.
        LogCapture log;
        EngineRun run;
        const size_t job = run.Add(NewJob(JT_HTTPGET, PR_HTTP, GetUrl(nginx, "a.txt", nginx.port, "http")));
        EXPECT_EQ(run.WaitFinal(job), ST_DONE) << run.Job(job)->m_resultText;
        EXPECT_FALSE(log.Contains(missing));
    }
    LogCapture log;
    EngineRun run;
    // The protocol stays PR_HTTP and only the URL says https: the scheme alone must be enough to
    // require the bundle.
    const size_t job = run.Add(NewJob(JT_HTTPGET, PR_HTTP,
                                      GetUrl(nginx, "a.txt", nginx.extraInt("https_port"), "https")));
    ASSERT_EQ(run.WaitFinal(job), ST_ERROR);
    EXPECT_EQ(run.Job(job)->m_resultText, FtpWorkerEngine::ErrorMessage(60));
    EXPECT_TRUE(log.Contains(missing)) << missing;
}

} // namespace
} // namespace transfertest
