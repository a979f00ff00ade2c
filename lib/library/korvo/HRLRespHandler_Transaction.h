#ifndef GF_KORVO_HRLRESPHANDLER_TRANSACTION_H
#define GF_KORVO_HRLRESPHANDLER_TRANSACTION_H

#include "HRLRespHandler.h"

// The answer to a manifest page: which items the server wants.
class HRLRespHandler_Transaction : public HRLRespHandler
{
public:
    bool DoIt() override;
};

#endif
