#ifndef GF_FTPWORKER_FTPWORKERCMDDELE_H
#define GF_FTPWORKER_FTPWORKERCMDDELE_H

#include "ftpWorkerCmdBase.h"

// Deletes one remote file (job type 15): "DELE name" after an empty
// transfer on the job's folder, "rm" over SFTP. Also run as a child on
// another command's handle (Init with a job copy, then Exec), whose result
// is what Exec returns.
class ftpWorkerCmdDele : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdDele(FtpCurlInfo* curl);
    ~ftpWorkerCmdDele() override;

    bool Exec() override;
    void BuildQuoteCommandSFTP() override;
    void BuildQuoteCommand() override;
};

#endif
