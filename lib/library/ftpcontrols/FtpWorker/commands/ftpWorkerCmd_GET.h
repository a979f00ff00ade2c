#ifndef GF_FTPWORKER_FTPWORKERCMDGET_H
#define GF_FTPWORKER_FTPWORKERCMDGET_H

#include "FtpPartFile.h"
#include "ftpWorkerCmdBase.h"

// Download (job type 0) of one remote file to the job's local path. A
// fresh download goes to a part file beside the target, put in place on
// success; a binary job with a resume position continues the local file
// itself, which keeps its earlier bytes whatever happens.
class ftpWorkerCmdGet : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdGet(FtpCurlInfo* curl);
    ~ftpWorkerCmdGet() override;

    bool Exec() override;
    bool GetFeedback() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;
    // Logs the remote file's time; the local file keeps its own.
    void SetModTime();

private:
    bool Resumes();
    bool OpenTarget();
    bool OpenResumed();
    // The job's earlier bytes end at position; beyond the file's end
    // there is nothing to keep.
    bool SeekResumePosition(curl_off_t position);
    int FinishTarget(int result);
    int FinishResumed(int result);

    FtpPartFile m_part;
    curl_off_t m_resumeFrom = 0;
    bool m_resumed = false;
    bool m_createdFile = false;
};

#endif
