#ifndef GF_FTPWORKER_FTPJOBTYPETABLE_H
#define GF_FTPWORKER_FTPJOBTYPETABLE_H

#include <string>

#include "FtpWorkerDefs.h"

class FtpCurlInfo;
class FtpWorkerEngine;
class ftpWorkerMsg;

// What a worker hands to the command of a job.
struct JobCommandContext
{
    FtpCurlInfo* connection;
    FtpWorkerEngine* engine;
    cbMustEnd mustEnd;
    void* mustEndData;  // the worker thread
    const std::string& userAgent;
};

enum class EJobRun
{
    Succeeded,    // the command ran and reported success
    Failed,       // the command ran and reported failure
    Close,        // JT_CLOSE: the worker drops its connection
    UnknownType   // not a job type at all
};

// The one place that maps a job type to its command.
class FtpJobTypeTable
{
public:
    FtpJobTypeTable() = delete;

    static bool IsJobType(int type);
    static EJobRun Run(ftpWorkerMsg* job, const JobCommandContext& context);
};

#endif
