// Certificate checks of secured transfers: the bundle beside the program
// (here the rig's CA), a certificate for another name, insecure mode.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "FtpWorkerEngine.h"
#include "TransferRig.h"

namespace transfertest
{
namespace
{

using gf::test::RigConfig;

// Checks whom the engine trusts over HTTPS: one test compares the certificate bundle beside the
// program with the rig's own CA, the other fetches a page from nginx ports with different
// certificates. RealPath follows links, so two paths to one file compare equal, and gives an empty
// string when the path can't be resolved. The fetches go through Get, which runs one job to its
// end and returns its state and text.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

class TlsTest : public ::testing::Test
{
protected:
    TlsTest() : m_rig(RigConfig::load()), m_nginx(m_rig.server("nginx")) {}

    // A GET of the seeded a.txt over HTTPS on one of nginx's ports.
    int Get(const char* portKey, int options, wxString* text, EFtpWorkerProtocols protocol = PR_HTTPS)
    {
        EngineRun run;
        const size_t job = run.Add(NewJob(JT_HTTPGET, protocol,
                                          GetUrl(m_nginx, "a.txt",
                                                    m_nginx.extraInt(portKey), "https"),
                                          options));
        // The text is copied out before returning, because the job is reached through run, which
        // ends with this function.
        const int state = run.WaitFinal(job);
        *text = run.Job(job)->m_resultText;
        return state;
    }

    // Must stay declared before m_nginx: members are initialised in this order, and m_nginx is
    // taken from m_rig.
    RigConfig m_rig;
    const gf::test::RigServer& m_nginx;
};

TEST_F(TlsTest, BundleBesideTheProgramIsTheRigsCa)
{
    wxFileName bundle(wxStandardPaths::Get().GetExecutablePath());
    bundle.SetFullName(wxS("cacert.pem"));
    const std::string path(bundle.GetFullPath().utf8_str());
    // Needed before the comparison, since two paths that both fail to resolve would give equal
    // empty strings.
    ASSERT_FALSE(RealPath(path).empty()) << path << " is missing";
    EXPECT_EQ(RealPath(path), RealPath(m_rig.caFile()))
        << path << " must link to the rig's CA: rebuild after changing GF_RIG_DIR";
}

TEST_F(TlsTest, CertificateChecksFollowTheInsecureSwitch)
{
    const wxString good = wxString::FromUTF8(ReadBytes(m_nginx.root + "/a.txt"));
    struct Case
    {
        const char* label;
        const char* portKey;
        int options;
        bool works;
        // Protocol 5 is any web server; the https scheme makes it secured.
        EFtpWorkerProtocols protocol = PR_HTTPS;
    };
    // The insecure rows reuse the ports that fail without the switch, so the option alone makes
    // the difference.
    const Case cases[] = {
        {"trusted", "https_port", OF_PASSIVE, true},
        {"other name", "name_mismatch_port", OF_PASSIVE, false},
        {"other name, insecure", "name_mismatch_port", OF_PASSIVE | OF_INSECURE_SSL, true},
        {"unknown issuer", "unknown_issuer_port", OF_PASSIVE, false},
        {"unknown issuer, insecure", "unknown_issuer_port", OF_PASSIVE | OF_INSECURE_SSL, true},
        {"web protocol, trusted", "https_port", OF_PASSIVE, true, PR_HTTP},
        {"web protocol, other name", "name_mismatch_port", OF_PASSIVE, false, PR_HTTP},
        {"web protocol, unknown issuer", "unknown_issuer_port", OF_PASSIVE, false, PR_HTTP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        wxString text;
        const int state = Get(c.portKey, c.options, &text, c.protocol);
        if (c.works)
        {
            EXPECT_EQ(state, ST_DONE) << text;
            EXPECT_EQ(text, good);
        }
        else
        {
            EXPECT_EQ(state, ST_ERROR);
            // 60 is libcurl's code for a failed check of the peer's certificate; a wrong name and
            // an unknown issuer both end with it.
            EXPECT_EQ(text, FtpWorkerEngine::ErrorMessage(60));
        }
    }
}

} // namespace
} // namespace transfertest
