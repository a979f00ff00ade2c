// URL building and the percent-encoders of the command base, as tables.
#include <gtest/gtest.h>

#include "FtpLog.h"
#include "ftpWorkerCmdBase.h"

namespace
{

struct TextCase
{
    const char* input;     // UTF-8
    const char* expected;  // UTF-8
};

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string Bytes(const wxString& text)
{
    return std::string(text.utf8_str().data());
}

void ExpectTable(const char* name, wxString (*encode)(const wxString&), const TextCase* cases,
                 size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(Bytes(encode(U(cases[i].input))), cases[i].expected)
            << name << " row " << i << ": \"" << cases[i].input << "\"";
    }
}

TEST(UrlEncoding, PathKeepsLettersDigitsAndSeparatorsAndEncodesUtf8Bytes)
{
    static const TextCase cases[] = {
        {"a b-c.txt", "a%20b%2Dc.txt"},
        {"/dir/sub_x/~home/", "/dir/sub_x/~home/"},
        {"100%.txt", "100%25.txt"},
        {"a#b?c&d=e+f;g", "a%23b%3Fc%26d%3De%2Bf%3Bg"},
        {"user@host:x", "user%40host%3Ax"},
        {"\xC3\xA9.txt", "%C3%A9.txt"},                 // é: two UTF-8 bytes
        {"\xE4\xB8\xAD.txt", "%E4%B8%AD.txt"},          // 中: three
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},           // beyond the BMP: four
        {"tab\there", "tab%09here"},
        {"", ""},
    };
    ExpectTable("UrlEncodePath", &ftpWorkerCmdBase::UrlEncodePath, cases, std::size(cases));
}

TEST(UrlEncoding, TextKeepsOnlyUnreservedCharacters)
{
    static const TextCase cases[] = {
        {"a b", "a%20b"},
        {"\xC3\xA9", "%C3%A9"},
        {"A-z_0.9~", "A-z_0.9~"},
        {"a/b", "a%2Fb"},
    };
    ExpectTable("UrlEncodeText", &ftpWorkerCmdBase::UrlEncodeText, cases, std::size(cases));
}

TEST(UrlEncoding, CredentialEncodesWhatWouldEndTheUserInformation)
{
    static const TextCase cases[] = {
        {"me@example.com", "me%40example.com"},
        {"a:b/c", "a%3Ab%2Fc"},
        {"!#%?", "%21%23%25%3F"},
        {"p&+w-_.", "p&+w-_."},
        {"with blank", "with%20blank"},
        {"ctl\x01", "ctl%01"},
        {"p\xC3\xA4ss", "p%C3%A4ss"},
    };
    ExpectTable("UrlEncodeCredential", &ftpWorkerCmdBase::UrlEncodeCredential, cases,
                std::size(cases));
}

TEST(UrlEncoding, ComposeEncodesThePathOnceAndKeepsAuthorityAndQuery)
{
    struct Case
    {
        const char* url;
        const char* name;
        const char* expected;
    };
    static const Case cases[] = {
        // User information stays as its creator encoded it; the path is plain.
        {"ftp://u%40x:p%3Aw@127.0.0.1:21//srv/a b/", "f 1.txt",
         "ftp://u%40x:p%3Aw@127.0.0.1:21//srv/a%20b/f%201.txt"},
        {"sftp://u:p@127.0.0.1:22/~/www/", "", "sftp://u:p@127.0.0.1:22/~/www/"},
        // HTTP: the query is kept exactly once, after the name.
        {"https://h:1/api/x?a=1&b=%41/", "", "https://h:1/api/x?a=1&b=%41/"},
        {"http://h/dav/q/", "a?b#c.txt", "http://h/dav/q/a%3Fb%23c.txt"},
        // Other schemes have no query: "?" belongs to the path.
        {"ftp://h//x?y/", "", "ftp://h//x%3Fy/"},
        // An "@" in a folder is a folder's, not the end of a login.
        {"sftp://u:p@h/tmp/a@b/", "n", "sftp://u:p@h/tmp/a%40b/n"},
        {"http://h", "", "http://h"},
        {"http://h", "n", "http://h/n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(Bytes(ftpWorkerCmdBase::ComposeUrl(U(cases[i].url), U(cases[i].name))),
                  cases[i].expected)
            << "row " << i;
    }
}

TEST(UrlEncoding, UrlPathIsWhatFollowsTheAuthority)
{
    EXPECT_EQ(ftpWorkerCmdBase::UrlPath(wxS("sftp://u:p@h:2222/~/www/")), wxS("/~/www/"));
    EXPECT_EQ(ftpWorkerCmdBase::UrlPath(wxS("sftp://u:p@h:2222//tmp/a@b/")), wxS("//tmp/a@b/"));
    EXPECT_EQ(ftpWorkerCmdBase::UrlPath(wxS("https://h/x?q=1/")), wxS("/x"));
    EXPECT_EQ(ftpWorkerCmdBase::UrlPath(wxS("sftp://h")), wxString());
}

TEST(UrlEncoding, MaskHidesTheUserInformationOnly)
{
    static const TextCase cases[] = {
        {"ftp://user:secret@127.0.0.1:21//x/", "ftp://***:***@127.0.0.1:21//x/"},
        // Without a login the host goes too: nothing else identifies it.
        {"http://127.0.0.1:8080/a/", "http://***:***"},
        // An encoded "@" of a path never counts; a raw one after the host neither.
        {"http://h/a@b/", "http://***:***"},
        {"sftp://u%40x:p@h/", "sftp://***:***@h/"},
        // A raw "@" or a blank in a password leaves nothing of it behind.
        {"ftp://u:p@ss@h:21/x/", "ftp://***:***@h:21/x/"},
        {"ftp://u:a b@h/", "ftp://***:***@h/"},
        {"https://u:p@h?q=@x", "https://***:***@h?q=@x"},
    };
    ExpectTable("MaskCredentials", &ftpWorkerCmdBase::MaskCredentials, cases, std::size(cases));
}

TEST(UrlEncoding, EveryUrlWithALoginInATextIsMasked)
{
    static const TextCase cases[] = {
        {"refused ftp://u:secret@127.0.0.1:21//x/a b.txt.",
         "refused ftp://***:***@127.0.0.1:21//x/a b.txt."},
        {"of sftp://u:p@h/a and https://v:q@h2:8443/b?c",
         "of sftp://***:***@h/a and https://***:***@h2:8443/b?c"},
        {"\"http://u:a b@h/\" then", "\"http://***:***@h/\" then"},
        // What names no login stays as it was, "@" of a path included.
        {"folder http://h/a@b/ is empty", "folder http://h/a@b/ is empty"},
        {"ftp://***:***@h/x", "ftp://***:***@h/x"},
        {"no url at all: a@b", "no url at all: a@b"},
        {"line one ftp://h\nuser@two", "line one ftp://h\nuser@two"},
        {"://u:p@h/", "://***:***@h/"},
        {"", ""},
    };
    ExpectTable("FtpMaskUrls", &FtpMaskUrls, cases, std::size(cases));
}

TEST(UrlEncoding, SftpQuotingEscapesAndRefusesLineBreaks)
{
    wxString quoted;
    ASSERT_TRUE(ftpWorkerCmdBase::QuoteSftpPath(U("/a \"b\"\\c/\xC3\xA9"), &quoted));
    EXPECT_EQ(Bytes(quoted), "\"/a \\\"b\\\"\\\\c/\xC3\xA9\"");
    const wxString bad[] = {wxS("a\rb"), wxS("a\nb"), wxString(wxS("a\0b"), 3)};
    for (const wxString& path : bad)
        EXPECT_FALSE(ftpWorkerCmdBase::QuoteSftpPath(path, &quoted));
}

} // namespace
