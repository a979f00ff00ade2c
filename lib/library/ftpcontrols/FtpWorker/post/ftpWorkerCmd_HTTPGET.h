#ifndef GF_FTPWORKER_FTPWORKERCMDHTTPGET_H
#define GF_FTPWORKER_FTPWORKERCMDHTTPGET_H

#include "ftpWorkerCmdBaseHttp.h"

// GET (job type 21) of the job's URL; the reply body becomes the job's
// result text.
class ftpWorkerCmdHttpGet : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpGet(FtpCurlInfo* curl);
    ~ftpWorkerCmdHttpGet() override;

    bool Exec() override;
};

#endif
