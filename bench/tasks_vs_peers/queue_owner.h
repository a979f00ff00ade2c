#pragma once

// The test owner of the task queue (one stored server, one engine worker
// made on first use, credentials complete), with the manager's route of
// engine reports open to the benchmarks.

#include <cstddef>
#include <string>

#include "FtpWorkerDefs.h"
#include "ServerInfo.h"
#include "TestCommTasker.h"

namespace gf::bench {

class QueueOwner : public TestCommTasker
{
public:
    explicit QueueOwner(const ServerInfo& server)
    {
        SetServerRecord(server);
        m_server = server;
    }

    ServerInfo* Server() { return &m_server; }

    // An engine report of a job as the engine's callback gives it, but
    // without the throttle of progress reports.
    void Report(size_t job) { RouteJobReport(job, false); }

private:
    ServerInfo m_server;
};

// A plain FTP server record on 127.0.0.1 with passive mode on.
inline ServerInfo FtpServerRecord(int port, const std::string& user, const std::string& password)
{
    ServerInfo server;
    server.IDServer = 1;
    server.ServerName = "bench";
    server.Url = "127.0.0.1";
    server.ServerUser = user;
    server.ServerPass = password;
    server.Protocol = PR_FTP;
    server.port = port;
    server.PassiveMode = true;
    server.comment.clear();
    return server;
}

}  // namespace gf::bench
