#ifndef GF_FTPWORKER_FTPWORKERCMDCHMOD_H
#define GF_FTPWORKER_FTPWORKERCMDCHMOD_H

#include "ftpWorkerCmdBase.h"

// Changes the mode of one remote entry (job type 18): "SITE CHMOD mode
// name", "chmod" over SFTP. The job's local path holds the mode text as the
// server is to receive it.
class ftpWorkerCmdChmod : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdChmod(FtpCurlInfo* curl);
    ~ftpWorkerCmdChmod() override;

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;

    // One word without quotes or controls: anything else would name
    // another target than the job's entry.
    static bool IsPlainMode(const wxString& mode);

private:
    bool CheckMode();
};

#endif
