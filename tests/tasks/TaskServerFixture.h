#ifndef GF_TESTS_TASKS_TASKSERVERFIXTURE_H
#define GF_TESTS_TASKS_TASKSERVERFIXTURE_H

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "CommTaskerDat.h"
#include "RigConfig.h"
#include "RigCurl.h"
#include "TaskRun.h"
#include "TestCommTasker.h"

namespace taskservers
{

// A server of the rig and the protocol a task's record names it with.
struct Target
{
    const char* key;
    EFtpWorkerProtocols protocol;
};

void PrintTo(const Target& target, std::ostream* out);
std::string TargetName(const ::testing::TestParamInfo<Target>& info);

wxString Utf8(const std::string& text);
std::string Narrow(const wxString& text);

// The test owner with a record of one rig server (id 1), a recorder of
// what its tasks tell, and a local scratch folder.
class TaskServerTest : public ::testing::TestWithParam<Target>
{
protected:
    TaskServerTest();

    bool Web() const { return GetParam().protocol == PR_HTTP; }
    ServerInfo Record() const;
    // A folder below the server's data root as a task names it: FTP from
    // the host's "/", SFTP by the path, the web server from its root. Ends
    // with "/".
    wxString RemotePath(const std::string& relative) const;
    // A task of the owner for the record, watched by the recorder.
    CommTaskerDat* NewTask(TaskType type);
    // A list entry.
    static FtpFileInfo Entry(const std::string& name, size_t size, bool folder = false);
    // Runs a task to its end; its id, or 0 (and a failure) when it did not
    // start.
    long Run(CommTaskerDat* task);
    // A listed task; call with the owner's mutex held.
    CommTaskerDat& Task(long id);

    gf::test::RigConfig m_rig;
    const gf::test::RigServer& m_server;
    TestCommTasker m_owner;
    TaskRun m_run;
    gf::test::ScratchDir m_local;
};

}

#endif
