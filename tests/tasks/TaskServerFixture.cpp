/*
 * Shared ground for tests that run tasks against the servers of a test rig, one target per
 * parameter. The constructor hands the owner a record of the target; a test then makes a task with
 * NewTask, fills it in, passes it to Run, which waits for its end, and reads the result through
 * Task with the id Run returned.
 */
#include "TaskServerFixture.h"

#include <stdexcept>

#include "CommTaskerList.h"

namespace taskservers
{

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.key;
}

std::string TargetName(const ::testing::TestParamInfo<Target>& info)
{
    return info.param.key;
}

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

std::string Narrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

TaskServerTest::TaskServerTest()
    : m_rig(gf::test::RigConfig::load()), m_server(m_rig.server(GetParam().key)), m_run(m_owner)
{
    m_owner.SetServerRecord(Record());
    // The web server takes no login: the owner lets the record go as it is.
    m_owner.SetCredentialsAnswer(Web());
}

ServerInfo TaskServerTest::Record() const
{
    ServerInfo record;
    record.IDServer = 1;
    record.Protocol = GetParam().protocol;
    record.Url = m_rig.host();
    record.port = m_server.port;
    record.ServerUser = Web() ? std::string() : m_rig.user();
    record.ServerPass = Web() ? std::string() : m_rig.password();
    record.comment.clear();
    record.PassiveMode = true;
    return record;
}

wxString TaskServerTest::RemotePath(const std::string& relative) const
{
    std::string root = m_server.remoteRoot;
    if (GetParam().protocol == PR_SFTP)
        root = root.substr(1);
    // A root of "/srv" and the relative path "a" give "srv/a/" for SFTP and "/srv/a/" otherwise; a
    // bare "/" gives "a/". The SFTP root must not be empty, or substr(1) throws.
    if (root == "/")
        root.clear();
    return Utf8((root.empty() ? "" : root + "/") + relative + "/");
}

CommTaskerDat* TaskServerTest::NewTask(TaskType type)
{
    ServerInfo record = Record();
    CommTaskerDat* task = m_owner.CreateTaskDat(type, &record, nullptr, nullptr, -1);
    if (task)
        m_run.Watch(*task);
    return task;
}

FtpFileInfo TaskServerTest::Entry(const std::string& name, size_t size, bool folder)
{
    FtpFileInfo entry;
    entry.Init(Utf8(name), wxULongLongNative(size), wxDateTime::Now(), folder, false, -1, false);
    return entry;
}

long TaskServerTest::Run(CommTaskerDat* task)
{
    if (!m_owner.ExecTask(task))
    {
        wxString text;
        ADD_FAILURE() << "not started: " << m_owner.GetExecResult(&text) << " " << Narrow(text);
        // 0 stands for a task that did not start; the failure is already recorded.
        return 0;
    }
    const long id = m_owner.GetLastTaskId();
    EXPECT_TRUE(m_run.WaitEnd(id)) << "no end was notified";
    return id;
}

CommTaskerDat& TaskServerTest::Task(long id)
{
    CommTaskerDat* task = m_owner.GetList()->GetTask(id);
    // Throws because a reference cannot be null, and the exception ends the test.
    if (!task)
        throw std::runtime_error("task not listed");
    return *task;
}

}
