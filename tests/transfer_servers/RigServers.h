#ifndef GF_TESTS_TRANSFER_SERVERS_RIGSERVERS_H
#define GF_TESTS_TRANSFER_SERVERS_RIGSERVERS_H

#include <ostream>
#include <string>

#include "FtpWorkerDefs.h"

namespace transfertest
{

// One way to reach a rig server: its key, the protocol of the jobs, and
// for a second scheme on the same server its scheme and the rig.json extra
// that holds its port.
struct FileServer
{
    const char* key;
    EFtpWorkerProtocols protocol;
    const char* scheme = nullptr;
    const char* portExtra = nullptr;
    bool web() const { return protocol == PR_HTTP || protocol == PR_HTTPS; }
    std::string label() const
    {
        return std::string(key) + (scheme != nullptr ? std::string("/") + scheme : "");
    }
};

// How a test parameter shows in test names and failures.
inline void PrintTo(const FileServer& server, std::ostream* out)
{
    *out << server.label();
}

// Every FTP server of the rig and sshd.
inline const FileServer kFtpAndSftpServers[6] = {
    {"vsftpd", PR_FTP},  {"vsftpd_ftpes", PR_FTPS_EXPLICIT_TLS}, {"vsftpd_ftps", PR_FTPS_IMPLICIT},
    {"proftpd", PR_FTP}, {"pureftpd", PR_FTP},                   {"sshd", PR_SFTP},
};

// The same, plus nginx over HTTP and HTTPS.
inline const FileServer kDownloadServers[8] = {
    kFtpAndSftpServers[0], kFtpAndSftpServers[1], kFtpAndSftpServers[2],
    kFtpAndSftpServers[3], kFtpAndSftpServers[4], kFtpAndSftpServers[5],
    {"nginx", PR_HTTP},    {"nginx", PR_HTTPS, "https", "https_port"},
};

// Names every command must carry through (blanks and UTF-8), and a folder
// name of the same kind.
inline const char* const kPlainNames[3] = {"a b.txt", "\xC3\xA9.txt", "c d \xC3\xA9.txt"};
inline const char kNamesFolder[] = "my folder \xC3\xA9";

} // namespace transfertest

#endif
