#ifndef GF_TESTS_TRANSFER_SERVERS_REMOTECOMMANDRIG_H
#define GF_TESTS_TRANSFER_SERVERS_REMOTECOMMANDRIG_H

#include <string>

#include <gtest/gtest.h>

#include "RigServers.h"
#include "TransferRig.h"

namespace transfertest
{

// The lines of one client connection in a stub's transcript: the
// connection whose first line holds marker.
inline std::string ConnectionLines(const std::string& transcript, const std::string& marker)
{
    const size_t hit = transcript.find(marker);
    if (hit == std::string::npos)
        return std::string();
    const size_t lineStart = transcript.rfind('\n', hit) + 1;
    const size_t client = transcript.find(" 127.0.0.1:", lineStart);
    const size_t clientEnd = transcript.find(' ', client + 1);
    const std::string tag = transcript.substr(client, clientEnd - client + 1);
    std::string lines;
    size_t start = 0;
    while (start < transcript.size())
    {
        size_t end = transcript.find('\n', start);
        if (end == std::string::npos)
            end = transcript.size();
        const std::string line = transcript.substr(start, end - start);
        if (line.find(tag) != std::string::npos)
            lines += line.substr(line.find(tag) + tag.size()) + "\n";
        start = end + 1;
    }
    return lines;
}

// Jobs of one test run through an engine, as the task queue runs them.
class RemoteCommandTest : public ::testing::Test
{
protected:
    RemoteCommandTest() : m_rig(gf::test::RigConfig::load()) {}

    const gf::test::RigServer& Server(const char* key) const { return m_rig.server(key); }

    // A job on a folder below the server's data root ("" for the root).
    ftpWorkerMsg* Job(int type, const FileServer& server, const std::string& folder,
                      const std::string& name, int options = OF_PASSIVE) const
    {
        ftpWorkerMsg* job =
            NewJob(type, server.protocol, FolderUrl(Server(server.key), folder, Login(m_rig)), options);
        job->m_fileName = wxString::FromUTF8(name);
        return job;
    }

    // Runs the job to its end; the record stays with the engine.
    ftpWorkerMsg* Run(ftpWorkerMsg* job)
    {
        const size_t number = m_run.Add(job);
        m_run.WaitFinal(number);
        return m_run.Job(number);
    }

    gf::test::RigConfig m_rig;
    EngineRun m_run;
};

} // namespace transfertest

#endif
