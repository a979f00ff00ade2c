// A zip task deleted while its folder walk runs on the engine's worker: the
// walk goes on telling the archive of folders it has listed, and file jobs
// it queued may still run. They must find a closed archive, not freed
// memory, and leave nothing on disk. Built into the sanitizer tree and the
// ThreadSanitizer tree alike.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "TaskServerFixture.h"
#include "TempFolder.h"
#include "TransferRig.h"
#include "ZipArchiveCheck.h"

using namespace transfertest;
using taskservers::Target;

namespace
{
const Target kZipConcurrencyTargets[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}};

class TaskZipDelete : public taskservers::TaskServerTest
{
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskZipDelete, ::testing::ValuesIn(kZipConcurrencyTargets),
                         taskservers::TargetName);

// A tree of many small folders keeps the walk busy listing; the deletion
// lands at several points of it. The owner's shutdown at the end (manager,
// then engine) comes while closed archives may still be named by jobs.
TEST_P(TaskZipDelete, DeletingTheTaskMidWalkClosesTheArchiveAndLeavesNothing)
{
    ServerFolder docs(m_server, "tasks-zip-delete");
    docs.makeFolder("top");
    for (int i = 0; i < 12; ++i)
    {
        const std::string folder = "top/d" + std::to_string(i);
        docs.makeFolder(folder);
        docs.write(folder + "/f.txt", "file " + std::to_string(i));
    }
    FtpWorkerEngine* engine = m_owner.GetFtpEngine();
    LogCapture log;
    for (const int delayMs : {0, 30, 120, 300})
    {
        SCOPED_TRACE("delete after " + std::to_string(delayMs) + " ms");
        gf::test::TempFolder local("gf-zip-delete");
        CommTaskerDat* task = NewTask(TT_GETZIP);
        ASSERT_NE(task, nullptr);
        task->GetFileInfoList().push_back(Entry("top", 0, true));
        task->SetRemote(RemotePath(docs.name()), wxString());
        task->SetLocal(taskservers::Utf8(local.path()), wxS("docs.zip"));
        ASSERT_TRUE(m_owner.ExecTask(task));
        const long id = m_owner.GetLastTaskId();
        ASSERT_TRUE(m_run.WaitFirst(id)) << "the walk never started";
        // How far the walk has got when the delete comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const size_t heard = m_run.Notes(id).size();
        m_owner.GetList()->Delete(id);
        // The temporary file goes with the deletion, before the walk ends.
        EXPECT_TRUE(ziptest::FolderNames(local.path()).empty());

        // Until the walk and what it queued are over.
        ASSERT_TRUE(m_owner.WaitEngineIdle(std::chrono::seconds(30))) << "the deleted walk went on";
        EXPECT_EQ(engine->GetJobQueueCount(false), 0);
        EXPECT_TRUE(ziptest::FolderNames(local.path()).empty());
        EXPECT_EQ(m_run.Notes(id).size(), heard) << "a deleted task was heard";
    }
    EXPECT_FALSE(log.Contains(m_rig.password()));
}

} // namespace
