// The task manager and the task record without a server: the factory, the
// start checks, ids, texts and the bookkeeping that needs no transfer.

#include <gtest/gtest.h>

#include "CommTaskerDat.h"
#include "CommTaskerDat_PUTFILE.h"
#include "CommTaskerDat_PUTFILES.h"
#include "CommTaskerDat_RDIR.h"
#include "CommTaskerList.h"
#include "TestCommTasker.h"

namespace
{
ServerInfo FtpRecord(int id = 3)
{
    ServerInfo server;
    server.IDServer = id;
    server.Protocol = PR_FTP;
    server.Url = "127.0.0.1";
    server.port = 21;
    server.ServerUser = "user";
    server.ServerPass = "secret";
    server.comment.clear();
    return server;
}

ServerInfo KorvoRecord()
{
    ServerInfo server = FtpRecord(4);
    server.Protocol = PR_KORVO;
    return server;
}

const wxString kNotAvailable = wxS("The operation you selected is not available in this context.");
}

TEST(TaskFactory, TypesWithoutAKindAreRefusedWithTheNotice)
{
    struct Case
    {
        int type;
        bool korvo;
    };
    static const Case cases[] = {{2, false}, {6, false}, {7, false}, {8, false}, {16, false},
                                 {20, false}, {-1, false}, {10, false}, {3, true},  {18, true},
                                 {2, true},  {-1, true}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        TestCommTasker owner;
        ServerInfo server = cases[i].korvo ? KorvoRecord() : FtpRecord();
        CommTaskerDat* task = owner.CreateTaskDat(static_cast<TaskType>(cases[i].type), &server,
                                                  nullptr, nullptr, -1);
        EXPECT_EQ(task, nullptr) << "case " << i << " type " << cases[i].type;
        delete task;
        const auto messages = owner.Messages();
        EXPECT_TRUE(messages.empty()) << "case " << i << ": plain notices go to the log only";
    }
}

TEST(TaskFactory, PlainKindsCarryServerOptionsAndTransferType)
{
    TestCommTasker owner;
    ServerInfo server = FtpRecord(7);
    struct Case
    {
        TaskType type;
        TaskType stored;
    };
    static const Case cases[] = {{TT_RDIR, TT_RDIR},
                                 {TT_PUTFILES, TT_PUTFILES},
                                 {TT_PUTFILE, TT_PUTFILE},
                                 {TT_PUTBUF, TT_PUTFILE}};
    for (const Case& c : cases)
    {
        std::unique_ptr<CommTaskerDat> task(owner.CreateTaskDat(c.type, &server, nullptr, nullptr, 5));
        ASSERT_NE(task, nullptr) << c.type;
        EXPECT_EQ(task->GetTaskType(), c.stored);
        EXPECT_EQ(task->GetServerId(), 7);
        EXPECT_EQ(task->GetServerSelector(), 5);
        EXPECT_EQ(task->GetFtpOptionFlags(), OF_AUTO_PASSIVE);
        EXPECT_EQ(task->GetTransferType(), TT_AUTO);
        EXPECT_EQ(task->GetState(), ST_PAUSED);
    }
}
