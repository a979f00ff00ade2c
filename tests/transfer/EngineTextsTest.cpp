// User texts of transfer results and protocols.
#include <string>

#include <gtest/gtest.h>

#include "FtpWorkerEngine.h"
#include "TransferTestSupport.h"

using transfertest::LogCapture;

namespace
{

TEST(ErrorMessage, TextOfTheCodeThenTheCodeInBrackets)
{
    static const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {28, "Sorry, the action you are trying to complete has timed out. [28]"},
        {0, "An unexpected error occurred: 0. [0]"},
        {-1, "An unexpected error occurred: -1. [-1]"},
        {68, "An unexpected error occurred: 68. [68]"},
        {70, "An unexpected error occurred: 70. [70]"},
        {78, "An unexpected error occurred: 78. [78]"},
        {80, "An unexpected error occurred: 80. [80]"},
        {4, " [4]"},
        {10, " [10]"},
        {24, " [24]"},
        {44, " [44]"},
        {46, " [46]"},
        {50, " [50]"},
        {12, "The Program sent the username to your server, but received an abnormal response. "
             "If this problem persists, contact the server administrator. [12]"},
        {30, "The  server returned and error on the PORT command. Check the settings for this "
             "server and try again using PASSIVE FTP mode. [30]"},
        {34, "An error occurred that was probably caused by an internal mix-up. Please restart "
             "Marrowgate and try again. [34]"},
        {60, "The certificate for this server cannot be authenticated, which may make your "
             "connection less secure. You can allow \"insecure\" certificates for this server in "
             "the My Servers window. [60]"},
        {67, "The remote server denied login. Your username and/or password is not correct, or "
             "attempting more concurrent connections than the server allows. [67]"},
        {79, "An unspecified error occurred during the SSH session. Restart the program and try "
             "again. [79]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FtpWorkerEngine::ErrorMessage(c.code).utf8_string(), c.text) << "code " << c.code;
}

TEST(ErrorMessage, EveryCodeFrom1To67HasItsOwnTextUnlessItHasNone)
{
    for (int code = 1; code <= 67; ++code)
    {
        const std::string text = FtpWorkerEngine::ErrorMessage(code).utf8_string();
        const std::string tail = " [" + std::to_string(code) + "]";
        ASSERT_GE(text.size(), tail.size()) << "code " << code;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "code " << code;
        EXPECT_EQ(text.find("unexpected error"), std::string::npos) << "code " << code;
    }
}

TEST(ErrorMessage, EveryCallForAFailureLogsOneErrorLineAndSuccessNone)
{
    LogCapture log;
    FtpWorkerEngine::ErrorMessage(0);
    FtpWorkerEngine::ErrorMessage(28);
    FtpWorkerEngine::ErrorMessage(4);
    EXPECT_EQ(log.Count("Error: "), 2u);
    EXPECT_EQ(log.Count("Message to user"), 2u);
    EXPECT_EQ(log.Count("occurred: 0."), 0u);
    EXPECT_EQ(log.Count("Message to user: \" [4]\"."), 1u);
}

TEST(Protocols, SchemesAndDescriptions)
{
    static const struct
    {
        int protocol;
        const char* scheme;
        const char* description;
    } cases[] = {
        {PR_FTP, "ftp", "FTP"},
        {PR_SFTP, "sftp", "SFTP over SSH, standard port is 22"},
        {PR_FTPS_IMPLICIT, "ftps", "FTPS over TSL/SSL (implicit encryption)"},
        {PR_FTPS_EXPLICIT_SSL, "ftp", "FTPS over SSL (explicit encryption)"},
        {PR_FTPS_EXPLICIT_TLS, "ftp", "FTPS over TLS (explicit encryption)"},
        {PR_HTTP, "http", "HTTP, standard port is 80"},
        {PR_HTTPS, "https", "HTTPS, standard port is 443"},
        {PR_KORVO, "", "Quillfern Korvo"},
        {8, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases)
    {
        const EFtpWorkerProtocols protocol = static_cast<EFtpWorkerProtocols>(c.protocol);
        EXPECT_EQ(FtpWorkerEngine::GetProtocolStrForURL(protocol).utf8_string(), c.scheme) << c.protocol;
        EXPECT_EQ(FtpWorkerEngine::GetProtocolDescription(protocol).utf8_string(), c.description)
            << c.protocol;
    }
}

} // namespace
