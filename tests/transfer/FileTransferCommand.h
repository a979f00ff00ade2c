#ifndef GF_TESTS_TRANSFER_FILETRANSFERCOMMAND_H
#define GF_TESTS_TRANSFER_FILETRANSFERCOMMAND_H

#include "ftpWorkerCmdBase.h"

namespace transfertest
{

// A plain file transfer over FTP, FTPS or SFTP on the command base, for the
// tests: the job's file name below its folder URL to or from its local
// path, through the base's file callbacks. Not a job type of the engine.
class FileTransferCommand : public ftpWorkerCmdBase
{
public:
    enum class Direction
    {
        Download,
        Upload
    };

    FileTransferCommand(FtpCurlInfo* curl, Direction direction);
    ~FileTransferCommand() override;

    bool Exec() override;

private:
    bool PrepareUpload();

    Direction m_direction;
};

} // namespace transfertest

#endif
