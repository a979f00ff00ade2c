#ifndef GF_FTPWORKER_FTPWORKERCMDHTTPPUT_H
#define GF_FTPWORKER_FTPWORKERCMDHTTPPUT_H

#include "ftpWorkerCmdBaseHttp.h"

// PUT (job type 9 over HTTP) of the job's local file to the job's folder
// URL and file name; the reply body becomes the job's result text.
class ftpWorkerCmdHttpPut : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpPut(FtpCurlInfo* curl);
    ~ftpWorkerCmdHttpPut() override;

    bool Exec() override;
    bool GetFeedback() override;

private:
    bool OpenSource();
};

#endif
