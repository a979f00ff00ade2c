#include "FtpJobTypeTable.h"

#include <memory>

#include "ftpWorkerCmd_CHMOD.h"
#include "ftpWorkerCmd_DELE.h"
#include "ftpWorkerCmd_GET.h"
#include "ftpWorkerCmd_GETBUF.h"
#include "ftpWorkerCmd_GETFOLDER.h"
#include "ftpWorkerCmd_GETFOLDERZIP.h"
#include "ftpWorkerCmd_HTTPGET.h"
#include "ftpWorkerCmd_HTTPPUT.h"
#include "ftpWorkerCmd_HTTPPUTBUF.h"
#include "ftpWorkerCmd_INFO.h"
#include "ftpWorkerCmd_MKD.h"
#include "ftpWorkerCmd_POST.h"
#include "ftpWorkerCmd_PUT.h"
#include "ftpWorkerCmd_PUTBUF.h"
#include "ftpWorkerCmd_PUTFOLDER.h"
#include "ftpWorkerCmd_RDIR.h"
#include "ftpWorkerCmd_RENAME.h"
#include "ftpWorkerCmd_RMD.h"
#include "ftpWorkerMsg.h"
#include "FtpWorkerThread.h"

namespace
{
bool IsHttp(EFtpWorkerProtocols protocol)
{
    return protocol == PR_HTTP || protocol == PR_HTTPS;
}

// make() builds a fresh command for each attempt.
template <class Make>
EJobRun RunMadeCommand(ftpWorkerMsg* job, const JobCommandContext& context, Make make)
{
    // A job paused after the worker took it is not run. The worker lets go
    // of it under the lock a resume takes, so either the resume queues it
    // again or it finds the worker still holding it and sets it going: then
    // it runs here. Each round needs another pause and resume.
    for (;;)
    {
        const auto command = make();
        const bool succeeded =
            command->AutoExec(job, context.mustEnd, context.mustEndData, context.userAgent);
        if (!command->WasRefused() || !FtpWorkerThread::KeepsResumedJob(context.mustEndData, job))
            return succeeded ? EJobRun::Succeeded : EJobRun::Failed;
    }
}

template <class Command>
EJobRun RunCommand(ftpWorkerMsg* job, const JobCommandContext& context)
{
    return RunMadeCommand(job, context,
                          [&context]() { return std::make_unique<Command>(context.connection); });
}

// The folder walks queue their file jobs with the worker's engine.
template <class Command>
EJobRun RunWalk(ftpWorkerMsg* job, const JobCommandContext& context)
{
    return RunMadeCommand(job, context, [&context]()
                          { return std::make_unique<Command>(context.connection, context.engine); });
}

EJobRun RunRmd(ftpWorkerMsg* job, const JobCommandContext& context)
{
    const bool content = job->m_jobType == JT_RMD_CONTENT;
    return RunMadeCommand(job, context,
                          [&context, content]()
                          {
                              auto command = std::make_unique<ftpWorkerCmdRmd>(context.connection);
                              command->SetDeleteContent(content);
                              return command;
                          });
}
}

bool FtpJobTypeTable::IsJobType(int type)
{
    switch (type)
    {
    case JT_GET:
    case JT_GETBUF:
    case JT_GETBUF2:
    case JT_GETBUF3:
    case JT_GETFOLDER:
    case JT_GETFOLDERZIP:
    case JT_INFO:
    case JT_PUT:
    case JT_PUTFOLDER:
    case JT_PUTBUF:
    case JT_MKD:
    case JT_RENAME:
    case JT_DELE:
    case JT_RMD:
    case JT_RMD_CONTENT:
    case JT_CHMOD:
    case JT_RDIR:
    case JT_POST:
    case JT_HTTPGET:
    case JT_CLOSE:
        return true;
    default:
        return false;  // 4, 5, 11 and anything above 22
    }
}

EJobRun FtpJobTypeTable::Run(ftpWorkerMsg* job, const JobCommandContext& context)
{
    if (!IsJobType(job->m_jobType))
        return EJobRun::UnknownType;
    // Each command is built on the worker's stack with the worker's
    // connection and run with
    //   AutoExec(job, context.mustEnd, context.mustEndData, context.userAgent)
    switch (job->m_jobType)
    {
    case JT_PUT:
        if (IsHttp(job->m_protocol))
            return RunCommand<ftpWorkerCmdHttpPut>(job, context);
        return RunCommand<ftpWorkerCmdPut>(job, context);
    case JT_PUTBUF:
        if (IsHttp(job->m_protocol))
            return RunCommand<ftpWorkerCmdHttpPutBuf>(job, context);
        return RunCommand<ftpWorkerCmdPutBuf>(job, context);
    case JT_POST:
        return RunCommand<ftpWorkerCmdPost>(job, context);
    case JT_HTTPGET:
        return RunCommand<ftpWorkerCmdHttpGet>(job, context);
    case JT_RDIR:
        return RunCommand<ftpWorkerCmdRdir>(job, context);
    case JT_GET:
        return RunCommand<ftpWorkerCmdGet>(job, context);
    case JT_GETBUF:
    case JT_GETBUF2:
    case JT_GETBUF3:
        return RunCommand<ftpWorkerCmdGetBuf>(job, context);
    case JT_DELE:
        return RunCommand<ftpWorkerCmdDele>(job, context);
    case JT_INFO:
        return RunCommand<ftpWorkerCmdInfo>(job, context);
    case JT_RENAME:
        return RunCommand<ftpWorkerCmdRename>(job, context);
    case JT_CHMOD:
        return RunCommand<ftpWorkerCmdChmod>(job, context);
    case JT_GETFOLDER:
        return RunWalk<ftpWorkerCmdGetFolder>(job, context);
    case JT_GETFOLDERZIP:
        return RunWalk<ftpWorkerCmdGetFolderZip>(job, context);
    case JT_PUTFOLDER:
        return RunWalk<ftpWorkerCmdPutFolder>(job, context);
    case JT_MKD:
        return RunCommand<ftpWorkerCmdMkd>(job, context);
    case JT_RMD:
    case JT_RMD_CONTENT:
        return RunRmd(job, context);
    case JT_CLOSE:
        return EJobRun::Close;
    }
    return EJobRun::UnknownType;
}
