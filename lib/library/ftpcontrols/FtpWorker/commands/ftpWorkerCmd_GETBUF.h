#ifndef GF_FTPWORKER_FTPWORKERCMDGETBUF_H
#define GF_FTPWORKER_FTPWORKERCMDGETBUF_H

#include "ftpWorkerCmdBase.h"

// Download of one remote file into the job's memory buffer: type 1 turns
// it into the job's result text, types 2 and 3 hand the bytes to the job's
// stream object under the file's remote path.
class ftpWorkerCmdGetBuf : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdGetBuf(FtpCurlInfo* curl);
    ~ftpWorkerCmdGetBuf() override;

    bool Exec() override;
    bool GetFeedback() override;

private:
    bool HandOver(const wxString& source);
};

#endif
