#ifndef GF_TESTS_TASKS_ZIPTASKRIG_H
#define GF_TESTS_TASKS_ZIPTASKRIG_H

#include <ostream>
#include <string>
#include <vector>

#include "CommTaskerDat.h"
#include "RigConfig.h"
#include "TaskRun.h"
#include "TestCommTasker.h"

namespace ziptest
{

struct ZipTarget
{
    const char* key;
    EFtpWorkerProtocols protocol;
};

inline void PrintTo(const ZipTarget& target, std::ostream* out)
{
    *out << target.key;
}

// A selected entry: a name ending in "/" is a folder.
struct ZipSelection
{
    std::string name;
    size_t size = 0;
};

// A zip task against one of the rig's file servers, for the test owner.
class ZipTaskRig
{
public:
    ZipTaskRig(const gf::test::RigConfig& rig, const ZipTarget& target);

    ServerInfo Record() const;
    // The task's remote path of a folder below the server's data root.
    wxString RemotePath(const std::string& relative) const;
    // A watched zip task of the entries below remote, into localFolder/archive.
    CommTaskerDat* NewTask(const std::string& remote, const std::vector<ZipSelection>& entries,
                           const std::string& localFolder, const std::string& archive);

    const gf::test::RigServer& Server() const { return m_server; }
    TestCommTasker& Owner() { return m_owner; }
    TaskRun& Run() { return m_run; }

private:
    const gf::test::RigConfig& m_rig;
    const gf::test::RigServer& m_server;
    ZipTarget m_target;
    TestCommTasker m_owner;
    TaskRun m_run;
};

} // namespace ziptest

#endif
