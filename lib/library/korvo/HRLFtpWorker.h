#ifndef GF_KORVO_HRLFTPWORKER_H
#define GF_KORVO_HRLFTPWORKER_H

#include "FtpWorkerEngine.h"

// The transfer engine a client makes for itself when its caller lent it
// none: every job reports to the client's job callback.
class HRLFtpWorker : public FtpWorkerEngine
{
public:
    HRLFtpWorker();
};

#endif
