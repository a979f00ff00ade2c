#ifndef GF_KORVO_HRLRESPHANDLER_AFTERUPLOAD_H
#define GF_KORVO_HRLRESPHANDLER_AFTERUPLOAD_H

#include "HRLRespHandler.h"

// The answer to an upload job.
class HRLRespHandler_AfterUpload : public HRLRespHandler
{
public:
    bool DoIt() override;
};

#endif
