#include "FtpJobTypeTable.h"

#include "ftpWorkerCmdHttpGet.h"
#include "ftpWorkerCmdHttpPut.h"
#include "ftpWorkerCmdHttpPutBuf.h"
#include "ftpWorkerCmdPost.h"
#include "ftpWorkerCmdRdir.h"
#include "ftpWorkerMsg.h"

namespace
{
bool IsHttp(EFtpWorkerProtocols protocol)
{
    return protocol == PR_HTTP || protocol == PR_HTTPS;
}

template <class Command>
EJobRun RunCommand(ftpWorkerMsg* job, const JobCommandContext& context)
{
    // A job paused after the worker took it is not run; when it was resumed
    // before the worker let go of it, nobody would queue it again: run it
    // now.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        Command command(context.connection);
        const bool succeeded =
            command.AutoExec(job, context.mustEnd, context.mustEndData, context.userAgent);
        if (command.IsInitialised() || job->getState() != ST_STARTED)
            return succeeded ? EJobRun::Succeeded : EJobRun::Failed;
    }
    return EJobRun::Failed;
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
    // Until a type's command is part of the build it ends as NotBuilt.
    switch (job->m_jobType)
    {
    case JT_PUT:
        if (IsHttp(job->m_protocol))
            return RunCommand<ftpWorkerCmdHttpPut>(job, context);
        return EJobRun::NotBuilt;  // ftpWorkerCmdPut
    case JT_PUTBUF:
        if (IsHttp(job->m_protocol))
            return RunCommand<ftpWorkerCmdHttpPutBuf>(job, context);
        return EJobRun::NotBuilt;  // ftpWorkerCmdPutBuf
    case JT_POST:
        return RunCommand<ftpWorkerCmdPost>(job, context);
    case JT_HTTPGET:
        return RunCommand<ftpWorkerCmdHttpGet>(job, context);
    case JT_RDIR:
        return RunCommand<ftpWorkerCmdRdir>(job, context);
    case JT_GET:            // ftpWorkerCmdGet
    case JT_GETBUF:         // ftpWorkerCmdGetBuf
    case JT_GETBUF2:        // ftpWorkerCmdGetBuf
    case JT_GETBUF3:        // ftpWorkerCmdGetBuf
    case JT_GETFOLDER:      // ftpWorkerCmdGetFolder(connection, engine)
    case JT_GETFOLDERZIP:   // ftpWorkerCmdGetFolderZip(connection, engine)
    case JT_INFO:           // ftpWorkerCmdInfo
    case JT_PUTFOLDER:      // ftpWorkerCmdPutFolder
    case JT_MKD:            // ftpWorkerCmdMkd
    case JT_RENAME:         // ftpWorkerCmdRename
    case JT_DELE:           // ftpWorkerCmdDele
    case JT_RMD:            // ftpWorkerCmdRmd, SetDeleteContent(false)
    case JT_RMD_CONTENT:    // ftpWorkerCmdRmd, SetDeleteContent(true)
    case JT_CHMOD:          // ftpWorkerCmdChmod
        return EJobRun::NotBuilt;
    case JT_CLOSE:
        return EJobRun::Close;
    }
    return EJobRun::UnknownType;
}
