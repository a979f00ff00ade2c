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
#include "RigConfig.h"
#include "TempFolder.h"
#include "TransferRig.h"
#include "ZipArchiveCheck.h"
#include "ZipTaskRig.h"

using namespace transfertest;
using gf::test::RigConfig;
using ziptest::ZipTarget;

namespace
{
using Clock = std::chrono::steady_clock;

const ZipTarget kTargets[] = {{"vsftpd", PR_FTP}, {"sshd", PR_SFTP}};

class TaskZipDelete : public ::testing::TestWithParam<ZipTarget>
{
protected:
    TaskZipDelete() : m_rigConfig(RigConfig::load()) {}

    RigConfig m_rigConfig;
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskZipDelete, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<ZipTarget>& info) {
                             return std::string(info.param.key);
                         });

// A tree of many small folders keeps the walk busy listing; the deletion
// lands at several points of it.
TEST_P(TaskZipDelete, DeletingTheTaskMidWalkClosesTheArchiveAndLeavesNothing)
{
    ServerFolder docs(ziptest::ZipTaskRig(m_rigConfig, GetParam()).Server(), "tasks-zip-delete");
    docs.makeFolder("top");
    for (int i = 0; i < 12; ++i)
    {
        const std::string folder = "top/d" + std::to_string(i);
        docs.makeFolder(folder);
        docs.write(folder + "/f.txt", "file " + std::to_string(i));
    }
    for (const int delayMs : {0, 30, 120, 300})
    {
        SCOPED_TRACE("delete after " + std::to_string(delayMs) + " ms");
        gf::test::TempFolder local("gf-zip-delete");
        ziptest::ZipTaskRig rig(m_rigConfig, GetParam());
        CommTaskerDat* task = rig.NewTask(docs.name(), {{"top/", 0}}, local.path(), "docs.zip");
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(rig.Owner().ExecTask(task));
        const long id = rig.Owner().GetLastTaskId();
        const auto began = Clock::now();
        while (rig.Run().Notes(id).empty() && Clock::now() - began < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(rig.Run().Notes(id).empty()) << "the walk never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const size_t heard = rig.Run().Notes(id).size();
        rig.Owner().GetList()->Delete(id);
        // The temporary file goes with the deletion, before the walk ends.
        EXPECT_TRUE(ziptest::FolderNames(local.path()).empty());

        // Until the walk and what it queued are over.
        FtpWorkerEngine* engine = rig.Owner().GetFtpEngine();
        for (int i = 0; i < 3000 && engine->GetJobQueueCount(false) + engine->GetActiveJobCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(engine->GetJobQueueCount(false) + engine->GetActiveJobCount(), 0);
        EXPECT_TRUE(ziptest::FolderNames(local.path()).empty());
        EXPECT_EQ(rig.Run().Notes(id).size(), heard) << "a deleted task was heard";
        // The owner's shutdown: manager, then engine; the closed archive
        // outlives both.
        rig.Owner().Stop();
    }
}

} // namespace
