#ifndef GF_FTPWORKER_FTPWORKERCMDPUTBUF_H
#define GF_FTPWORKER_FTPWORKERCMDPUTBUF_H

#include "UploadBuffer.h"
#include "ftpWorkerCmdBase.h"

// Upload (job type 12 over FTP, FTPS and SFTP) of the job's text as a file,
// always in ASCII mode: no check of the target, no temporary name.
class ftpWorkerCmdPutBuf : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdPutBuf(FtpCurlInfo* curl);
    ~ftpWorkerCmdPutBuf() override;

    bool Exec() override;
    bool GetFeedback() override;

private:
    UploadBuffer m_upload;
};

#endif
