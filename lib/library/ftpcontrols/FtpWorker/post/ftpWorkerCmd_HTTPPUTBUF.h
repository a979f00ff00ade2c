#ifndef GF_FTPWORKER_FTPWORKERCMDHTTPPUTBUF_H
#define GF_FTPWORKER_FTPWORKERCMDHTTPPUTBUF_H

#include "UploadBuffer.h"
#include "ftpWorkerCmdBaseHttp.h"

// PUT (job type 12 over HTTP) of the job's result text as a file to the
// job's folder URL and file name; the reply body then replaces the text.
class ftpWorkerCmdHttpPutBuf : public ftpWorkerCmdBaseHttp
{
public:
    explicit ftpWorkerCmdHttpPutBuf(FtpCurlInfo* curl);
    ~ftpWorkerCmdHttpPutBuf() override;

    bool Exec() override;
    bool GetFeedback() override;

private:
    UploadBuffer m_upload;
};

#endif
