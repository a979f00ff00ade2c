// Reply headers as libcurl hands them over line by line, and what the
// HTTP commands read from them.
#include <gtest/gtest.h>

#include "HttpReplyHeaders.h"
#include "ftpWorkerCmdBaseHttp.h"

namespace
{

void Feed(HttpReplyHeaders& headers, const std::string& line)
{
    // A copy without a terminator: the reader must stay within the line.
    std::vector<char> bytes(line.begin(), line.end());
    headers.AddLine(bytes.data(), bytes.size());
}

TEST(HttpReplyHeaders, ValuesAreTrimmedWithinTheirLine)
{
    struct Case
    {
        std::string line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Content-Type: text/html\r\n", "Content-Type", "text/html"},
        {"Content-Type:text/html\r\n", "Content-Type", "text/html"},
        {"X-Tabbed:\t a b \t\r\n", "X-Tabbed", "a b"},
        {"X-Bare-Lf: yes\n", "X-Bare-Lf", "yes"},
        {"X-Empty:\r\n", "X-Empty", ""},
        {"X-Empty2:", "X-Empty2", ""},
        {"X-Colons: a:b:c\r\n", "X-Colons", "a:b:c"},
        {"X-Big: " + std::string(64 * 1024, 'a') + "\r\n", "X-Big", nullptr},
    };
    for (const Case& c : cases)
    {
        HttpReplyHeaders headers;
        Feed(headers, c.line);
        ASSERT_TRUE(headers.Has(c.name)) << c.line.substr(0, 40);
        const std::string expected = c.value != nullptr ? c.value : std::string(64 * 1024, 'a');
        EXPECT_EQ(headers.Get(c.name), expected) << c.line.substr(0, 40);
    }
}

TEST(HttpReplyHeaders, StatusAndEmptyLinesStoreNoHeader)
{
    HttpReplyHeaders headers;
    for (const char* line : {"HTTP/1.1 404 Not Found\r\n", "\r\n", "\n", "", ": no name\r\n",
                             "no colon at all\r\n"})
        Feed(headers, line);
    EXPECT_TRUE(headers.empty());
    EXPECT_EQ(headers.StatusCode(), 404);
    EXPECT_EQ(headers.StatusReason(), "Not Found");
    Feed(headers, "HTTP/2 500 \r\n");  // HTTP/2: no reason phrase
    EXPECT_EQ(headers.StatusCode(), 500);
    EXPECT_EQ(headers.StatusReason(), "");
}

TEST(HttpReplyHeaders, NamesIgnoreCaseAndTheLaterValueWins)
{
    HttpReplyHeaders headers;
    Feed(headers, "HTTP/1.1 302 Found\r\n");
    Feed(headers, "Location: /first\r\n");
    Feed(headers, "\r\n");
    Feed(headers, "HTTP/2 200\r\n");
    Feed(headers, "location: /second\r\n");
    EXPECT_EQ(headers.Get("LOCATION"), "/second");
    EXPECT_EQ(headers.All().size(), 1u);
    EXPECT_EQ(headers.StatusCode(), 200);
}

TEST(HttpReplyHeaders, AttachmentFileNameFromTheDisposition)
{
    struct Case
    {
        const char* disposition;
        const char* name;
    };
    const Case cases[] = {
        {"attachment; filename=\"r.zip\"", "r.zip"},
        {"attachment; name=\"field\"; filename=\"r.zip\"", "r.zip"},
        {"attachment; filename=\"open", "open"},
        {"attachment; \"quoted\"", "quoted"},
        {"attachment", "attachment"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ftpWorkerCmdBaseHttp::AttachmentFileName(c.disposition), c.name) << c.disposition;
}

TEST(HttpReplyHeaders, StandardReasonsForStatusesWithoutOne)
{
    EXPECT_EQ(ftpWorkerCmdBaseHttp::StandardReason(404), "Not Found");
    EXPECT_EQ(ftpWorkerCmdBaseHttp::StandardReason(500), "Internal Server Error");
    EXPECT_EQ(ftpWorkerCmdBaseHttp::StandardReason(499), "");
}

} // namespace
